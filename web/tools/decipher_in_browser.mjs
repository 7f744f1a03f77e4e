// Deciphers cipher files with codweb in headless Chromium, as a user would:
// the page opened from disk, the files chosen, the password typed, the button
// pressed; the data files land in OUT. Prints each file's result line and the
// time from the click to the last file saved. For the demo and the benchmark.
//   node decipher_in_browser.mjs --page codweb.html|URL --password PW --out DIR
//        [--memory 1] [--route save-dialog] FILE...
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

// puppeteer-core is installed beside the browser tests.
const require = createRequire(new URL('../tests/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const opts = { files: [] };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a.startsWith('--')) opts[a.slice(2)] = process.argv[++i];
  else opts.files.push(resolve(a));
}
const out = resolve(opts.out);
mkdirSync(out, { recursive: true });
const url = /^https?:/.test(opts.page) ? opts.page : pathToFileURL(resolve(opts.page)).href;
const root = process.getuid && process.getuid() === 0;
const browser = await puppeteer.launch({
  executablePath: opts.chromium || '/usr/bin/chromium',
  headless: true,
  args: [...(root ? ['--no-sandbox'] : []), '--disable-gpu'],
});
// Peak resident memory of the browser process and of its renderers (the
// largest), sampled while the files are deciphered.
const peak = { browser: 0, renderer: 0 };
const rssOf = (pid) => {
  try { return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024; } catch (e) { return 0; }
};
const browserPid = browser.process().pid;
const sampler = setInterval(() => {
  peak.browser = Math.max(peak.browser, rssOf(browserPid));
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let cmd;
    try { cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch (e) { continue; }
    if (cmd.includes('--type=renderer')) peak.renderer = Math.max(peak.renderer, rssOf(pid));
  }
}, 100);
try {
  const page = await browser.newPage();
  // The download built from parts asks before a large file: yes.
  page.on('dialog', (dialog) => { console.log(`asked: ${dialog.message()}`); dialog.accept(); });
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: out });
  // Headless Chromium's save dialog refuses at once: the page then saves
  // through private storage (served) or a download built from parts (disk).
  if (opts.route !== 'save-dialog') {
    await page.evaluateOnNewDocument(() => { delete Window.prototype.showSaveFilePicker; delete window.showSaveFilePicker; });
  }
  await page.goto(url);
  await (await page.$('#cod-file')).uploadFile(...opts.files);
  await page.type('#cod-password', opts.password);
  const before = new Set(readdirSync(out));
  const began = Date.now();
  await page.click('#cod-start');
  await page.waitForFunction((n) => document.querySelectorAll('#cod-result li[data-status]').length >= n,
                             { timeout: 0 }, opts.files.length);
  const deciphered = (Date.now() - began) / 1000;
  const lines = await page.$$eval('#cod-result li', (l) => l.map((li) => ({ status: li.dataset.status, text: li.textContent })));
  const written = lines.filter((l) => l.status === 'written').length;
  for (;;) {
    const names = readdirSync(out).filter((n) => !before.has(n));
    if (names.length >= written && !names.some((n) => n.endsWith('.crdownload'))) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  const seconds = (Date.now() - began) / 1000;
  for (const l of lines) console.log(`${l.status}: ${l.text}`);
  console.log(await page.$eval('#cod-route', (p) => p.textContent));
  clearInterval(sampler);
  console.log(`click to saved: ${seconds.toFixed(2)} s (the page done after ${deciphered.toFixed(2)} s)`);
  if (opts.memory) {
    const mib = (n) => (n / 1048576).toFixed(0);
    console.log(`peak memory: browser ${mib(peak.browser)} MiB, renderer ${mib(peak.renderer)} MiB`);
  }
  process.exitCode = written === lines.length ? 0 : 1;
} finally {
  clearInterval(sampler);
  await browser.close();
}
