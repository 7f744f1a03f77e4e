// Deciphers cipher files with codweb in a browser engine (Chromium, Firefox
// or WebKit, through web/tests/engines.mjs), as a user would: the page
// opened from disk or a server, the files chosen, the password typed, the
// button pressed; the data files land in OUT. Prints each file's result
// line, the time from the click to the last file saved, and the time to the
// page's own end: the last data file whole where the page writes it
// (private storage, the save dialog's writer, a Blob of its parts, or the
// last chunk handed to a streamed download), before the browser has it all
// in the download folder, and what the page left in the browser's private
// storage (looked at for up to 5 s). For the demo and the benchmark.
//   node decipher_in_browser.mjs [--engine chromium|firefox|webkit] --page codweb.html|URL
//        --password PW --out DIR [--memory 1|trace] [--route writer|stream]
//        [--settle SECONDS] [--hide service-worker,...] FILE...
// --memory 1 prints the peak memory of the browser's process tree (the sum
// of its processes' resident memory) and its idle level before the click;
// trace prints it each second as well.
// --route writer (Chromium) saves through the save dialog's route, the
// dialog (which headless Chromium refuses at once) standing in with a file
// of the browser's private storage: the same kind of writer the dialog
// hands out. Those files stay in the browser's profile, and OUT gets
// nothing. --route stream (Chromium, Firefox) hides private storage from a
// served page, which then streams its download through its service worker,
// as in a browser without private storage. --hide hides more of what
// engines.mjs can hide (service-worker: the page as served without it).
// --settle waits as long after the page is open before the files are
// chosen, as a user would take: Chromium's blob store holds at most 500 MiB
// until it has set its limits, a second or two after the browser started.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchEngine, partial } from '../tests/engines.mjs';

const opts = { files: [] };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a.startsWith('--')) opts[a.slice(2)] = process.argv[++i];
  else opts.files.push(resolve(a));
}
const engineName = opts.engine || 'chromium';
const out = resolve(opts.out);
mkdirSync(out, { recursive: true });
const url = /^https?:/.test(opts.page) ? opts.page : pathToFileURL(resolve(opts.page)).href;
const work = mkdtempSync(join(out, '.browser-'));
const engine = await launchEngine(engineName, { work, executable: opts.browser });

// The browser's process tree: every process below the one the engine
// started, and its resident memory summed.
const statusOf = (pid) => {
  try { return readFileSync(`/proc/${pid}/status`, 'utf8'); } catch (e) { return ''; }
};
const field = (status, name) => Number((new RegExp(`${name}:\\s+(\\d+)`).exec(status) || [0, 0])[1]);
function treeMemory() {
  const children = new Map();
  const rss = new Map();
  for (const p of readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    const status = statusOf(p);
    const parent = field(status, 'PPid');
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(p));
    rss.set(Number(p), field(status, 'VmRSS') * 1024);
  }
  let sum = 0;
  const todo = [engine.pid()];
  while (todo.length) {
    const pid = todo.pop();
    sum += rss.get(pid) || 0;
    todo.push(...(children.get(pid) || []));
  }
  return sum;
}
const mib = (n) => (n / 1048576).toFixed(0);
let peak = 0;
let samples = 0;
const sampler = setInterval(() => {
  const now = treeMemory();
  peak = Math.max(peak, now);
  if (opts.memory === 'trace' && ++samples % 10 === 0) console.log(`memory after ${samples / 10} s: ${mib(now)} MiB`);
}, 100);

// The browser's own profile: its storage on disk, as a user's.
const s = await engine.session({ profile: true });
try {
  const hide = [];
  const before = [];
  if (engineName === 'chromium' && opts.route !== 'writer') hide.push('save-dialog');
  if (opts.route === 'stream') hide.push('private-storage');
  if (opts.hide) hide.push(...opts.hide.split(','));
  if (opts.route === 'writer') {
    before.push([() => {
      window.showSaveFilePicker = async ({ suggestedName }) =>
        (await navigator.storage.getDirectory()).getFileHandle(suggestedName, { create: true });
    }]);
  }
  await s.open(url, { hide, before });
  await new Promise((r) => setTimeout(r, Number(opts.settle || 0) * 1000));
  const idle = treeMemory();
  peak = idle;
  await s.choose(opts.files);
  await s.evaluate((pw) => { document.getElementById('cod-password').value = pw; }, opts.password);
  const began = Date.now();
  await s.click('#cod-start');
  let lines;
  for (;;) {
    lines = await s.evaluate(() => Array.from(document.querySelectorAll('#cod-result li'),
      (li) => ({ ...li.dataset, text: li.textContent })));
    if (lines.length >= opts.files.length && lines.every((l) => l.status)) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  const pageEnd = (Date.now() - began) / 1000;
  const written = lines.filter((l) => l.status === 'written');
  // Saved: each data file in the download folder at its full size, and no
  // download still being written.
  if (opts.route !== 'writer') {
    for (;;) {
      const names = readdirSync(s.downloads);
      if (!names.some(partial) && written.every((l) => names.includes(l.name) &&
                                                statSync(join(s.downloads, l.name)).size === Number(l.bytes))) break;
      await new Promise((r) => setTimeout(r, 20));
    }
  }
  const seconds = (Date.now() - began) / 1000;
  clearInterval(sampler);
  for (const l of lines) console.log(`${l.status}: ${l.text}`);
  console.log(await s.evaluate(() => document.getElementById('cod-route').textContent));
  console.log(`click to saved: ${seconds.toFixed(2)} s`);
  console.log(`page's end: ${pageEnd.toFixed(2)} s (the data file whole where the page writes it)`);
  // What the page left in private storage (where the browser has one),
  // once its service worker has had a moment to remove what it served.
  const privateFiles = () => s.evaluate(async () => {
    const names = [];
    try {
      for await (const name of (await navigator.storage.getDirectory()).keys()) names.push(name);
    } catch (e) { /* none here */ }
    return names.filter((n) => n.startsWith('codweb-') && !n.includes('.probe'));
  });
  let left = await privateFiles();
  for (let i = 0; left.length && i < 50; ++i) {
    await new Promise((r) => setTimeout(r, 100));
    left = await privateFiles();
  }
  console.log(`private storage: ${left.length ? 'holds ' + left.join(', ') : 'no data file'}`);
  if (opts.memory) {
    console.log(`peak memory: ${mib(peak)} MiB for the browser's process tree, ${mib(peak - idle)} MiB above its idle ${mib(idle)} MiB`);
  }
  if (opts.route !== 'writer') for (const l of written) renameSync(join(s.downloads, l.name), join(out, l.name));
  process.exitCode = written.length === lines.length ? 0 : 1;
} finally {
  clearInterval(sampler);
  await s.close().catch(() => {});
  await engine.close();
  rmSync(work, { recursive: true, force: true });
}
