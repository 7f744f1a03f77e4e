// Deciphers cipher files with codweb in headless Chromium, as a user would:
// the page opened from disk or a server, the files chosen, the password
// typed, the button pressed; the data files land in OUT. Prints each file's
// result line, the time from the click to the last file saved, and the time
// to the page's own end: the last data file whole where the page writes it
// (private storage, the save dialog's writer, or a Blob of its parts),
// before the browser copies it into the download folder. For the demo and
// the benchmark.
//   node decipher_in_browser.mjs --page codweb.html|URL --password PW --out DIR
//        [--memory 1|trace] [--route writer] [--settle SECONDS] FILE...
// --memory 1 prints the browser's and the renderer's peak memory; trace
// prints both each second as well.
// With --route writer the page saves through the save dialog's route, the
// dialog (which headless Chromium refuses at once) standing in with a file of
// the browser's private storage: the same kind of writer the dialog hands
// out. Those files stay in the browser's profile, and OUT gets nothing.
// --settle waits as long after the page is open before the files are chosen,
// as a user would take: Chromium's blob store holds at most 500 MiB until it
// has set its limits, a second or two after the browser started.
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
  protocolTimeout: 0,
});
// Peak resident memory of the browser process and of its renderers (the
// largest; the page's workers run in its renderer), sampled while the files
// are deciphered.
const peak = { browser: 0, renderer: 0 };
const statusOf = (pid) => {
  try { return readFileSync(`/proc/${pid}/status`, 'utf8'); } catch (e) { return ''; }
};
const rssOf = (status) => Number((/VmRSS:\s+(\d+)/.exec(status) || [0, 0])[1]) * 1024;
const parentOf = (status) => Number((/PPid:\s+(\d+)/.exec(status) || [0, 0])[1]);
const browserPid = browser.process().pid;
const ours = (status) => {
  for (let pid = parentOf(status), depth = 0; pid > 1 && depth < 4; pid = parentOf(statusOf(pid)), ++depth) {
    if (pid === browserPid) return true;
  }
  return false;
};
const mib = (n) => (n / 1048576).toFixed(0);
let samples = 0;
const sampler = setInterval(() => {
  const now = { browser: rssOf(statusOf(browserPid)), renderer: 0 };
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let cmd;
    try { cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch (e) { continue; }
    if (!cmd.includes('--type=renderer')) continue;
    const status = statusOf(pid);
    if (ours(status)) now.renderer = Math.max(now.renderer, rssOf(status));
  }
  peak.browser = Math.max(peak.browser, now.browser);
  peak.renderer = Math.max(peak.renderer, now.renderer);
  if (opts.memory === 'trace' && ++samples % 10 === 0) {
    console.log(`memory after ${samples / 10} s: browser ${mib(now.browser)} MiB, renderer ${mib(now.renderer)} MiB`);
  }
}, 100);
try {
  const page = await browser.newPage();
  // The download built from parts asks before a large file: yes.
  page.on('dialog', (dialog) => { console.log(`asked: ${dialog.message()}`); dialog.accept(); });
  const cdp = await browser.target().createCDPSession();
  const downloads = { completed: 0, cancelled: 0 };
  cdp.on('Browser.downloadProgress', (e) => {
    if (e.state === 'completed') ++downloads.completed;
    if (e.state === 'canceled') ++downloads.cancelled;
  });
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: out, eventsEnabled: true });
  if (opts.route === 'writer') {
    await page.evaluateOnNewDocument(() => {
      window.showSaveFilePicker = async ({ suggestedName }) =>
        (await navigator.storage.getDirectory()).getFileHandle(suggestedName, { create: true });
    });
  } else {
    // Headless Chromium's save dialog refuses at once: the page then saves
    // through private storage (served) or a download built from parts (disk).
    await page.evaluateOnNewDocument(() => { delete Window.prototype.showSaveFilePicker; delete window.showSaveFilePicker; });
  }
  await page.goto(url);
  await new Promise((r) => setTimeout(r, Number(opts.settle || 0) * 1000));
  await (await page.$('#cod-file')).uploadFile(...opts.files);
  await page.type('#cod-password', opts.password);
  const began = Date.now();
  await page.click('#cod-start');
  await page.waitForFunction((n) => document.querySelectorAll('#cod-result li[data-status]').length >= n,
                             { timeout: 0 }, opts.files.length);
  const pageEnd = (Date.now() - began) / 1000;
  const lines = await page.$$eval('#cod-result li', (l) => l.map((li) => ({ status: li.dataset.status, text: li.textContent })));
  const written = lines.filter((l) => l.status === 'written').length;
  const expected = opts.route === 'writer' ? 0 : written;
  while (downloads.completed + downloads.cancelled < expected) await new Promise((r) => setTimeout(r, 20));
  const seconds = (Date.now() - began) / 1000;
  for (const l of lines) console.log(`${l.status}: ${l.text}`);
  console.log(await page.$eval('#cod-route', (p) => p.textContent));
  clearInterval(sampler);
  if (downloads.cancelled) console.log(`the browser cancelled ${downloads.cancelled} download(s)`);
  console.log(`click to saved: ${seconds.toFixed(2)} s`);
  console.log(`page's end: ${pageEnd.toFixed(2)} s (the data file whole where the page writes it)`);
  if (opts.memory) {
    console.log(`peak memory: browser ${mib(peak.browser)} MiB, renderer ${mib(peak.renderer)} MiB`);
  }
  process.exitCode = written === lines.length && !downloads.cancelled ? 0 : 1;
} finally {
  clearInterval(sampler);
  await browser.close();
}
