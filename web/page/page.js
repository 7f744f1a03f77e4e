// codweb's page: picks the files, asks the worker (the core in WebAssembly)
// for every rule, hands it each file and the place its data file goes (the
// best route the browser offers), and shows how far it is. Its workers read,
// decipher and write; the page writes only where the save dialog's writer is.
'use strict';
(() => {
  // Above this, the download built from parts (the only route from file://)
  // asks first: it holds the whole data file in memory.
  const PARTS_WARNING_BYTES = 512 * 1024 * 1024;
  const PRIVATE_PREFIX = 'codweb-';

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
      cancelled: '中止しました。何も保存していません。',
      declined: '保存先が選ばれなかったため、何も保存していません。',
      working: (name) => `${name} を解読中…`,
      progress: (done, total, speed, left) => `${done} / ${total} MB、${speed} MB/s、残り約 ${left} 秒`,
      partsWarning: (mb) => `このブラウザーでは、保存する前にファイル全体をメモリー上に作成します（${mb} MB）。続けますか？`,
      route: { 'save-dialog': '保存方法: 保存ダイアログで選んだ場所に保存', private: '保存方法: ブラウザー内の専用領域に書き出してからダウンロード', parts: `保存方法: メモリー上でファイルを作ってからダウンロード（${PARTS_WARNING_BYTES >> 20} MB を超えるファイルは確認します）` },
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
      cancelled: 'Cancelled. Nothing was saved.',
      declined: 'No place to save was chosen: nothing was saved.',
      working: (name) => `Deciphering ${name}…`,
      progress: (done, total, speed, left) => `${done} / ${total} MB, ${speed} MB/s, about ${left} s left`,
      partsWarning: (mb) => `This browser holds the whole file in memory before saving it (${mb} MB). Go on?`,
      route: { 'save-dialog': 'Saves to: the place chosen in the save dialog', private: 'Saves through: the browser\'s private storage, then a download', parts: `Saves through: a download built in memory (files above ${PARTS_WARNING_BYTES >> 20} MB ask first)` },
    },
  };
  const $ = (id) => document.getElementById(id);
  let lang = 'ja';
  try { lang = localStorage.getItem('codweb-lang') === 'en' ? 'en' : 'ja'; } catch (e) { /* no storage */ }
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
  // joined to it by a port of their own.
  function startWorker(sourceId, file) {
    const source = document.getElementById(sourceId);
    if (source) {
      const url = URL.createObjectURL(new Blob([source.textContent], { type: 'text/javascript' }));
      return new Worker(url);
    }
    return new Worker(file);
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
  function ask(message) {
    return new Promise((resolve, reject) => {
      waiting = { resolve, reject };
      worker.postMessage(message);
    });
  }

  // The output routes, best first.
  // Asked once, and the answer shared: two probes at once would trip over
  // each other's file.
  let privateWorks = null;
  function privateStorage() {
    if (!privateWorks) {
      privateWorks = (async () => {
        try {
          const root = await navigator.storage.getDirectory();
          const probe = await root.getFileHandle(PRIVATE_PREFIX + 'probe', { create: true });
          const w = await probe.createWritable();
          await w.close();
          await root.removeEntry(PRIVATE_PREFIX + 'probe');
          return true;
        } catch (e) { return false; }
      })();
    }
    return privateWorks;
  }
  async function routeOf() {
    if (typeof window.showSaveFilePicker === 'function') return 'save-dialog';
    if (navigator.storage && navigator.storage.getDirectory && await privateStorage()) return 'private';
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
        return openSink((await privateStorage()) ? 'private' : 'parts', name, size);
      }
      const w = await handle.createWritable();
      // The worker sends each chunk here; the writer takes them in order.
      let writes = Promise.resolve();
      onChunk = (run, buffer, size) => {
        writes = writes.then(() => w.write(new Uint8Array(buffer, 0, size)))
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
    if (route === 'private') {
      const entry = PRIVATE_PREFIX + Date.now() + '-' + Math.random().toString(36).slice(2);
      return {
        worker: { kind: 'private', entry },
        finish: (ran) => { download(ran.file, name); kept.push(entry); },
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
  // Private-storage files handed to a download: removed on the next run,
  // once the download has read them, and when the page goes.
  const kept = [];
  async function dropKept() {
    if (!kept.length) return;
    const root = await navigator.storage.getDirectory();
    for (const entry of kept.splice(0)) {
      try { await root.removeEntry(entry); } catch (e) { /* gone */ }
    }
  }
  window.addEventListener('pagehide', () => { dropKept(); });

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
      ran = await ask({ type: 'run', sink: sink.worker });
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
    if (ran.outcome === 'cancelled') return finishLine(li, 'cancelled', () => t().cancelled);
    if (ran.outcome === 'read') return finishLine(li, 'refused', () => t().readError(ran.text));
    if (ran.outcome === 'memory') return finishLine(li, 'refused', () => t().outOfMemory, { refusal: 'memory' });
    return finishLine(li, 'refused', () => t().writeError(ran.text));
  }

  applyLanguage();
})();
