// The three browser engines behind one small interface, for the browser
// tests and the benchmark: Chromium and Firefox through puppeteer-core (the
// DevTools protocol, WebDriver BiDi), WebKit through WebKitWebDriver (W3C
// WebDriver over HTTP) with MiniBrowser under Xvfb. A session opens pages in
// a fresh context of its own (or, with { profile: true }, in the browser's
// own, whose storage is on disk: a fresh context of Chromium keeps its
// private storage and blob store in memory) and says where its downloads
// land.
//   const engine = await launchEngine('firefox', { work });
//   const s = await engine.session();  await s.open(url); ... await s.close();
//   await engine.close();
import { spawn } from 'node:child_process';
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

export const ENGINES = ['chromium', 'firefox', 'webkit'];

// A download not yet whole, by each engine's name for it.
export const partial = (name) => /\.(crdownload|part|download)$/.test(name) || name.startsWith('.');

// Before the page's own scripts (where the engine's driver can): features
// hidden from the page, so that it takes the next route.
const hideScripts = {
  'save-dialog': () => { delete Window.prototype.showSaveFilePicker; delete window.showSaveFilePicker; },
  'service-worker': () => { Object.defineProperty(Navigator.prototype, 'serviceWorker', { get: () => undefined }); },
  'private-storage': () => { Object.defineProperty(StorageManager.prototype, 'getDirectory', { value: undefined }); },
};

// One page over puppeteer (Chromium or Firefox).
function puppeteerSession(browser, context, page, downloads, onClose) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text() + (m.location().url ? ` (${m.location().url})` : ''));
  });
  // The parts route asks before a large file: yes.
  page.on('dialog', (d) => d.accept());
  return {
    page, downloads, errors,
    async open(url, { hide = [], before = [] } = {}) {
      for (const h of hide) await page.evaluateOnNewDocument(hideScripts[h]);
      for (const [fn, ...args] of before) await page.evaluateOnNewDocument(fn, ...args);
      await page.goto(url);
      await page.waitForSelector('#cod-start');
    },
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    choose: async (files) => (await page.$('#cod-file')).uploadFile(...files),
    click: (selector) => page.click(selector),
    reload: async () => { await page.reload(); await page.waitForSelector('#cod-start'); },
    goto: (url) => page.goto(url),
    close: async () => { await onClose(); if (context !== browser.defaultBrowserContext()) await context.close(); },
  };
}

async function launchChromium({ work, executable = '/usr/bin/chromium', args = [] }) {
  const root = process.getuid && process.getuid() === 0;
  const browser = await puppeteer.launch({
    executablePath: executable,
    headless: true,
    args: [...(root ? ['--no-sandbox'] : []), '--disable-gpu', ...args],
    userDataDir: join(work, 'chromium-profile'),
    protocolTimeout: 0,
  });
  let sessions = 0;
  return {
    name: 'chromium', browser,
    async session({ profile = false } = {}) {
      const downloads = join(work, `chromium-downloads-${++sessions}`);
      mkdirSync(downloads, { recursive: true });
      const context = profile ? browser.defaultBrowserContext() : await browser.createBrowserContext();
      const page = await context.newPage();
      const cdp = await browser.target().createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true,
                                                     ...(profile ? {} : { browserContextId: context.id }) });
      return puppeteerSession(browser, context, page, downloads, async () => {
        await cdp.detach();
        if (profile) await page.close();
      });
    },
    close: () => browser.close(),
    pid: () => browser.process().pid,
  };
}

// Firefox saves into the folder its profile names; the panel that opens on
// a download would take the keyboard after the first.
async function launchFirefox({ work, executable = '/usr/bin/firefox-esr' }) {
  const downloads = join(work, 'firefox-downloads');
  mkdirSync(downloads, { recursive: true });
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: executable,
    headless: true,
    protocolTimeout: 0,
    extraPrefsFirefox: {
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.alwaysOpenPanel': false,
      'browser.download.start_downloads_in_tmp_dir': false,
    },
  });
  return {
    name: 'firefox', browser,
    async session({ profile = false } = {}) {
      for (const n of readdirSync(downloads)) rmSync(join(downloads, n), { recursive: true, force: true });
      const context = profile ? browser.defaultBrowserContext() : await browser.createBrowserContext();
      const page = await context.newPage();
      return puppeteerSession(browser, context, page, downloads, async () => { if (profile) await page.close(); });
    },
    close: () => browser.close(),
    pid: () => browser.process().pid,
  };
}

// Xvfb on a display it picks itself.
async function startXvfb() {
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                  { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((ok, fail) => {
    let text = '';
    x.stdio[3].on('data', (d) => { text += d; if (text.includes('\n')) ok(':' + text.trim()); });
    x.on('exit', () => fail(new Error('Xvfb ended')));
  });
  return { display, stop: () => x.kill() };
}

// A free port, from the system.
async function freePort() {
  const { createServer } = await import('node:net');
  return new Promise((ok) => {
    const s = createServer().listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => ok(port)); });
  });
}

// WebKit: MiniBrowser saves into the download folder of its user's
// settings, here a home of the test's own.
// MiniBrowser, where Debian puts it for this machine's architecture.
function miniBrowser() {
  for (const dir of readdirSync('/usr/lib')) {
    const path = join('/usr/lib', dir, 'webkit2gtk-4.1', 'MiniBrowser');
    if (existsSync(path)) return path;
  }
  throw new Error('no MiniBrowser (apt-get install webkit2gtk-driver)');
}

async function launchWebKit({ work, executable: driver = 'WebKitWebDriver' }) {
  const binary = miniBrowser();
  const home = join(work, 'webkit-home');
  const downloads = join(work, 'webkit-downloads');
  mkdirSync(join(home, '.config'), { recursive: true });
  mkdirSync(downloads, { recursive: true });
  writeFileSync(join(home, '.config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  const x = await startXvfb();
  const env = { ...process.env, DISPLAY: x.display, HOME: home, XDG_CONFIG_HOME: join(home, '.config') };
  let server = null;
  let base = '';
  const call = async (method, path, body, signal) => {
    const r = await fetch(base + path, {
      method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body), signal,
    });
    const j = await r.json();
    if (j.value && j.value.error) throw new Error(`WebDriver ${method} ${path}: ${j.value.error}: ${j.value.message}`);
    return j.value;
  };
  // The driver in a process group of its own, so that it goes with the
  // browsers it started.
  // What the driver and its browsers print, shown when a session does not
  // come.
  const driverLog = join(work, 'webkit-driver.log');
  const stopDriver = () => { try { process.kill(-server.pid, 'SIGKILL'); } catch (e) { /* gone */ } };
  const startDriver = async () => {
    const port = await freePort();
    const log = openSync(driverLog, 'a');
    server = spawn(driver, [`--port=${port}`], { env, detached: true, stdio: ['ignore', log, log] });
    closeSync(log);
    base = `http://127.0.0.1:${port}`;
    for (let i = 0; ; ++i) {
      try { await call('GET', '/status'); break; } catch (e) {
        if (i === 200) throw e;
        await new Promise((r) => setTimeout(r, 50));
      }
    }
  };
  await startDriver();
  const capabilities = { capabilities: { alwaysMatch: {
    // The parts route asks before a large file: yes.
    unhandledPromptBehavior: 'accept',
    'webkitgtk:browserOptions': { binary, args: ['--automation'] },
  } } };
  // On a loaded machine a new session's browser has been seen never to
  // answer its driver, which then holds the request for good (about one run
  // of these tests in ten at load 20); each time its log was looked at, a
  // browser that could not open the X display ("cannot open display"; the
  // same display was fine a moment later) and ended at once. The driver and its browsers then go,
  // and a new driver tries again: as soon as the browser has said so, else
  // after a minute.
  const newSession = async () => {
    for (let attempt = 1; ; ++attempt) {
      const from = statSync(driverLog).size;
      const printed = () => readFileSync(driverLog, 'utf8').slice(from);
      const stop = new AbortController();
      const noDisplay = setInterval(() => {
        if (printed().includes('cannot open display')) stop.abort(new Error('the browser could not open the display'));
      }, 250);
      try {
        return (await call('POST', '/session', capabilities,
                           AbortSignal.any([stop.signal, AbortSignal.timeout(60000)]))).sessionId;
      } catch (e) {
        if (attempt === 5 || !(e.name === 'TimeoutError' || stop.signal.aborted)) throw e;
        console.log(`WebKit: no session (attempt ${attempt}): the driver starts again; it printed:\n${printed().trim()}`);
        stopDriver();
        await startDriver();
      } finally {
        clearInterval(noDisplay);
      }
    }
  };
  const live = new Set();
  return {
    name: 'webkit',
    async session() {
      for (const n of readdirSync(downloads)) rmSync(join(downloads, n), { recursive: true, force: true });
      const sessionId = await newSession();
      live.add(sessionId);
      const s = (method, path, body) => call(method, `/session/${sessionId}${path}`, body);
      await s('POST', '/timeouts', { script: 600000 });
      const element = async (selector) =>
        Object.values(await s('POST', '/element', { using: 'css selector', value: selector }))[0];
      // A function and its arguments run in the page; its promise's value,
      // or its error, comes back.
      const evaluate = async (fn, ...args) => {
        const script = 'const done = arguments[arguments.length - 1];' +
          `Promise.resolve().then(() => (${fn}).apply(null, Array.from(arguments).slice(0, -1)))` +
          '.then((value) => done({ value: value === undefined ? null : value }), (e) => done({ error: String(e && e.stack || e) }));';
        // A prompt of the page (accepted by the driver) that comes while the
        // script waits ends it with no value: it is run again. The scripts
        // given here only look, or set what they set again.
        for (let attempt = 1; ; ++attempt) {
          const r = await s('POST', '/execute/async', { script, args });
          if (r === null && attempt < 10) continue;
          if (r === null) throw new Error('a script of the test was ended ten times');
          if (r.error) throw new Error(r.error);
          return r.value;
        }
      };
      const ready = async () => {
        for (let i = 0; !(await evaluate(() => !!document.getElementById('cod-start'))); ++i) {
          if (i === 200) throw new Error('the page did not load');
          await new Promise((r) => setTimeout(r, 50));
        }
      };
      // A click, and a look at where it landed: on the element, or it
      // fails, naming what it hit (a page whose layout moved between the
      // driver's look at the element and its click). One that reached no
      // element at all within 10 s is given again, at most twice, with a
      // word in the log: a driver's click lost on its way.
      const clicksSeen = () => evaluate(() => {
        if (!window.testClicks) {
          window.testClicks = [];
          // The user's clicks only, not those the page makes itself.
          document.addEventListener('click', (e) => { if (e.isTrusted) window.testClicks.push(e.target); }, true);
        }
        return window.testClicks.length;
      });
      const click = async (selector) => {
        const before = await clicksSeen();
        for (let attempt = 1; ; ++attempt) {
          await s('POST', `/element/${await element(selector)}/click`, {});
          for (let i = 0; i < 200 && await clicksSeen() === before; ++i) await new Promise((r) => setTimeout(r, 50));
          const missed = await evaluate((sel, from) => window.testClicks.slice(from)
            .filter((t) => !t.closest(sel)).map((t) => t.id || t.tagName), selector, before);
          if (missed.length) throw new Error(`a click on ${selector} landed on ${missed}`);
          if (await clicksSeen() > before) return;
          if (attempt === 3) throw new Error(`${selector}: three clicks, none reached the page`);
          console.log(`WebKit: a click on ${selector} did not reach the page: given again`);
        }
      };
      return {
        downloads,
        // WebKitWebDriver shows nothing of the page's console.
        errors: [],
        async open(url) { await s('POST', '/url', { url }); await ready(); },
        evaluate,
        choose: async (files) => s('POST', `/element/${await element('#cod-file')}/value`, { text: files.join('\n') }),
        click,
        reload: async () => { await s('POST', '/refresh', {}); await ready(); },
        goto: (url) => s('POST', '/url', { url }),
        close: async () => {
          live.delete(sessionId);
          await call('DELETE', `/session/${sessionId}`, undefined, AbortSignal.timeout(30000)).catch(() => {});
        },
      };
    },
    async close() {
      for (const id of live) await call('DELETE', `/session/${id}`, undefined, AbortSignal.timeout(30000)).catch(() => {});
      stopDriver();
      x.stop();
    },
    pid: () => server.pid,
  };
}

export async function launchEngine(name, options) {
  if (name === 'chromium') return launchChromium(options);
  if (name === 'firefox') return launchFirefox(options);
  if (name === 'webkit') return launchWebKit(options);
  throw new Error(`no engine ${name}`);
}
