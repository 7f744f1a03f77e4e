// Deciphers one cipher file with codweb in headful Chromium (on $DISPLAY,
// an Xvfb of the caller's) through the real save dialog, answered as a user
// would with xdotool: the path typed, Save clicked. The page is served or opened
// from disk (the dialog works from both). The writer's calls are timed in
// the page, and printed: from Save (the dialog's answer reaching the page)
// to written, the writes (the first handed to the writer to the last one
// stored) and the writer's close() (the browser reads its swap file back
// whole before it moves it to the data file's name).
//   node save_dialog_in_chromium.mjs --page codweb.html|URL --password PW
//        --save PATH [--write array|blob|pipe] FILE
// --write blob hands each chunk to the writer as a Blob instead of the
// page's Uint8Array, --write pipe through a stream piped into the writer,
// to compare them in the same minute. What the browser does during close()
// is printed too: the CPU time of its busiest threads (every process of its
// tree) and the bytes its processes read and wrote meanwhile; --trace OUT
// records the file calls of the whole tree with strace, from the click on
// Save to written, into OUT.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchEngine } from '../tests/engines.mjs';

const opts = {};
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a.startsWith('--')) opts[a.slice(2)] = process.argv[++i];
  else opts.file = resolve(a);
}
const url = /^https?:/.test(opts.page) ? opts.page : pathToFileURL(resolve(opts.page)).href;
const work = mkdtempSync(join(tmpdir(), 'codweb-dialog-'));
const engine = await launchEngine('chromium', { work, headless: false });
const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

// Before the page's scripts: the dialog's answer and each writer call
// stamped with the page's clock. The writes go to the writer as the page
// makes them, or each chunk as a Blob (`blob`), or copied into a stream
// piped into the writer (`pipe`: the page's write then resolves once the
// pipe has taken the chunk, and its close() waits for the pipe's end).
function stampWriter(how) {
  const t = { writes: 0, bytes: 0 };
  window.__saveTimes = t;
  const pick = window.showSaveFilePicker;
  window.showSaveFilePicker = async (...a) => {
    const handle = await pick.apply(window, a);
    t.saved = performance.now();
    return handle;
  };
  const proto = FileSystemWritableFileStream.prototype;
  const write = proto.write;
  const close = proto.close;
  const piped = new WeakMap();
  const pipeOf = (w) => {
    if (!piped.has(w)) {
      const through = new TransformStream();
      piped.set(w, { writer: through.writable.getWriter(), done: through.readable.pipeTo(w) });
    }
    return piped.get(w);
  };
  proto.write = function (chunk) {
    if (t.firstWrite === undefined) t.firstWrite = performance.now();
    ++t.writes;
    t.bytes += chunk.byteLength;
    const p = how === 'pipe' ? pipeOf(this).writer.write(chunk.slice())
      : write.call(this, how === 'blob' ? new Blob([chunk]) : chunk);
    p.then(() => { t.lastWrite = performance.now(); }, () => {});
    return p;
  };
  proto.close = async function () {
    t.closeBegan = performance.now();
    try {
      if (how !== 'pipe') return await close.call(this);
      const { writer, done } = pipeOf(this);
      await writer.close();
      return await done;
    } finally { t.closed = performance.now(); }
  };
}

// The browser's process tree, and per thread its name and CPU time (in
// clock ticks); per process the bytes read and written through calls.
function tree(root) {
  const children = new Map();
  for (const p of readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const ppid = Number(readFileSync(`/proc/${p}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(p));
    } catch (e) { /* gone */ }
  }
  const all = [];
  const walk = (pid) => { all.push(pid); for (const c of children.get(pid) || []) walk(c); };
  walk(root);
  return all;
}
function usage(pids) {
  const threads = new Map();
  const io = new Map();
  for (const pid of pids) {
    try {
      const f = Object.fromEntries(readFileSync(`/proc/${pid}/io`, 'utf8').trim().split('\n').map((l) => l.split(': ')));
      io.set(pid, { read: Number(f.rchar), written: Number(f.wchar) });
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        threads.set(`${pid}/${tid}`, { name, ticks: Number(f[11]) + Number(f[12]) });
      }
    } catch (e) { /* gone */ }
  }
  return { threads, io, at: performance.now() };
}
function during(a, b) {
  const busy = [];
  for (const [id, t] of b.threads) {
    const d = t.ticks - (a.threads.get(id) || { ticks: 0 }).ticks;
    if (d > 0) busy.push({ id, name: t.name, seconds: d / 100 });
  }
  busy.sort((x, y) => y.seconds - x.seconds);
  let read = 0;
  let written = 0;
  for (const [pid, n] of b.io) {
    const o = a.io.get(pid) || { read: 0, written: 0 };
    read += n.read - o.read;
    written += n.written - o.written;
  }
  return { busy, read, written, seconds: (b.at - a.at) / 1000 };
}

let code = 1;
let tracer = null;
try {
  const s = await engine.session({ profile: true });
  await s.open(url, { before: [[stampWriter, opts.write || 'array']] });
  // Chromium's blob store sets its limits a moment after start.
  await new Promise((r) => setTimeout(r, 2000));
  await s.choose([opts.file]);
  await s.evaluate((pw) => { document.getElementById('cod-password').value = pw; }, opts.password);
  await s.click('#cod-start');
  // The dialog: GTK's, a window of its own, which Chromium names with its
  // warning. Its name field holds the suggested name: a full path typed
  // over all of it is taken as is.
  let dialog = '';
  for (let i = 0; i < 300 && !dialog; ++i) {
    try { dialog = xdotool('search', '--onlyvisible', '--name', '^(Save File|Warning: this site can see edits you make)$').split('\n')[0]; } catch (e) { /* not yet */ }
    if (!dialog) await new Promise((r) => setTimeout(r, 100));
  }
  if (!dialog) {
    const names = xdotool('search', '--name', '.').split('\n').map((w) => xdotool('getwindowname', w));
    throw new Error(`no save dialog appeared (windows: ${names.join(' | ')}; page: ${await s.evaluate(() => document.body.innerText.slice(0, 300))})`);
  }
  await new Promise((r) => setTimeout(r, 500));
  xdotool('windowfocus', '--sync', dialog);
  xdotool('key', '--window', dialog, 'ctrl+a');
  xdotool('type', '--delay', '5', opts.save);
  // Enter in the name field does not reach GTK's default button here (no
  // window manager): Save is pressed with the mouse, at its place in the
  // dialog's lower right corner.
  await new Promise((r) => setTimeout(r, 300));
  const size = /Geometry: (\d+)x(\d+)/.exec(xdotool('getwindowgeometry', dialog));
  if (opts.trace) {
    const pids = tree(engine.pid());
    tracer = spawn('strace', ['-f', '-tt', '-o', opts.trace, '-e',
      'trace=openat,read,pread64,write,pwrite64,rename,renameat,renameat2,copy_file_range,sendfile,fsync,fdatasync,ftruncate,unlink,unlinkat,sendmsg,close',
      ...pids.flatMap((p) => ['-p', String(p)])], { stdio: 'ignore' });
    await new Promise((r) => setTimeout(r, 2000));
  }
  const clicked = Date.now();
  xdotool('mousemove', '--window', dialog, String(Number(size[1]) - 45), String(Number(size[2]) - 25), 'click', '1');
  let line;
  let atClose = null;
  for (;;) {
    line = await s.evaluate(() => {
      const li = document.querySelector('#cod-result li');
      return { closing: window.__saveTimes.closeBegan !== undefined,
               line: li && li.dataset.status ? { status: li.dataset.status, text: li.textContent } : null };
    });
    if (line.closing && !atClose) atClose = usage(tree(engine.pid()));
    line = line.line;
    if (line) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  const driver = (Date.now() - clicked) / 1000;
  const closeUsage = atClose && during(atClose, usage(tree(engine.pid())));
  if (tracer) { tracer.kill('SIGINT'); await new Promise((r) => tracer.on('exit', r)); tracer = null; }
  const t = await s.evaluate(() => window.__saveTimes);
  const sec = (a, b) => ((b - a) / 1000).toFixed(2);
  const rate = (a, b) => (t.bytes / (b - a) * 1000 / 1e6).toFixed(0);
  console.log(`${line.status}: ${line.text}`);
  if (line.status === 'written') {
    console.log(`save to written: ${sec(t.saved, t.closed)} s (${rate(t.saved, t.closed)} MB/s), from the click on Save ${driver.toFixed(2)} s`);
    console.log(`writes: ${sec(t.firstWrite, t.lastWrite)} s (${rate(t.firstWrite, t.lastWrite)} MB/s), ${t.writes} of ${(t.bytes / t.writes / 1048576).toFixed(1)} MiB; before the first ${sec(t.saved, t.firstWrite)} s`);
    console.log(`close(): ${sec(t.closeBegan, t.closed)} s`);
    if (closeUsage) {
      const mib = (n) => (n / 1048576).toFixed(0);
      console.log(`during close() (${closeUsage.seconds.toFixed(2)} s seen): the browser's processes read ${mib(closeUsage.read)} MiB, wrote ${mib(closeUsage.written)} MiB; busiest threads ` +
        closeUsage.busy.slice(0, 4).map((b) => `${b.name} (${b.id}) ${b.seconds.toFixed(2)} s`).join(', '));
    }
    code = 0;
  }
  await s.close().catch(() => {});
} finally {
  if (tracer) tracer.kill('SIGINT');
  await engine.close();
  rmSync(work, { recursive: true, force: true });
}
process.exitCode = code;
