// codweb end to end: the built page in headless Chromium, driven over the
// DevTools protocol, served by a local http.server and opened from file://.
// Cipher files come from the fixture tool; every data file the page saves is
// compared, bytes and name, with what coddecode writes from the same file.
// One browser serves every case.
//
// node codweb_browser_test.mjs --web BUILD/web --coddecode EXE --codbuild EXE
//      --stub codstub.exe --program SOME.exe --work DIR
import { spawn, spawnSync } from 'node:child_process';
import { appendFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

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

const root = process.getuid && process.getuid() === 0;
const browser = await puppeteer.launch({
  executablePath: args.chromium || '/usr/bin/chromium',
  headless: true,
  // gc(), for the case that collects garbage while the reads wait.
  args: [...(root ? ['--no-sandbox'] : []), '--disable-gpu', '--js-flags=--expose-gc'],
  userDataDir: join(work, 'profile'),
});

let failures = 0;
async function check(title, body) {
  const downloads = join(work, 'downloads-' + title.replace(/\W+/g, '-'));
  mkdirSync(downloads, { recursive: true });
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  const cdp = await browser.target().createCDPSession();
  const began = Date.now();
  await cdp.send('Browser.setDownloadBehavior',
                 { behavior: 'allow', downloadPath: downloads, browserContextId: context.id, eventsEnabled: true });
  try {
    await body({ page, downloads, errors });
    assert.deepEqual(errors, [], 'errors in the page');
    console.log(`ok: ${title} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
  } catch (e) {
    ++failures;
    console.log(`FAILED: ${title}\n${e.stack || e}`);
  } finally {
    await cdp.detach();
    await context.close();
    rmSync(downloads, { recursive: true, force: true });
  }
}

// The route: the save dialog rejects at once in headless Chromium, so the
// tests that want a download hide it; the save-dialog cases put a stand-in
// in its place, whose file handle has remove() only when asked for.
async function open(page, url, { saveDialog = 'none', removable = false } = {}) {
  if (saveDialog === 'none') {
    await page.evaluateOnNewDocument(() => {
      delete Window.prototype.showSaveFilePicker;
      delete window.showSaveFilePicker;
    });
  } else if (saveDialog === 'stand-in') {
    await page.evaluateOnNewDocument((removable) => {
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
    }, removable);
  }
  await page.goto(url);
  await page.waitForSelector('#cod-start');
}

// The names in the page's private storage (served pages only).
function privateFiles(page) {
  return page.evaluate(async () => {
    const names = [];
    for await (const [name] of (await navigator.storage.getDirectory()).entries()) names.push(name);
    return names;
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
async function startHeldRun(page, file) {
  await inWorkers(page, slowReads);
  await (await page.$('#cod-file')).uploadFile(file);
  await page.$eval('#cod-password', (el) => { el.value = 'Moonlit9'; });
  await page.click('#cod-start');
  await page.waitForFunction(() => document.getElementById('cod-progress').value > 0.1);
}

async function run(page, files, password, { expect = files.length } = {}) {
  const input = await page.$('#cod-file');
  await input.uploadFile(...files);
  await page.$eval('#cod-password', (el, v) => { el.value = v; }, password);
  await page.click('#cod-start');
  return results(page, expect);
}
async function results(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('#cod-result li[data-status]').length >= n,
                             { timeout: 120000 }, count);
  return page.$$eval('#cod-result li[data-status]', (lis) => lis.map((li) => ({ ...li.dataset, text: li.textContent })));
}
// The downloads once complete (Chromium writes .crdownload files first).
async function downloaded(dir, count) {
  for (let i = 0; i < 600; ++i) {
    const names = readdirSync(dir);
    if (names.length >= count && !names.some((n) => n.endsWith('.crdownload'))) {
      return names.sort().map((name) => ({ name, bytes: readFileSync(join(dir, name)) }));
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('downloads did not complete: ' + readdirSync(dir));
}
function sameAsCoddecode(got, file, password) {
  const want = coddecode(file, password);
  assert.equal(got.name, want.name);
  assert.ok(got.bytes.equals(want.bytes), `${got.name}: bytes differ from coddecode's`);
}

const cases = [
  ['small file over http (private storage, then a download)', httpPage, small, 'Moonlit9'],
  ['Japanese name and password from file:// (download built from parts)', filePage, japanese, 'パスワード'],
  ['3-byte payload', filePage, tiny, 'ab'],
  ['stored name whose second byte is 0x5C', httpPage, fiveC, 'Moonlit9'],
  ['unbundled page over http', httpUnbundled, small, 'Moonlit9'],
];
for (const [title, url, file, password] of cases) {
  await check(title, async ({ page, downloads }) => {
    await open(page, url);
    const [r] = await run(page, [file], password);
    assert.equal(r.status, 'written', r.text);
    const [got] = await downloaded(downloads, 1);
    assert.equal(r.name, got.name);
    sameAsCoddecode(got, file, password);
  });
}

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
await check('64 MiB file over http and from file://, through buffers that go round', async ({ page, downloads }) => {
  for (const url of [httpPage, filePage]) {
    await open(page, url);
    await inWorkers(page, countBigBuffers);
    const [r] = await run(page, [big], 'Moonlit9');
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
await check('garbage collected all the while the reads wait: the run still ends', async ({ page, downloads }) => {
  await open(page, httpPage);
  await inWorkers(page, () => { setInterval(() => self.gc(), 20); });
  const [r] = await run(page, [big], 'Moonlit9');
  assert.equal(r.status, 'written', r.text);
  sameAsCoddecode((await downloaded(downloads, 1))[0], big, 'Moonlit9');
});

await check('save dialog (a stand-in: headless Chromium rejects the real one at once)', async ({ page }) => {
  await open(page, httpPage, { saveDialog: 'stand-in' });
  const [r] = await run(page, [japanese], 'パスワード');
  assert.equal(r.status, 'written', r.text);
  const saved = await page.evaluate(() => window.standInSaved.map((s) => ({
    name: s.name, closed: s.closed, bytes: Array.from(s.parts.flatMap((p) => Array.from(p))) })));
  assert.equal(saved.length, 1);
  assert.ok(saved[0].closed);
  sameAsCoddecode({ name: saved[0].name, bytes: Buffer.from(saved[0].bytes) }, japanese, 'パスワード');
});

await check('files that are no cipher file are refused, nothing saved', async ({ page, downloads }) => {
  await open(page, httpPage);
  const rs = await run(page, [program, truncated], 'Moonlit9');
  assert.deepEqual(rs.map((r) => [r.status, r.refusal]), [['refused', 'not-cipher-file'], ['refused', 'not-cipher-file']]);
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(readdirSync(downloads), []);
});

// Each run shows its own results only, and a refused password sends the
// focus back to its box.
await check('each password refusal has its own message; only the first word is used', async ({ page, downloads }) => {
  await open(page, filePage);
  const seen = [];
  for (const [password, refusal] of [['€uro', '2'], ['a', '3'], [' ', '3'], ['x'.repeat(126), '4']]) {
    const rs = await run(page, [small], password);
    assert.equal(rs.length, 1, 'the last run\'s lines are gone');
    assert.equal(rs[0].status, 'refused');
    assert.equal(rs[0].refusal, refusal, password);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'cod-password', password);
    seen.push(rs[0].text);
  }
  assert.equal(new Set(seen.slice(1, 2).concat(seen[0], seen[3])).size, 3);
  // 125 bytes is the longest the stub takes; later words are dropped.
  const rs = await run(page, [small], 'Moonlit9 and more');
  assert.equal(rs.length, 1);
  assert.equal(rs[0].status, 'written');
  const [got] = await downloaded(downloads, 1);
  sameAsCoddecode(got, small, 'Moonlit9');
});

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
await check('each result line in Japanese holds no English, and in English no Japanese', async ({ page }) => {
  await open(page, filePage);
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
    const [r] = file ? await run(page, [file], password) : await (async () => {
      await page.click('#cod-start');
      return results(page, 1);
    })();
    assert.equal(r.refusal, refusal, what);
    assert.deepEqual(englishIn(r.text, names), [], `${what}: ${r.text}`);
    await page.click('#cod-lang');
    const english = await page.$eval('#cod-result li', (li) => li.textContent);
    assert.deepEqual(japaneseIn(english, names), [], `${what}, in English: ${english}`);
    await page.click('#cod-lang');
  }
});

await check('two files dropped at once, one after the other, and English remembered', async ({ page, downloads }) => {
  await open(page, httpPage);
  await page.click('#cod-lang');
  await page.reload();
  assert.equal(await page.$eval('#cod-start', (b) => b.textContent), 'Decipher');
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
  const rs = await results(page, 2);
  assert.deepEqual(rs.map((r) => r.status), ['written', 'written']);
  const got = await downloaded(downloads, 2);
  const want = [coddecode(small, 'Moonlit9'), coddecode(second, 'Moonlit9')].sort((a, b) => (a.name < b.name ? -1 : 1));
  assert.deepEqual(got.map((g) => g.name), want.map((w) => w.name));
  for (let i = 0; i < 2; ++i) assert.ok(got[i].bytes.equals(want[i].bytes));
});

await check('cancel leaves nothing, over http and from file://', async ({ page, downloads }) => {
  for (const url of [httpPage, filePage]) {
    await open(page, url);
    await startHeldRun(page, big);
    await page.click('#cod-cancel');
    await letReadsGo(page);
    const [r] = await results(page, 1);
    assert.equal(r.status, 'cancelled');
    assert.deepEqual(englishIn(r.text, []), [], r.text);
    await new Promise((res) => setTimeout(res, 500));
    assert.deepEqual(readdirSync(downloads), []);
    if (url === httpPage) assert.deepEqual(await privateFiles(page), [], 'private storage left behind');
  }
});

// The browser reads a chosen file only as it was when chosen: once changed
// on disk, reads fail. Before the start, the open says so; during a run, the
// run stops, and nothing is left, over http (private storage) as from
// file://.
await check('a file changed after it was chosen gives a read error, nothing saved', async ({ page, downloads }) => {
  const changing = join(work, 'changing.cod');
  writeFileSync(changing, readFileSync(small));
  await open(page, httpPage);
  await (await page.$('#cod-file')).uploadFile(changing);
  appendFileSync(changing, 'x');
  await page.$eval('#cod-password', (el) => { el.value = 'Moonlit9'; });
  await page.click('#cod-start');
  const [before] = await results(page, 1);
  assert.equal(before.status, 'refused', before.text);
  assert.equal(before.refusal, undefined);
  for (const url of [httpPage, filePage]) {
    writeFileSync(changing, readFileSync(big));
    await open(page, url);
    await startHeldRun(page, changing);
    appendFileSync(changing, 'x');
    await letReadsGo(page);
    const [during] = await results(page, 1);
    assert.equal(during.status, 'refused', during.text);
    assert.match(during.text, /読み込めませんでした/);
    assert.deepEqual(englishIn(during.text, [basename(changing)]), [], during.text);
    if (url === httpPage) assert.deepEqual(await privateFiles(page), [], 'private storage left behind');
  }
  await new Promise((res) => setTimeout(res, 300));
  assert.deepEqual(readdirSync(downloads), []);
});

// The save dialog's writer keeps what it was given in a swap file until it
// is closed: a cancel aborts it, so the browser drops the swap file, and
// removes the file the dialog made where the handle allows.
await check('cancel on the save-dialog route aborts the writer, with and without remove()', async ({ page }) => {
  for (const removable of [false, true]) {
    await open(page, httpPage, { saveDialog: 'stand-in', removable });
    await startHeldRun(page, big);
    await page.click('#cod-cancel');
    await letReadsGo(page);
    const [r] = await results(page, 1);
    assert.equal(r.status, 'cancelled');
    const [saved] = await page.evaluate(() => window.standInSaved.map(({ closed, aborted, removed, parts }) =>
      ({ closed, aborted, removed, parts: parts.length })));
    assert.deepEqual(saved, { closed: false, aborted: true, removed: removable, parts: 0 }, `remove(): ${removable}`);
  }
});

// A browser whose blob store is full breaks the Blob, and the download of it
// fails without a word to the page. A stand-in for such a store: reads back
// of deciphered parts fail once a few have been made, as Chromium's do.
await check('a blob store that fills up is said so, and nothing is downloaded', async ({ page, downloads }) => {
  await open(page, filePage);
  await inWorkers(page, () => {
    const read = Blob.prototype.arrayBuffer;
    let parts = 0;
    Blob.prototype.arrayBuffer = function () {
      if (this.size === 1 && ++parts > 3) {
        return Promise.reject(new DOMException('The requested file could not be read', 'NotReadableError'));
      }
      return read.call(this);
    };
  });
  const [r] = await run(page, [big], 'Moonlit9');
  assert.equal(r.status, 'refused', r.text);
  assert.equal(r.refusal, 'memory');
  assert.deepEqual(englishIn(r.text, []), [], r.text);
  await new Promise((res) => setTimeout(res, 300));
  assert.deepEqual(readdirSync(downloads), []);
});

await check('keyboard alone: tab order, the file chooser, Enter in the password, cancel', async ({ page, downloads }) => {
  await open(page, httpPage);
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
  const [r] = await results(page, 1);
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
  const rs = await results(page, 1);
  assert.equal(rs[0].status, 'cancelled');
  assert.equal(await focused(), 'cod-start');
});

// What a screen reader is given: the DevTools accessibility tree.
await check('every control has an accessible name; progress and results are announced', async ({ page }) => {
  await open(page, filePage);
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
  const [r] = await run(page, [tiny], 'ab');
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
await check('a phone\'s width and 200 % zoom: nothing scrolls sideways or is cut off', async ({ page }) => {
  const long = join(work, 'a_cipher_file_whose_name_runs_on_and_on_without_a_single_break.cod');
  writeFileSync(long, readFileSync(tiny));
  for (const [width, deviceScaleFactor, isMobile] of [[360, 3, true], [320, 2, false]]) {
    await page.setViewport({ width, height: 640, deviceScaleFactor, isMobile });
    await open(page, filePage);
    const [r] = await run(page, [long], 'ab');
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

await browser.close();
server.kill();
rmSync(work, { recursive: true, force: true });
if (failures) {
  console.log(`${failures} case(s) failed`);
  process.exit(1);
}
console.log('all cases passed');
