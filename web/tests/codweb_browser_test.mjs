// codweb end to end: the built page in one browser engine (engines.mjs:
// Chromium, Firefox or WebKit), served by a local http.server and opened
// from file://, one table of cases over both. Cipher files come from the
// fixture tool; every data file the page saves is compared, bytes and name,
// with what coddecode writes from the same file. Chromium adds the cases
// that reach into the page's workers, the save dialog (a stand-in), the
// keyboard, the accessibility tree and a phone's width. One browser serves
// every case, each in a fresh context.
//
// node codweb_browser_test.mjs --engine chromium|firefox|webkit [--browser EXE]
//      --web BUILD/web --coddecode EXE --codbuild EXE --stub codstub.exe
//      --program SOME.exe --work DIR
import { spawn, spawnSync } from 'node:child_process';
import { appendFileSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import assert from 'node:assert/strict';
import { launchEngine, partial } from './engines.mjs';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
const work = resolve(args.work);
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });

// Cipher files. The name is given to the fixture tool in code page 932.
function cipherFile(file, name, password, data) {
  const dataPath = join(work, file + '.data');
  writeFileSync(dataPath, data);
  const out = join(work, file);
  const r = spawnSync('bash', ['-c',
    '"$1" --stub "$2" --name "$(printf %s "$3" | iconv -f UTF-8 -t CP932)" ' +
    '--password "$(printf %s "$4" | iconv -f UTF-8 -t CP932)" --data "$5" -o "$6"',
    '_', args.codbuild, args.stub, name, password, dataPath, out]);
  assert.equal(r.status, 0, r.stderr.toString());
  return out;
}
// What coddecode writes: { name, bytes }.
function coddecode(file, password) {
  const dir = join(work, 'coddecode-' + Math.random().toString(36).slice(2));
  mkdirSync(dir);
  const r = spawnSync(args.coddecode, ['-q', '-p', password, '-o', dir, file]);
  assert.equal(r.status, 0, r.stderr.toString());
  const [name] = readdirSync(dir);
  const result = { name, bytes: readFileSync(join(dir, name)) };
  rmSync(dir, { recursive: true });
  return result;
}
const text = (s) => Buffer.from(s, 'utf8');
const randomBytes = (n, seed) => {
  const b = Buffer.alloc(n);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < n; ++i) { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; b[i] = x & 0xff; }
  return b;
};

const small = cipherFile('small.cod', 'REPORT', 'Moonlit9', text('@db_typ kolvane sample record\r\nThe quick brown fox.\r\n'));
const japanese = cipherFile('japanese.cod', 'データ', 'パスワード', randomBytes(70000, 7));
const tiny = cipherFile('tiny.cod', 'TINY', 'ab', text('xyz'));
const fiveC = cipherFile('hyou.cod', '表', 'Moonlit9', randomBytes(5000, 3));
const big = cipherFile('big.cod', 'BIG', 'Moonlit9', randomBytes(64 << 20, 11));
const second = cipherFile('second.cod', 'SECOND', 'Moonlit9', randomBytes(300000, 5));
const truncated = join(work, 'truncated.cod');
writeFileSync(truncated, readFileSync(small).subarray(0, 200));
const program = join(work, 'program.cod');
writeFileSync(program, readFileSync(args.program));
// 2 GiB, nearly all of it a hole on disk: a run no machine ends before the
// test has clicked Cancel.
const huge = join(work, 'huge.cod');
writeFileSync(huge, readFileSync(small));
truncateSync(huge, 2 * 1024 ** 3);
// An unrelated page from disk, which shares the origin of every local page
// in one engine.
const otherLocalPage = pathToFileURL(join(work, 'other.html')).href;
writeFileSync(join(work, 'other.html'), '<!DOCTYPE html><title>another local page</title><p>another page');
const headerCut = join(work, 'header-cut.cod');
writeFileSync(headerCut, readFileSync(small).subarray(0, 10));
const device = cipherFile('device.cod', 'CON', 'Moonlit9', text('x'));
const folder = cipherFile('folder.cod', 'A\\B', 'Moonlit9', text('x'));

// The server, on a port the system picks.
const served = resolve(args.web);
const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', served],
                     { stdio: ['ignore', 'pipe', 'ignore'] });
const port = await new Promise((ok, fail) => {
  server.stdout.on('data', (d) => { const m = /port (\d+)/.exec(String(d)); if (m) ok(Number(m[1])); });
  server.on('exit', () => fail(new Error('http.server ended')));
});
const httpPage = `http://127.0.0.1:${port}/codweb.html`;
const httpUnbundled = `http://127.0.0.1:${port}/codweb/codweb.html`;
const filePage = pathToFileURL(join(served, 'codweb.html')).href;

const engine = await launchEngine(args.engine, {
  work,
  executable: args.browser,
  // gc(), for the case that collects garbage while the reads wait.
  args: ['--js-flags=--expose-gc'],
});
const chromium = engine.name === 'chromium';
// Stopped from outside (a time limit): the server, the browser and its
// driver go too, not left running beside the next test.
for (const signal of ['SIGTERM', 'SIGINT']) {
  process.once(signal, async () => {
    server.kill();
    await Promise.race([engine.close().catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
    process.exit(1);
  });
}

let failures = 0;
async function check(title, body) {
  const s = await engine.session();
  const began = Date.now();
  try {
    await body(s);
    assert.deepEqual(s.errors, [], 'errors in the page');
    console.log(`ok: ${engine.name}: ${title} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
  } catch (e) {
    ++failures;
    console.log(`FAILED: ${engine.name}: ${title}\n${e.stack || e}`);
  } finally {
    await s.close().catch(() => {});
    // What the case downloaded, removed file by file: a download that the
    // browser lands only now is removed with the work folder at the end.
    for (const n of readdirSync(s.downloads)) rmSync(join(s.downloads, n), { recursive: true, force: true });
  }
}

// The routes: from disk, and served, where the page streams its downloads
// through its service worker. Headless Chromium's save dialog rejects at
// once: hidden, as in every case unless one asks for a stand-in.
const routes = [['file://', filePage], ['http', httpPage]];
// Once open, the page is waited for until it has all it shows before a
// run: the password's limits (from its worker) and the route. Each moves
// what lies below it, which a driver's click that comes meanwhile misses.
async function open(s, url, { hide = [], before = [] } = {}) {
  await s.open(url, { hide: chromium ? ['save-dialog', ...hide] : hide, before });
  await until(s, () => document.getElementById('cod-password-note').textContent !== '' &&
                       document.getElementById('cod-route').textContent !== '', 'the page did not get ready');
}
// Waits until `state` (run in the page) holds, up to a minute.
async function until(s, state, failure, ...args) {
  for (let i = 0; !(await s.evaluate(state, ...args)); ++i) {
    if (i === 1200) throw new Error(`${failure}: ${await pageState(s)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
// Chooses `files`, and waits until the page shows them: the line that names
// them moves the controls below it.
async function choose(s, files) {
  await s.choose(files);
  await until(s, (name) => document.getElementById('cod-chosen').textContent.includes(name),
              'the page did not show the files chosen', files.length === 1 ? basename(files[0]) : basename(files.at(-1)));
}

// The names of codweb's files in the page's private storage, where the
// browser has one, but for the probe a page makes as it loads.
const privateFiles = (s) => s.evaluate(async () => {
  const names = [];
  try {
    for await (const [name] of (await navigator.storage.getDirectory()).entries()) names.push(name);
  } catch (e) { /* none here */ }
  return names.filter((n) => n.startsWith('codweb-') && !n.includes('.probe'));
});

// What the page shows, for a case that failed: its lines, the buttons'
// states, the route and the progress.
const pageState = (s) => s.evaluate(() => JSON.stringify({
  lines: Array.from(document.querySelectorAll('#cod-result li'), (li) => ({ ...li.dataset, text: li.textContent })),
  start: document.getElementById('cod-start').disabled ? 'disabled' : 'enabled',
  route: document.getElementById('cod-route').textContent,
  note: document.getElementById('cod-password-note').textContent !== '',
  progress: document.getElementById('cod-progress').value,
  chosen: document.getElementById('cod-chosen').textContent,
}));
// Waits until every result line is in, and gives them.
async function results(s, count) {
  for (let i = 0; ; ++i) {
    const lines = await s.evaluate(() => Array.from(document.querySelectorAll('#cod-result li[data-status]'),
      (li) => ({ ...li.dataset, text: li.textContent })));
    if (lines.length >= count) return lines;
    if (i === 2400) throw new Error(`${lines.length} of ${count} results after two minutes: ${await pageState(s)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
// The page shows the last run's results only: once the click has started
// it, the lines are this run's.
async function run(s, files, password, { expect = files.length } = {}) {
  await choose(s, files);
  await s.evaluate((v) => { document.getElementById('cod-password').value = v; }, password);
  await s.click('#cod-start');
  return results(s, expect);
}
// The downloads once complete.
async function downloaded(dir, count) {
  for (let i = 0; i < 1200; ++i) {
    const names = readdirSync(dir);
    if (names.length >= count && !names.some(partial)) {
      return names.sort().map((name) => ({ name, bytes: readFileSync(join(dir, name)) }));
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('downloads did not complete: ' + readdirSync(dir));
}
// Once the page has reached its end: nothing is downloaded, late or not.
// The browser has settled when a download asked after the end, of a file of
// the test's own, has landed: one the page had asked for would have begun
// before it.
async function nothingDownloaded(s) {
  await s.evaluate(() => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob(['settled']));
    a.download = 'settled.txt';
    document.body.append(a);
    a.click();
    a.remove();
  });
  // Whole, and no download still being written (a page's late one would
  // show here too, and fail the case when it never ends).
  const settled = () => {
    const names = readdirSync(s.downloads);
    return names.includes('settled.txt') && statSync(join(s.downloads, 'settled.txt')).size === 7 && !names.some(partial);
  };
  for (let i = 0; !settled(); ++i) {
    if (i === 600) throw new Error('the browser did not settle: ' + readdirSync(s.downloads));
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(readdirSync(s.downloads).filter((n) => n !== 'settled.txt'), [], 'downloaded');
  rmSync(join(s.downloads, 'settled.txt'));
}
// The data files of `runs` ([file, password], ...) once whole in the
// download folder, each the same as coddecode's, name and bytes, and
// nothing else there. One engine writes a download under its own name as it
// goes: a file is whole once it has coddecode's size and no download is
// still being written.
async function landed(dir, runs) {
  const want = runs.map(([file, password]) => coddecode(file, password));
  for (let i = 0; ; ++i) {
    const names = readdirSync(dir);
    if (!names.some(partial) && want.every((w) => names.includes(w.name) &&
                                            statSync(join(dir, w.name)).size === w.bytes.length)) break;
    if (i === 1200) throw new Error('downloads did not complete: ' + names);
    await new Promise((r) => setTimeout(r, 100));
  }
  for (const w of want) sameAsCoddecode({ name: w.name, bytes: readFileSync(join(dir, w.name)) }, w);
  assert.deepEqual(readdirSync(dir).sort(), want.map((w) => w.name).sort());
}
function sameAsCoddecode(got, file, password) {
  const want = typeof file === 'string' ? coddecode(file, password) : file;
  assert.equal(got.name, want.name);
  if (!got.bytes.equals(want.bytes)) {
    let at = 0;
    while (at < got.bytes.length && got.bytes[at] === want.bytes[at]) ++at;
    assert.fail(`${got.name}: ${got.bytes.length} bytes, coddecode's ${want.bytes.length}, the first that differs at ${at}`);
  }
}
// After a written run, private storage holds no more than the files of that
// run, which the downloads may still be reading (the service worker removes
// each once its download no longer needs it), and from disk nothing (one
// engine gives every local page one origin).
async function keptForItsDownload(s, url, files) {
  const kept = await privateFiles(s);
  if (url.startsWith('file:')) assert.deepEqual(kept, []);
  else assert.ok(kept.length <= files, `private storage holds ${kept}`);
}
// Private storage empty, in the page and, from disk, in another local page.
// What a download still reads is removed once it is done with it, and in
// one engine a few seconds after its start: waited for, up to 30 s.
async function noPrivateFiles(s, url) {
  for (let i = 0; (await privateFiles(s)).length && i < 300; ++i) await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(await privateFiles(s), [], 'private storage left behind');
  if (url.startsWith('file:')) {
    await s.goto(otherLocalPage);
    assert.deepEqual(await privateFiles(s), [], 'private storage left behind, seen by another local page');
  }
}
// A page of the page's origin that is not codweb's (it removes nothing as
// it loads): another page from disk, or a file of the server's shown as
// text.
const elsewhere = (url) => (url.startsWith('file:') ? otherLocalPage : new URL('codweb-sw.js', url).href);

// Every line the page words in Japanese is Japanese: no English word but the
// names of files and of a system or browser (DOS, Chrome, Edge), the core's
// reasons too; and in English, the same lines hold no Japanese.
const englishIn = (line, names) => {
  for (const name of names) line = line.split(name).join('');
  return (line.match(/[A-Za-z]+/g) || []).filter((word) => !['DOS', 'Chrome', 'Edge'].includes(word));
};
const japaneseIn = (line, names) => {
  for (const name of names) line = line.split(name).join('');
  return line.match(/[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]+/g) || [];
};
// After a cancel, nothing is downloaded; but a streamed download (the route
// of a served page without private storage) has begun, and what it wrote
// before it failed stays in some engines: the page says so, naming it, and
// that part is all there is.
async function cancelLeftNothing(s, r) {
  if (!r.partLeft) return nothingDownloaded(s);
  assert.match(r.text, new RegExp(r.partLeft.replace('.', '\\.')));
  const names = readdirSync(s.downloads);
  assert.ok(names.every((n) => n.includes(r.partLeft.split('.')[0])), `downloaded: ${names}`);
  for (const n of names) rmSync(join(s.downloads, n), { force: true });
  return undefined;
}

// Every engine, from disk and served.
for (const [route, url] of routes) {
  const cases = [
    ['small file', small, 'Moonlit9'],
    ['Japanese name and code page 932 password', japanese, 'パスワード'],
    ['3-byte payload', tiny, 'ab'],
    ['stored name whose second byte is 0x5C', fiveC, 'Moonlit9'],
    ['64 MiB', big, 'Moonlit9'],
  ];
  for (const [title, file, password] of cases) {
    await check(`${title}, ${route}`, async (s) => {
      await open(s, url);
      const [r] = await run(s, [file], password);
      assert.equal(r.status, 'written', r.text);
      await landed(s.downloads, [[file, password]]);
      await keptForItsDownload(s, url, 1);
    });
  }

  await check(`two files at once, one after the other, ${route}`, async (s) => {
    await open(s, url);
    const rs = await run(s, [small, second], 'Moonlit9');
    assert.deepEqual(rs.map((r) => r.status), ['written', 'written']);
    await landed(s.downloads, [[small, 'Moonlit9'], [second, 'Moonlit9']]);
    await keptForItsDownload(s, url, 2);
  });

  await check(`files that are no cipher file are refused, nothing saved, ${route}`, async (s) => {
    await open(s, url);
    const rs = await run(s, [program, truncated], 'Moonlit9');
    assert.deepEqual(rs.map((r) => [r.status, r.refusal]), [['refused', 'not-cipher-file'], ['refused', 'not-cipher-file']]);
    await nothingDownloaded(s);
    await noPrivateFiles(s, url);
  });

  // Cancel while the run goes: a file large enough that no machine ends it
  // before the click (it asks first on the route that holds it in memory).
  await check(`cancel leaves nothing, ${route}`, async (s) => {
    await open(s, url);
    await choose(s, [huge]);
    await s.evaluate(() => { document.getElementById('cod-password').value = 'Moonlit9'; });
    await s.click('#cod-start');
    await until(s, () => document.getElementById('cod-progress').value > 0, 'the run did not start');
    await s.click('#cod-cancel');
    const [r] = await results(s, 1);
    assert.equal(r.status, 'cancelled', r.text);
    assert.deepEqual(englishIn(r.text, [r.partLeft || '']), [], r.text);
    await cancelLeftNothing(s, r);
    await noPrivateFiles(s, url);
  });

  await check(`English kept over a reload, ${route}`, async (s) => {
    await open(s, url);
    await s.click('#cod-lang');
    // Once the page is in English (one driver's click returns before the
    // page has taken it).
    await until(s, () => document.documentElement.lang === 'en', 'the page did not switch to English');
    await s.reload();
    assert.equal(await s.evaluate(() => document.getElementById('cod-start').textContent), 'Decipher');
  });

  // Looked at from a page that removes nothing itself: once the page has
  // gone right after its run, and after a run in a page left open.
  await check(`after a written run and after leaving the page, nothing in private storage, ${route}`, async (s) => {
    await open(s, url);
    const [r] = await run(s, [second], 'Moonlit9');
    assert.equal(r.status, 'written', r.text);
    await s.goto(elsewhere(url));
    await noPrivateFiles(s, elsewhere(url));
    await landed(s.downloads, [[second, 'Moonlit9']]);
    rmSync(join(s.downloads, r.name));
    await open(s, url);
    const [again] = await run(s, [second], 'Moonlit9');
    assert.equal(again.status, 'written', again.text);
    await landed(s.downloads, [[second, 'Moonlit9']]);
    await noPrivateFiles(s, url);
    // The browser asked the server for the other page's icon, which it lacks.
    s.errors.splice(0, Infinity, ...s.errors.filter((e) => !e.endsWith('/favicon.ico)')));
  });
}

// Runs `body` in each of the page's workers (the one that deciphers and the
// two that read and write files), once all have started.
async function inWorkers(page, body) {
  for (let i = 0; page.workers().length < 3; ++i) {
    if (i === 100) throw new Error('the page\'s workers did not start');
    await new Promise((r) => setTimeout(r, 50));
  }
  for (const worker of page.workers()) await worker.evaluate(body);
}
// Reads in the workers slowed down to one each 100 ms, and held after the
// third until the test lets them go (`letReadsGo`), so that what a case does
// once the bar moves (a cancel, a change to the file) meets a running decode
// however slow the machine. A read is a Blob's arrayBuffer() or a read of a
// Blob's stream, whose stream this stands in for: a byte stream that opens
// the real one only once its turn has come, as arrayBuffer() then reads.
const slowReads = () => {
  const held = new Promise((go) => { self.letReadsGo = go; });
  let previous = Promise.resolve();
  let reads = 0;
  const turn = () => {
    const gate = ++reads > 3 ? held : undefined;
    previous = previous.then(() => gate).then(() => new Promise((r) => setTimeout(r, 100)));
    return previous;
  };
  const arrayBuffer = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function () { return turn().then(() => arrayBuffer.call(this)); };
  const stream = Blob.prototype.stream;
  Blob.prototype.stream = function () {
    const blob = this;
    let inner = null;
    return new ReadableStream({
      type: 'bytes',
      async pull(controller) {
        if (!inner) {
          await turn();
          inner = stream.call(blob).getReader({ mode: 'byob' });
        }
        const request = controller.byobRequest;
        const { done, value } = await inner.read(new Uint8Array(request.view.byteLength));
        if (done) {
          controller.close();
          request.respond(0);
        } else {
          request.view.set(value);
          request.respond(value.byteLength);
        }
      },
      cancel: (reason) => inner && inner.cancel(reason),
    });
  };
};
const letReadsGo = (page) => inWorkers(page, () => { self.letReadsGo(); });
// Starts a run on `file` with its reads held (above), and waits until the
// bar has moved.
async function startHeldRun({ page }, file) {
  await inWorkers(page, slowReads);
  await (await page.$('#cod-file')).uploadFile(file);
  await page.$eval('#cod-password', (el) => { el.value = 'Moonlit9'; });
  await page.click('#cod-start');
  await page.waitForFunction(() => document.getElementById('cod-progress').value > 0.1);
}
// A stand-in for the save dialog, put in before the page's script: its file
// handle has remove() only when asked for.
const standIn = (removable) => {
  window.standInSaved = [];
  window.showSaveFilePicker = async ({ suggestedName }) => {
    const saved = { name: suggestedName, parts: [], closed: false, aborted: false, removed: false };
    window.standInSaved.push(saved);
    const handle = {
      createWritable: async () => ({
        write: async (b) => { saved.parts.push(new Uint8Array(b).slice()); },
        close: async () => { saved.closed = true; },
        abort: async () => { saved.aborted = true; saved.parts = []; },
      }),
    };
    if (removable) handle.remove = async () => { saved.removed = true; };
    return handle;
  };
};

// Chromium alone: the workers reached through the DevTools protocol, the
// save dialog (a stand-in), the keyboard, the accessibility tree, a phone.
if (chromium) {
// Served, without private storage: a download streamed through the service
// worker, written whole; cancelled, the download fails and the browser
// removes it.
await check('streamed download (no private storage), written and cancelled', async (s) => {
  await open(s, httpUnbundled, { hide: ['private-storage'] });
  assert.match(await s.evaluate(() => document.getElementById('cod-route').textContent), /解読しながら/);
  const [r] = await run(s, [big], 'Moonlit9');
  assert.equal(r.status, 'written', r.text);
  await landed(s.downloads, [[big, 'Moonlit9']]);
  rmSync(join(s.downloads, r.name));
  await startHeldRun(s, big);
  await s.click('#cod-cancel');
  await letReadsGo(s.page);
  const [c] = await results(s, 1);
  assert.equal(c.status, 'cancelled', c.text);
  assert.equal(c.partLeft, 'BIG.KVN');
  await cancelLeftNothing(s, c);
});

// A download of a private-storage copy that the browser cancels: the
// service worker that serves it removes the copy at once (its stream is
// cancelled), with its reads held after the first chunks so that the
// cancel meets a download still running.
await check('a download cancelled in the browser: its private-storage copy goes at once', async (s) => {
  const { page } = s;
  await open(s, httpPage);
  const browser = page.browser();
  const cdp = await browser.target().createCDPSession();
  const began = new Promise((resolve) => cdp.on('Browser.downloadWillBegin', resolve));
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: s.downloads, eventsEnabled: true,
                                                 browserContextId: page.browserContext().id });
  const sw = await (await browser.waitForTarget((t) => t.type() === 'service_worker' &&
    t.browserContext() === page.browserContext())).worker();
  await sw.evaluate(() => {
    const arrayBuffer = Blob.prototype.arrayBuffer;
    self.readsAsked = 0;
    Blob.prototype.arrayBuffer = function () {
      return ++self.readsAsked > 2 ? new Promise(() => {}) : arrayBuffer.call(this);
    };
  });
  const [r] = await run(s, [big], 'Moonlit9');
  assert.equal(r.status, 'written', r.text);
  const { guid } = await began;
  for (let i = 0; (await sw.evaluate(() => self.readsAsked)) <= 2; ++i) {
    if (i === 600) throw new Error('the download did not read its file');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.equal((await privateFiles(s)).length, 1, 'the copy is there while its download runs');
  await cdp.send('Browser.cancelDownload', { guid, browserContextId: page.browserContext().id });
  await noPrivateFiles(s, httpPage);
  await nothingDownloaded(s);
  await cdp.detach();
});

await check('unbundled page over http', async (s) => {
  await open(s, httpUnbundled);
  const [r] = await run(s, [small], 'Moonlit9');
  assert.equal(r.status, 'written', r.text);
  sameAsCoddecode((await downloaded(s.downloads, 1))[0], small, 'Moonlit9');
});

// Private storage, then a download, served without the service worker. The
// download reads the file for as long as it runs (removed before it ends, it
// fails), so the file stays until the next run; a page that loads removes
// what a page that has gone left, a closed tab's too, but not what a page
// still open keeps.
await check('private storage over http without the service worker: removed on the next run and on the next load', async (s) => {
  await open(s, httpPage, { hide: ['service-worker'] });
  assert.match(await s.evaluate(() => document.getElementById('cod-route').textContent), /専用領域/);
  await run(s, [small], 'Moonlit9');
  await run(s, [second], 'Moonlit9');
  assert.equal((await privateFiles(s)).length, 1, 'the first run\'s file is gone, the second\'s waits for its download');
  assert.equal((await downloaded(s.downloads, 2)).length, 2);
  // Another page of the same origin, open beside it, leaves its file alone.
  const other = await s.page.browserContext().newPage();
  await other.evaluateOnNewDocument(() => { Object.defineProperty(Navigator.prototype, 'serviceWorker', { get: () => undefined }); });
  await other.goto(httpPage);
  // Its route said: its load has removed what it would.
  await other.waitForFunction(() => document.getElementById('cod-route').textContent !== '');
  assert.equal((await privateFiles(s)).length, 1, 'a load removed the file of a page still open');
  await other.close();
  await s.reload();
  for (let i = 0; (await privateFiles(s)).length && i < 100; ++i) await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(await privateFiles(s), [], 'the page that went left its file');
  // A closed tab's file: left, and removed by the next load.
  await s.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const w = await (await root.getFileHandle('codweb-closedtab.1', { create: true })).createWritable();
    await w.write('left by a tab that crashed');
    await w.close();
  });
  await s.reload();
  for (let i = 0; (await privateFiles(s)).length && i < 100; ++i) await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(await privateFiles(s), []);
});

// Counts, in each of the page's workers, the buffers of 1 MiB or more that
// it makes, by `new ArrayBuffer` or by a Blob's arrayBuffer().
const countBigBuffers = () => {
  self.bigBuffers = 0;
  const big = (n) => n >= (1 << 20);
  self.ArrayBuffer = new Proxy(ArrayBuffer, {
    construct(target, args) {
      if (big(args[0])) ++self.bigBuffers;
      return new target(...args);
    },
  });
  const arrayBuffer = Blob.prototype.arrayBuffer;
  Blob.prototype.arrayBuffer = function () {
    if (big(this.size)) ++self.bigBuffers;
    return arrayBuffer.call(this);
  };
};

// The file's eight chunks of 8 MiB go through buffers that go round: a new
// buffer per chunk would leave the renderer's memory to grow with the file,
// as far as the garbage collector lags behind.
await check('64 MiB over http and from file://, through buffers that go round', async (s) => {
  const { page, downloads } = s;
  for (const url of [httpPage, filePage]) {
    await open(s, url);
    await inWorkers(page, countBigBuffers);
    const [r] = await run(s, [big], 'Moonlit9');
    assert.equal(r.status, 'written', r.text);
    const made = [];
    for (const worker of page.workers()) made.push(await worker.evaluate(() => self.bigBuffers));
    assert.ok(Math.max(...made) <= 4, `buffers of 1 MiB or more made by each worker: ${made}`);
    const [got] = await downloaded(downloads, 1);
    sameAsCoddecode(got, big, 'Moonlit9');
    rmSync(join(downloads, got.name));
  }
});

// A read that waits for the file must survive the garbage collector: a
// Blob's stream is otherwise reachable only from its read's promise, and a
// stream taken by a collection never ends its read (the run then stalls for
// good; in a normal run, about 3 GiB into it).
await check('garbage collected all the while the reads wait: the run still ends', async (s) => {
  const { page, downloads } = s;
  await open(s, httpPage);
  await inWorkers(page, () => { setInterval(() => self.gc(), 20); });
  const [r] = await run(s, [big], 'Moonlit9');
  assert.equal(r.status, 'written', r.text);
  sameAsCoddecode((await downloaded(downloads, 1))[0], big, 'Moonlit9');
});

await check('save dialog (a stand-in: headless Chromium rejects the real one at once)', async (s) => {
  const { page } = s;
  await s.open(httpPage, { before: [[standIn, false]] });
  const [r] = await run(s, [japanese], 'パスワード');
  assert.equal(r.status, 'written', r.text);
  const saved = await page.evaluate(() => window.standInSaved.map((s) => ({
    name: s.name, closed: s.closed, bytes: Array.from(s.parts.flatMap((p) => Array.from(p))) })));
  assert.equal(saved.length, 1);
  assert.ok(saved[0].closed);
  sameAsCoddecode({ name: saved[0].name, bytes: Buffer.from(saved[0].bytes) }, japanese, 'パスワード');
});

// Each run shows its own results only, and a refused password sends the
// focus back to its box.
await check('each password refusal has its own message; only the first word is used', async (s) => {
  const { page, downloads } = s;
  await open(s, filePage);
  const seen = [];
  for (const [password, refusal] of [['€uro', '2'], ['a', '3'], [' ', '3'], ['x'.repeat(126), '4']]) {
    const rs = await run(s, [small], password);
    assert.equal(rs.length, 1, 'the last run\'s lines are gone');
    assert.equal(rs[0].status, 'refused');
    assert.equal(rs[0].refusal, refusal, password);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'cod-password', password);
    seen.push(rs[0].text);
  }
  assert.equal(new Set(seen.slice(1, 2).concat(seen[0], seen[3])).size, 3);
  // 125 bytes is the longest the stub takes; later words are dropped.
  const rs = await run(s, [small], 'Moonlit9 and more');
  assert.equal(rs.length, 1);
  assert.equal(rs[0].status, 'written');
  const [got] = await downloaded(downloads, 1);
  sameAsCoddecode(got, small, 'Moonlit9');
});

await check('each result line in Japanese holds no English, and in English no Japanese', async (s) => {
  const { page } = s;
  await open(s, filePage);
  for (const [what, file, password, refusal] of [
    ['a program that is no cipher file', program, 'Moonlit9', 'not-cipher-file'],
    ['a cipher file cut off in its stub', truncated, 'Moonlit9', 'not-cipher-file'],
    ['a file cut off in its DOS header', headerCut, 'Moonlit9', 'not-cipher-file'],
    ['a stored name that names a device', device, 'Moonlit9', 'name'],
    ['a stored name that names a folder', folder, 'Moonlit9', 'name'],
    ['characters that code page 932 lacks', small, '€uro', '2'],
    ['a password too short', small, 'a', '3'],
    ['a password too long', small, 'x'.repeat(126), '4'],
    ['a file written, a later word dropped', tiny, 'ab cd', undefined],
    ['no file chosen', null, 'Moonlit9', undefined],
  ]) {
    const names = file ? [basename(file), 'CON', 'A\\B', 'TINY.KVN'] : [];
    await page.evaluate(() => { document.getElementById('cod-file').value = ''; });
    await page.evaluate(() => document.getElementById('cod-file').dispatchEvent(new Event('change')));
    const [r] = file ? await run(s, [file], password) : await (async () => {
      await page.click('#cod-start');
      return results(s, 1);
    })();
    assert.equal(r.refusal, refusal, what);
    assert.deepEqual(englishIn(r.text, names), [], `${what}: ${r.text}`);
    await page.click('#cod-lang');
    const english = await page.$eval('#cod-result li', (li) => li.textContent);
    assert.deepEqual(japaneseIn(english, names), [], `${what}, in English: ${english}`);
    await page.click('#cod-lang');
  }
});

await check('two files dropped at once, one after the other', async (s) => {
  const { page, downloads } = s;
  await open(s, httpPage);
  await page.$eval('#cod-password', (el) => { el.value = 'Moonlit9'; });
  // A synthetic drop of two files onto the page.
  await page.evaluate(() => {
    const i = document.createElement('input');
    i.type = 'file'; i.multiple = true; i.id = 'test-drop-source';
    document.body.append(i);
  });
  await (await page.$('#test-drop-source')).uploadFile(small, second);
  await page.evaluate(() => {
    const dt = new DataTransfer();
    for (const f of document.getElementById('test-drop-source').files) dt.items.add(f);
    document.querySelector('main').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  const rs = await results(s, 2);
  assert.deepEqual(rs.map((r) => r.status), ['written', 'written']);
  const got = await downloaded(downloads, 2);
  const want = [coddecode(small, 'Moonlit9'), coddecode(second, 'Moonlit9')].sort((a, b) => (a.name < b.name ? -1 : 1));
  assert.deepEqual(got.map((g) => g.name), want.map((w) => w.name));
  for (let i = 0; i < 2; ++i) assert.ok(got[i].bytes.equals(want[i].bytes));
});

// The browser reads a chosen file only as it was when chosen: once changed
// on disk, reads fail. Before the start, the open says so; during a run, the
// run stops, and nothing is left, over http (private storage) as from
// file://.
await check('a file changed after it was chosen gives a read error, nothing saved', async (s) => {
  const { page } = s;
  const changing = join(work, 'changing.cod');
  writeFileSync(changing, readFileSync(small));
  await open(s, httpPage);
  await (await page.$('#cod-file')).uploadFile(changing);
  // Changed once the page has the file, whose size the browser took then.
  await page.waitForFunction(() => document.getElementById('cod-chosen').textContent !== '');
  appendFileSync(changing, 'x');
  await page.$eval('#cod-password', (el) => { el.value = 'Moonlit9'; });
  await page.click('#cod-start');
  const [before] = await results(s, 1);
  assert.equal(before.status, 'refused', before.text);
  assert.equal(before.refusal, undefined);
  for (const [url, hide] of [[httpPage, []], [httpPage, ['service-worker']], [filePage, []]]) {
    writeFileSync(changing, readFileSync(big));
    await open(s, url, { hide });
    await startHeldRun(s, changing);
    appendFileSync(changing, 'x');
    await letReadsGo(page);
    const [during] = await results(s, 1);
    assert.equal(during.status, 'refused', during.text);
    assert.match(during.text, /読み込めませんでした/);
    assert.deepEqual(englishIn(during.text, [basename(changing)]), [], during.text);
    await nothingDownloaded(s);
    assert.deepEqual(await privateFiles(s), [], 'private storage left behind');
  }
});

// The save dialog's writer keeps what it was given in a swap file until it
// is closed: a cancel aborts it, so the browser drops the swap file, and
// removes the file the dialog made where the handle allows.
await check('cancel on the save-dialog route aborts the writer, with and without remove()', async (s) => {
  const { page } = s;
  for (const removable of [false, true]) {
    await s.open(httpPage, { before: [[standIn, removable]] });
    await startHeldRun(s, big);
    await page.click('#cod-cancel');
    await letReadsGo(page);
    const [r] = await results(s, 1);
    assert.equal(r.status, 'cancelled');
    const [saved] = await page.evaluate(() => window.standInSaved.map(({ closed, aborted, removed, parts }) =>
      ({ closed, aborted, removed, parts: parts.length })));
    assert.deepEqual(saved, { closed: false, aborted: true, removed: removable, parts: 0 }, `remove(): ${removable}`);
  }
});

// A browser whose blob store is full breaks the Blob, and the download of it
// fails without a word to the page. A stand-in for such a store: reads back
// of deciphered parts fail once a few have been made, as Chromium's do.
await check('a blob store that fills up is said so, and nothing is downloaded', async (s) => {
  const { page } = s;
  await open(s, filePage);
  // In the workers and in the page, which reads for a worker that cannot.
  const fullStore = () => {
    const read = Blob.prototype.arrayBuffer;
    let parts = 0;
    Blob.prototype.arrayBuffer = function () {
      if (this.size === 1 && ++parts > 3) {
        return Promise.reject(new DOMException('The requested file could not be read', 'NotReadableError'));
      }
      return read.call(this);
    };
  };
  await inWorkers(page, fullStore);
  await page.evaluate(fullStore);
  const [r] = await run(s, [big], 'Moonlit9');
  assert.equal(r.status, 'refused', r.text);
  assert.equal(r.refusal, 'memory');
  assert.deepEqual(englishIn(r.text, []), [], r.text);
  await nothingDownloaded(s);
});

await check('keyboard alone: tab order, the file chooser, Enter in the password, cancel', async (s) => {
  const { page, downloads } = s;
  await open(s, httpPage);
  const focused = () => page.evaluate(() => document.activeElement.id);
  const order = [];
  for (let i = 0; i < 5; ++i) {
    await page.keyboard.press('Tab');
    order.push(await focused());
  }
  assert.deepEqual(order, ['cod-lang', 'cod-file', 'cod-password', 'cod-show', 'cod-start']);
  // Back to the file button: Space opens the chooser.
  await page.keyboard.down('Shift');
  for (let i = 0; i < 3; ++i) await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await focused(), 'cod-file');
  // Asked for and set up before the key goes: puppeteer's waitForFileChooser
  // sends the request along with the key, which the browser may take first,
  // and the chooser then never reaches the test.
  const chooser = await page.createCDPSession();
  await chooser.send('Page.enable');
  await chooser.send('Page.setInterceptFileChooserDialog', { enabled: true });
  let noChooser;
  const opened = new Promise((resolve, reject) => {
    chooser.once('Page.fileChooserOpened', resolve);
    noChooser = setTimeout(() => reject(new Error('Space on the file button opened no chooser')), 30000);
  });
  await page.keyboard.press('Space');
  const { backendNodeId } = await opened;
  clearTimeout(noChooser);
  await chooser.send('DOM.setFileInputFiles', { files: [small], backendNodeId });
  await chooser.detach();
  await page.keyboard.press('Tab');
  await page.keyboard.type('Moonlit9');
  await page.keyboard.press('Enter');
  const [r] = await results(s, 1);
  assert.equal(r.status, 'written', r.text);
  sameAsCoddecode((await downloaded(downloads, 1))[0], small, 'Moonlit9');
  // A run started from the button hands the focus on to Cancel, which the
  // keyboard then presses.
  await inWorkers(page, slowReads);
  await (await page.$('#cod-file')).uploadFile(big);
  await page.focus('#cod-start');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('cod-progress').value > 0.1);
  assert.equal(await focused(), 'cod-cancel');
  await page.keyboard.press('Enter');
  await letReadsGo(page);
  const rs = await results(s, 1);
  assert.equal(rs[0].status, 'cancelled');
  assert.equal(await focused(), 'cod-start');
});

// What a screen reader is given: the DevTools accessibility tree.
await check('every control has an accessible name; progress and results are announced', async (s) => {
  const { page } = s;
  await open(s, filePage);
  const named = [];
  const walk = (node) => {
    if (['button', 'textbox', 'progressbar', 'checkbox', 'combobox'].includes(node.role)) named.push([node.role, node.name]);
    for (const child of node.children || []) walk(child);
  };
  walk(await page.accessibility.snapshot({ interestingOnly: false }));
  assert.deepEqual(named, [
    ['button', 'English'], ['button', '暗号ファイル'], ['textbox', 'パスワード'], ['button', '表示'],
    ['button', '解読する'], ['button', 'キャンセル'], ['progressbar', '進行状況'],
  ]);
  // The file chooser's button is the page's, in the page's language (the
  // browser's own speaks the browser's), and a click on it opens the chooser.
  const button = () => page.$eval('.chooser-button', (b) => b.textContent);
  assert.equal(await button(), 'ファイルを選択');
  assert.equal(await page.$eval('#cod-file', (i) => getComputedStyle(i).opacity), '0');
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('.chooser-button')]);
  await chooser.accept([tiny]);
  assert.equal(await page.$eval('#cod-chosen', (p) => p.textContent), 'tiny.cod');
  await page.click('#cod-lang');
  assert.equal(await button(), 'Choose files');
  await page.click('#cod-lang');
  const [r] = await run(s, [tiny], 'ab');
  assert.equal(r.status, 'written');
  assert.deepEqual(await page.evaluate(() => [
    document.getElementById('cod-result').getAttribute('aria-live'),
    document.querySelector('#cod-result li').closest('[aria-live]').id,
    document.getElementById('cod-progress').getAttribute('aria-describedby'),
  ]), ['polite', 'cod-result', 'cod-progress-text']);
});

// A phone's width, and 200 % zoom of a desktop window 640 px wide (the same
// CSS width): no horizontal scrolling, no control or line cut off, with a
// long file name and a result line in the page. A phone's browser zooms out
// to fit a page that is too wide, so the widths are compared with the
// device's, not with what the page then reports.
await check('a phone\'s width and 200 % zoom: nothing scrolls sideways or is cut off', async (s) => {
  const { page } = s;
  const long = join(work, 'a_cipher_file_whose_name_runs_on_and_on_without_a_single_break.cod');
  writeFileSync(long, readFileSync(tiny));
  for (const [width, deviceScaleFactor, isMobile] of [[360, 3, true], [320, 2, false]]) {
    await page.setViewport({ width, height: 640, deviceScaleFactor, isMobile });
    await open(s, filePage);
    const [r] = await run(s, [long], 'ab');
    assert.equal(r.status, 'written');
    const overflow = await page.evaluate((width) => ({
      page: Math.max(document.documentElement.scrollWidth, innerWidth) - width,
      cut: [...document.querySelectorAll('main *')].filter((el) => {
        const box = el.getBoundingClientRect();
        return box.width && (box.left < 0 || box.right > width + 0.5 ||
          (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'visible'));
      }).map((el) => el.id || el.tagName),
    }), width);
    assert.deepEqual(overflow, { page: 0, cut: [] }, `${width} px`);
  }
});

}

await engine.close();
server.kill();
rmSync(work, { recursive: true, force: true });
if (failures) {
  console.log(`${failures} case(s) failed`);
  process.exit(1);
}
console.log('all cases passed');
