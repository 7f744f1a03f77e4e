// codweb's page: picks the files, asks the worker (the core in WebAssembly)
// for every rule, hands it each file and the place its data file goes (the
// best route the browser offers), and shows how far it is. Its workers read,
// decipher and write; the page writes only where the save dialog's writer is,
// and reads for a worker only where the browser lets no worker read a file.
'use strict';
(() => {
  // Above this, the download built from parts (the route from file:// where
  // there is no save dialog) asks first: it holds the whole data file in
  // memory.
  const PARTS_WARNING_BYTES = 512 * 1024 * 1024;
  const PRIVATE_PREFIX = 'codweb-';
  // The service worker beside the page that streams downloads (served pages).
  const SERVICE_WORKER = 'codweb-sw.js';
  // How long a download offered to the service worker may take to ask for
  // its file: the service worker's own bound, after which it removes it.
  const ASKED_MS = 60000;

  const texts = {
    ja: {
      title: '暗号ファイルを解読する',
      intro: '暗号ファイル（.cod）をこのブラウザーの中だけで解読します。ファイルはどこにも送られず、何もインストールされません。',
      file: '暗号ファイル', choose: 'ファイルを選択',
      drop: 'ページのどこにでもドロップできます。複数のファイルは同じパスワードで順に解読します。',
      password: 'パスワード', show: '表示', hide: '非表示',
      passwordNote: (l) => `最初の半角スペースより前の部分だけを使用します（${l.min}〜${l.max} バイト。全角文字は 1 文字 2 バイト、半角カナは 1 バイト）。`,
      start: '解読する', cancel: 'キャンセル', lang: 'English', progressLabel: '進行状況',
      chosen: (n) => `${n} 個のファイルを選択`,
      list: '、', gap: '',
      noFile: '暗号ファイルを選んでください。',
      pw1: () => 'パスワードの文字を読み取れませんでした。入力し直してください。',
      pw2: () => 'パスワードに、暗号ファイルの DOS プログラムが扱えない文字（コードページ 932 にない文字）が含まれています。',
      pw3: (l) => `パスワードが短すぎます。半角スペースより前に ${l.min} バイト以上必要です（全角文字は 1 文字 2 バイト、半角カナは 1 バイト）。`,
      pw4: (l) => `パスワードが長すぎます。暗号ファイルの DOS プログラムが受け取れるのは ${l.max} バイトまでです（全角文字は 1 文字 2 バイト）。`,
      dropped: '注意: パスワードは最初の半角スペースより前の部分だけを使用しました（暗号ファイルの DOS プログラムと同じ）。',
      // The core's reason says which it is: no cipher file, or one cut off.
      notCipher: (d) => `${d}。何も保存していません。`,
      nameRefused: (d) => `${d}。パスワードが正しいか確認してください。何も保存していません。`,
      // The browser's reason for a failed read or write is English whatever
      // its language: what usually lies behind it is said instead.
      readError: () => 'ファイルを読み込めませんでした。選んだ後にファイルが変更された可能性があります。ファイルを選び直してください。何も保存していません。',
      writeError: () => '保存できませんでした。保存先に書き込めるか、空き容量が足りているかを確認して、もう一度実行してください。何も残していません。',
      written: (name, bytes) => `${name} を保存しました（${bytes} バイト）。パスワードが間違っていてもファイルは作成されます（暗号ファイルには確認用の値がありません）。内容が正しいか確認してください。`,
      outOfMemory: 'ブラウザーがファイル全体をメモリー上に作成できなかったため、保存できませんでした。何も残していません。保存ダイアログのあるブラウザー（Chrome、Edge）で開くか、ページをウェブサーバーから開いてください。',
      justStarted: 'ブラウザーを起動した直後は、メモリー上に作成できる大きさが制限されています。数秒待ってからもう一度実行してください。',
      cancelled: '中止しました。何も保存していません。',
      partLeft: (name) => `途中まで書き込まれた ${name} がダウンロード先に残っている場合があります。その場合は削除してください。`,
      declined: '保存先が選ばれなかったため、何も保存していません。',
      working: (name) => `${name} を解読中…`,
      progress: (done, total, speed, left) => `${done} / ${total} MB、${speed} MB/s、残り約 ${left} 秒`,
      partsWarning: (mb) => `このブラウザーでは、保存する前にファイル全体をメモリー上に作成します（${mb} MB）。続けますか？`,
      route: { 'save-dialog': '保存方法: 保存ダイアログで選んだ場所に保存', stream: '保存方法: 解読しながらダウンロード', private: '保存方法: ブラウザー内の専用領域に書き出してからダウンロード', parts: `保存方法: メモリー上でファイルを作ってからダウンロード（${PARTS_WARNING_BYTES >> 20} MB を超えるファイルは確認します）` },
    },
    en: {
      title: 'Decipher a cipher file',
      intro: 'Deciphers a cipher file (.cod) inside this browser only. The file goes nowhere and nothing is installed.',
      file: 'Cipher file', choose: 'Choose files',
      drop: 'You can also drop files anywhere on the page. Several files are deciphered one after the other with the same password.',
      password: 'Password', show: 'Show', hide: 'Hide',
      passwordNote: (l) => `Only its first word is used (${l.min} to ${l.max} bytes).`,
      start: 'Decipher', cancel: 'Cancel', lang: '日本語', progressLabel: 'Progress',
      chosen: (n) => `${n} file(s) chosen`,
      list: ', ', gap: ' ',
      noFile: 'Choose a cipher file first.',
      pw1: () => 'The password is not valid UTF-8 text.',
      pw2: () => 'The password holds characters that code page 932 (Shift JIS) cannot hold.',
      pw3: (l) => `The password needs at least ${l.min} bytes before its first blank, as the cipher file's program asks for ("Please set PASSWORD option!!").`,
      pw4: (l) => `The password has more than ${l.max} bytes, more than the cipher file's program can be given.`,
      dropped: 'Note: only the password\'s first word is used, as the cipher file\'s program does.',
      notCipher: (d) => `Not a cipher file, or cut off (${d}). Nothing was saved.`,
      nameRefused: (d) => `The stored file name cannot be used here (${d}). Nothing was saved.`,
      readError: (d) => `The file could not be read (${d}). Nothing was saved.`,
      writeError: (d) => `The file could not be saved (${d}). Nothing was left behind.`,
      written: (name, bytes) => `Saved ${name} (${bytes} bytes). A wrong password still gives a file (the format holds no check value): look at its contents.`,
      outOfMemory: 'The browser could not hold the whole file in memory, so nothing was saved. Open the page in a browser with a save dialog (Chrome, Edge), or from a web server.',
      justStarted: 'A browser that has only just started holds less: wait a few seconds and try again.',
      cancelled: 'Cancelled. Nothing was saved.',
      partLeft: (name) => `The browser may have kept the part of ${name} that it had downloaded: if so, delete it.`,
      declined: 'No place to save was chosen: nothing was saved.',
      working: (name) => `Deciphering ${name}…`,
      progress: (done, total, speed, left) => `${done} / ${total} MB, ${speed} MB/s, about ${left} s left`,
      partsWarning: (mb) => `This browser holds the whole file in memory before saving it (${mb} MB). Go on?`,
      route: { 'save-dialog': 'Saves to: the place chosen in the save dialog', stream: 'Saves through: a download written as it is deciphered', private: 'Saves through: the browser\'s private storage, then a download', parts: `Saves through: a download built in memory (files above ${PARTS_WARNING_BYTES >> 20} MB ask first)` },
    },
  };
  const $ = (id) => document.getElementById(id);
  // The language chosen is kept in the address too (#en): a reload right
  // after the choice may come before the browser has stored it.
  let lang = 'ja';
  try { lang = localStorage.getItem('codweb-lang') === 'en' ? 'en' : 'ja'; } catch (e) { /* no storage */ }
  if (location.hash === '#en') lang = 'en';
  const t = () => texts[lang];
  // The password's limits, as the worker has them from the core.
  let limits = null;

  function applyLanguage() {
    document.documentElement.lang = lang;
    for (const el of document.querySelectorAll('[data-text]')) {
      const v = t()[el.dataset.text];
      if (typeof v === 'string') el.textContent = v;
    }
    $('cod-lang').textContent = t().lang;
    $('cod-lang').lang = lang === 'ja' ? 'en' : 'ja';
    $('cod-show').textContent = $('cod-password').type === 'password' ? t().show : t().hide;
    $('cod-password-note').textContent = limits ? t().passwordNote(limits) : '';
    document.title = 'codweb – ' + t().title;
    showChosen();
    routeOf().then((r) => { $('cod-route').textContent = t().route[r]; });
    for (const li of $('cod-result').children) li.textContent = li.codMessage ? li.codMessage() : li.textContent;
  }

  // The workers, from the page itself (one file) or beside it (hosted): the
  // one that deciphers, and two that read and write files for it, each
  // joined to it by a port of their own. Each may ask the page to read a
  // Blob for it (read_bytes.js).
  function startWorker(sourceId, file) {
    const source = document.getElementById(sourceId);
    let w;
    if (source) {
      const url = URL.createObjectURL(new Blob([source.textContent], { type: 'text/javascript' }));
      w = new Worker(url);
    } else {
      w = new Worker(file);
    }
    w.addEventListener('message', (event) => {
      const m = event.data;
      if (m.type !== 'page-read') return;
      m.blob.arrayBuffer().then((buffer) => w.postMessage({ type: 'page-read', id: m.id, buffer }, [buffer]),
        (e) => w.postMessage({ type: 'page-read', id: m.id, error: String(e && e.message || e) }));
    });
    return w;
  }
  const worker = startWorker('cod-worker-source', 'codweb-worker.js');
  {
    const ports = [];
    for (let i = 0; i < 2; ++i) {
      const channel = new MessageChannel();
      startWorker('cod-file-worker-source', 'codweb-file-worker.js').postMessage({ port: channel.port2 }, [channel.port2]);
      ports.push(channel.port1);
    }
    worker.postMessage({ type: 'file-workers', ports }, ports);
  }
  let waiting = null;    // the reply the page waits for (password, opened, ran)
  let onChunk = null;    // the save dialog's writer, while the worker sends it chunks
  let onProgress = null; // the progress line of the file being deciphered
  worker.onmessage = (event) => {
    const m = event.data;
    if (m.type === 'page-read') return;
    if (m.type === 'limits') {
      limits = { min: m.minPassword, max: m.maxPassword };
      applyLanguage();
    } else if (m.type === 'chunk') {
      onChunk(m.run, m.buffer, m.size);
    } else if (m.type === 'progress') {
      if (onProgress) onProgress(m.done);
    } else if (m.type === 'error') {
      if (waiting) { waiting.reject(new Error(m.text)); waiting = null; }
    } else if (waiting) {
      waiting.resolve(m);
      waiting = null;
    }
  };
  function ask(message, transfer) {
    return new Promise((resolve, reject) => {
      waiting = { resolve, reject };
      worker.postMessage(message, transfer || []);
    });
  }

  // The output routes, best first.
  // A streamed download needs the service worker beside the page: served
  // pages only (a page from disk has none, nor a page served without it).
  // Asked once; null where there is none.
  const streaming = (async () => {
    if (location.protocol !== 'http:' && location.protocol !== 'https:') return null;
    if (!window.isSecureContext || !navigator.serviceWorker) return null;
    try {
      const registration = await navigator.serviceWorker.register(SERVICE_WORKER);
      const active = registration.active || await new Promise((resolve, reject) => {
        const worker = registration.installing || registration.waiting;
        worker.addEventListener('statechange', () => {
          if (worker.state === 'activated') resolve(worker);
          if (worker.state === 'redundant') reject(new Error('redundant'));
        });
      });
      return { registration, active };
    } catch (e) {
      return null;
    }
  })();

  // The browser's private storage, where it has one. Its files carry the
  // name of the page that made them, whose lock the page holds while it
  // lives: a page that loads removes every file whose page is gone (closed,
  // crashed, left before its files were removed). A page from disk writes
  // nothing there: one browser gives every local page one origin, and any
  // other local page could read a data file left there.
  // The page lets its lock go when it is left, also into the browser's
  // cache of pages (the next load then removes its files), and takes it
  // again if it comes back from there.
  const pageName = PRIVATE_PREFIX + Date.now().toString(36) + Math.random().toString(36).slice(2);
  let letLockGo = null;
  const holdLock = () => new Promise((held) => navigator.locks.request(pageName, () => {
    held();
    return new Promise((done) => { letLockGo = done; });
  }));
  window.addEventListener('pagehide', () => { if (letLockGo) letLockGo(); letLockGo = null; });
  window.addEventListener('pageshow', (e) => { if (e.persisted && navigator.locks) holdLock(); });
  const storageRoot = (async () => {
    try {
      if (!navigator.storage || !navigator.storage.getDirectory || !navigator.locks) return null;
      await holdLock();
      return await navigator.storage.getDirectory();
    } catch (e) {
      return null;
    }
  })();
  const ownerOf = (entry) => entry.split('.')[0];
  async function removeLeftovers() {
    const root = await storageRoot;
    if (!root) return;
    try {
      const held = new Set((await navigator.locks.query()).held.map((l) => l.name));
      const gone = [];
      // A file of a page that has gone, unless the service worker still
      // serves it (under the file's own lock).
      for await (const entry of root.keys()) {
        if (entry.startsWith(PRIVATE_PREFIX) && !held.has(ownerOf(entry)) && !held.has(entry)) gone.push(entry);
      }
      for (const entry of gone) {
        try { await root.removeEntry(entry); } catch (e) { /* in use, or gone */ }
      }
    } catch (e) { /* the next load tries again */ }
  }
  // Done before the route is known, so that the page says where it saves
  // only once it has removed what others left.
  const leftoversRemoved = removeLeftovers();
  let entries = 0;
  // Asked once, and the answer shared.
  let privateWorks = null;
  function privateStorage() {
    if (!privateWorks) {
      privateWorks = (async () => {
        await leftoversRemoved;
        if (location.protocol === 'file:') return false;
        const root = await storageRoot;
        if (!root) return false;
        const probe = pageName + '.probe';
        try {
          const w = await (await root.getFileHandle(probe, { create: true })).createWritable();
          await w.close();
          await root.removeEntry(probe);
          return true;
        } catch (e) { return false; }
      })();
    }
    return privateWorks;
  }
  // Private storage before a streamed download: a run that stops (a cancel,
  // a read error) leaves nothing there, while a stream that stops leaves its
  // part in the download folder in two of the engines.
  async function routeOf({ dialog = true } = {}) {
    if (dialog && typeof window.showSaveFilePicker === 'function') return 'save-dialog';
    if (await privateStorage()) return 'private';
    if (await streaming) return 'stream';
    return 'parts';
  }

  function download(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.style.display = 'none';
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  class Declined extends Error {}

  // Where the data file goes: what the worker is told to write into, and
  // what the page does once it has (or when it stopped).
  async function openSink(route, name, size) {
    if (route === 'save-dialog') {
      let handle;
      try {
        handle = await window.showSaveFilePicker({ suggestedName: name });
      } catch (e) {
        if (e && e.name === 'AbortError') throw new Declined();
        // No dialog now (no user gesture left, say): the next route.
        return openSink(await routeOf({ dialog: false }), name, size);
      }
      const w = await handle.createWritable();
      // The worker sends each chunk here. Each goes to the writer at once,
      // which takes them in order: the browser stores one while the next is
      // on its way (one write after the other, each waiting for the last,
      // left the writer idle between them).
      let writes = Promise.resolve();
      onChunk = (run, buffer, size) => {
        const wrote = w.write(new Uint8Array(buffer, 0, size));
        wrote.catch(() => {});
        writes = writes.then(() => wrote)
          .then(() => worker.postMessage({ type: 'written', run, buffer }, [buffer]),
                (e) => { worker.postMessage({ type: 'written', run, failed: String(e && e.message || e) }); throw e; });
        writes.catch(() => {});
      };
      return {
        worker: { kind: 'page' },
        finish: async () => { await writes; await w.close(); },
        // Aborting drops what the browser wrote so far (its swap file); the
        // file the dialog made goes too where the browser lets the page
        // remove it.
        discard: async () => {
          await writes.catch(() => {});
          try { await w.abort(); } catch (e) { /* gone */ }
          try { if (handle.remove) await handle.remove(); } catch (e) { /* the browser keeps it */ }
        },
      };
    }
    if (route === 'stream') {
      const sink = await streamSink(await streaming, name, size);
      if (sink) return sink;
      return openSink('parts', name, size);
    }
    if (route === 'private') {
      const entry = pageName + '.' + ++entries;
      return {
        worker: { kind: 'private', entry },
        finish: (ran) => handOver(entry, ran.file, name),
        discard: () => {},  // the worker removed its file
      };
    }
    if (size > PARTS_WARNING_BYTES && !window.confirm(t().partsWarning(Math.round(size / 1048576)))) {
      throw new Declined();
    }
    return {
      worker: { kind: 'parts' },
      finish: (ran) => { download(ran.blob, name); },
      discard: () => {},
    };
  }
  // A download served by the service worker, offered to it and opened in a
  // frame of its own once it has answered: false where it did not. It
  // serves the chunks that come over `port`, or the file of private storage
  // `entry`, or (`open` false) only keeps that file for a while. `asked`
  // then says when the download has asked for it: a page left before that
  // would take the download with it.
  async function offer({ registration, active }, what, { open = true } = {}) {
    const id = Date.now().toString(36) + Math.random().toString(36).slice(2);
    const answer = new MessageChannel();
    let asked;
    const answered = new Promise((resolve) => {
      asked = new Promise((resolveAsked) => {
        answer.port1.onmessage = (e) => {
          if (e.data.type === 'offered') resolve(true);
          if (e.data.type === 'asked') { resolveAsked(true); answer.port1.close(); }
        };
        setTimeout(() => resolveAsked(false), ASKED_MS);
      });
      setTimeout(() => resolve(false), 10000);
    });
    active.postMessage({ type: 'offer', id, answer: answer.port2, ...what },
                       [answer.port2, ...(what.port ? [what.port] : [])]);
    if (!await answered) {
      answer.port1.close();
      return null;
    }
    if (!open) {
      answer.port1.close();
      return { asked };
    }
    const frame = document.createElement('iframe');
    frame.hidden = true;
    frame.src = new URL('codweb-download/' + id, registration.scope).href;
    document.body.append(frame);
    return { asked };
  }
  // The chunks go from the writing file worker straight to the service
  // worker's stream. null where the service worker does not answer.
  async function streamSink(served, name, size) {
    const chunks = new MessageChannel();
    if (!await offer(served, { name, size, port: chunks.port2 })) return null;
    keepAlive(served);
    return {
      worker: { kind: 'stream', port: chunks.port1 },
      transfer: [chunks.port1],
      finish: () => {},
      discard: () => {},
      // What the download wrote before it failed stays in some browsers.
      // WebKit keeps it under the data file's own name however the stream
      // ends (an error of any kind, a close short of its Content-Length, the
      // frame removed or left): no way of ending the service worker's
      // response makes it remove the part.
      leavesPart: true,
    };
  }

  // A private-storage file handed to its download. The download reads the
  // file for as long as it runs (removed before its end, it fails), and
  // only the service worker that serves it knows when that is: it removes
  // the file then, and holds it under a lock of the file's name until it
  // has, even once this page has gone. Without the service worker (a
  // server that lacks it), the page cannot tell when a download of the
  // file has ended: the file goes on the next run, and the next load of the
  // page removes those of a page that has gone.
  // In an engine that holds a download served by its service worker whole
  // in memory (Gecko: 1.1 GiB above idle for 1 GiB, whatever the response's
  // body), the page downloads the file itself, which stays bounded, and the
  // service worker removes it once the page has gone or once the download
  // has surely read it: such a download opens the file as it starts (a file
  // removed after that still lands whole), and the time allows for one
  // that reads it at 20 MB/s.
  const servedDownloadsHeldWhole = /rv:[\d.]+\) Gecko\//.test(navigator.userAgent);
  const keepFor = (size) => 5000 + size / 20000;
  const handedOver = [];  // removed by the service worker once this page has gone
  async function handOver(entry, file, name) {
    const served = await streaming;
    const serving = served && !servedDownloadsHeldWhole && await offer(served, { entry, name, size: file.size });
    if (serving) {
      keepAlive(served);
      // The file goes where its download did not begin.
      if (!await serving.asked) throw new Error('the download did not begin');
      return undefined;
    }
    download(file, name);
    if (served && servedDownloadsHeldWhole && await offer(served, { entry, keepFor: keepFor(file.size) }, { open: false })) {
      handedOver.push(entry);
      return keepAlive(served);
    }
    kept.push(entry);
    return undefined;
  }
  // A message now and then keeps the service worker from being stopped as
  // idle while it serves a download or keeps a file, for as long as the
  // page shows (an event of its own keeps it a few minutes only).
  let keptAlive = null;
  let servedNow = null;
  function keepAlive(served) {
    servedNow = served;
    if (!keptAlive) keptAlive = setInterval(() => served.active.postMessage({ type: 'streaming' }), 10000);
  }
  window.addEventListener('pagehide', () => {
    if (keptAlive) clearInterval(keptAlive);
    keptAlive = null;
    if (handedOver.length) servedNow.active.postMessage({ type: 'gone', entries: handedOver.splice(0) });
  });
  const kept = [];
  async function dropKept() {
    if (!kept.length) return;
    const root = await storageRoot;
    for (const entry of kept.splice(0)) {
      try { await root.removeEntry(entry); } catch (e) { /* gone */ }
    }
  }

  let chosen = [];
  function showChosen() {
    $('cod-chosen').textContent = chosen.length === 0 ? '' :
      chosen.length === 1 ? chosen[0].name : t().chosen(chosen.length) + ': ' + chosen.map((f) => f.name).join(t().list);
  }
  $('cod-file').addEventListener('change', () => { chosen = Array.from($('cod-file').files); showChosen(); });
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (e.dataTransfer && e.dataTransfer.files.length) {
      chosen = Array.from(e.dataTransfer.files);
      showChosen();
      if (!running && $('cod-password').value) start();
    }
  });
  $('cod-show').addEventListener('click', () => {
    const pw = $('cod-password');
    const shown = pw.type === 'password';
    pw.type = shown ? 'text' : 'password';
    $('cod-show').setAttribute('aria-pressed', String(shown));
    $('cod-show').textContent = shown ? t().hide : t().show;
  });
  $('cod-lang').addEventListener('click', () => {
    lang = lang === 'ja' ? 'en' : 'ja';
    try { localStorage.setItem('codweb-lang', lang); } catch (e) { /* no storage */ }
    try {
      history.replaceState(history.state, '', lang === 'en' ? '#en' : location.pathname + location.search);
    } catch (e) { /* an address the page cannot change */ }
    applyLanguage();
  });

  let running = false;
  let cancelAsked = false;
  $('cod-cancel').addEventListener('click', () => {
    cancelAsked = true;
    worker.postMessage({ type: 'cancel' });
  });
  $('cod-form').addEventListener('submit', (e) => { e.preventDefault(); if (!running) start(); });

  function resultLine(file) {
    const li = document.createElement('li');
    li.className = 'cod-result-line';
    li.dataset.file = file.name;
    $('cod-result').append(li);
    return li;
  }
  function finishLine(li, status, message, extra) {
    li.codMessage = message;
    li.textContent = message();
    if (extra) Object.assign(li.dataset, extra);
    li.dataset.status = status;
  }
  const mb = (n) => (n / 1048576).toFixed(1);

  async function start() {
    // The results shown are the last run's only.
    $('cod-result').replaceChildren();
    const files = chosen.slice();
    const lines = files.map(resultLine);
    if (!files.length) {
      const li = document.createElement('li');
      $('cod-result').append(li);
      finishLine(li, 'refused', () => t().noFile);
      return;
    }
    running = true;
    cancelAsked = false;
    // A disabled button loses the focus: a keyboard user who started the
    // run finds it on Cancel, and back on the start button afterwards.
    const startHadFocus = document.activeElement === $('cod-start');
    $('cod-start').disabled = true;
    $('cod-cancel').disabled = false;
    if (startHadFocus) $('cod-cancel').focus();
    let passwordRefused = false;
    try {
      await dropKept();
      const pw = $('cod-password').value;
      const { code } = await ask({ type: 'password', text: pw });
      const refusal = code & 0xff;
      if (refusal) {
        for (const li of lines) finishLine(li, 'refused', () => t()['pw' + refusal](limits), { refusal: String(refusal) });
        passwordRefused = true;
        return;
      }
      const dropped = (code & 0x100) !== 0;
      for (let i = 0; i < files.length; ++i) {
        await decodeOne(files[i], lines[i], dropped);
      }
    } finally {
      worker.postMessage({ type: 'forget' });
      running = false;
      const cancelHadFocus = document.activeElement === $('cod-cancel');
      $('cod-start').disabled = false;
      $('cod-cancel').disabled = true;
      // After a refused password, the box to mend it.
      if (passwordRefused) $('cod-password').focus();
      else if (cancelHadFocus) $('cod-start').focus();
    }
  }

  async function decodeOne(file, li, dropped) {
    const note = dropped ? () => t().gap + t().dropped : () => '';
    li.textContent = t().working(file.name);
    // The bar is this file's: empty until its first bytes are written, not
    // full from the file before.
    $('cod-progress').value = 0;
    $('cod-progress-text').textContent = '';
    if (cancelAsked) return finishLine(li, 'cancelled', () => t().cancelled);
    const opened = await ask({ type: 'open', file });
    if (opened.readError) return finishLine(li, 'refused', () => t().readError(opened.readError));
    // The core's reason, in the language the page shows.
    if (opened.code === 1) return finishLine(li, 'refused', () => t().notCipher(opened.text[lang]), { refusal: 'not-cipher-file' });
    if (opened.code === 2) return finishLine(li, 'refused', () => t().nameRefused(opened.text[lang]), { refusal: 'name' });
    const name = opened.text.en;
    const total = file.size - opened.payloadOffset;
    li.dataset.name = name;
    let sink;
    try {
      sink = await openSink(await routeOf(), name, total);
    } catch (e) {
      worker.postMessage({ type: 'close' });
      if (e instanceof Declined) return finishLine(li, 'cancelled', () => t().declined);
      return finishLine(li, 'refused', () => t().writeError(e.message));
    }
    const progress = $('cod-progress');
    const began = performance.now();
    let done = 0;
    const showProgress = () => {
      progress.value = total ? done / total : 1;
      const seconds = (performance.now() - began) / 1000;
      const speed = seconds > 0 ? done / seconds : 0;
      $('cod-progress-text').textContent = name + ': ' + t().progress(mb(done), mb(total),
        mb(speed), speed > 0 ? Math.ceil((total - done) / speed) : '–');
    };
    // The file's line, in the list that screen readers follow, says how far
    // it is now and then: often enough to follow a long run, seldom enough
    // not to talk over everything else.
    let said = began;
    onProgress = (n) => {
      done = n;
      showProgress();
      if (performance.now() - said >= 10000) {
        said = performance.now();
        li.textContent = t().working(file.name) + ' ' + Math.floor(100 * done / total) + ' %';
      }
    };
    // A cancel asked while the file was opened may have reached the worker
    // before the open did, which starts afresh: it is said again.
    if (cancelAsked) worker.postMessage({ type: 'cancel' });
    let ran;
    try {
      ran = await ask({ type: 'run', sink: sink.worker }, sink.transfer);
      if (ran.outcome === 'written') {
        await sink.finish(ran);
        onChunk = null;
        done = ran.bytes;
        showProgress();
        return finishLine(li, 'written', () => t().written(name, ran.bytes) + note(), { bytes: String(ran.bytes) });
      }
    } catch (e) {
      ran = { outcome: 'write', text: e && e.message };
    } finally {
      onProgress = null;
    }
    await sink.discard();
    const part = sink.leavesPart ? () => t().gap + t().partLeft(name) : () => '';
    const partMark = sink.leavesPart ? { partLeft: name } : {};
    if (ran.outcome === 'cancelled') return finishLine(li, 'cancelled', () => t().cancelled + part(), partMark);
    if (ran.outcome === 'read') return finishLine(li, 'refused', () => t().readError(ran.text) + part(), partMark);
    if (ran.outcome === 'memory') return finishLine(li, 'refused', () => t().outOfMemory + t().gap + t().justStarted, { refusal: 'memory' });
    return finishLine(li, 'refused', () => t().writeError(ran.text) + part(), partMark);
  }

  applyLanguage();
})();
