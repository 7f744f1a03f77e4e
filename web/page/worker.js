// codweb's worker: the core in WebAssembly, and the loop that feeds it. The
// page hands it the password, then each File to open and the place its data
// file goes. Two file workers beside it (file_worker.js, each reached over a
// port that the page hands over) do the rest: one reads the payload and
// sends it chunk by chunk; this worker copies each chunk into the module's
// memory, deciphers it in place and hands it on, to the other file worker,
// which writes it into the browser's private storage, into Blob parts for a
// download or into a streamed download, or to the page, where the save
// dialog's writer is. Reading,
// deciphering and writing thus run on threads of their own, and the page
// sees only how far it is.
/* global createCodModule, COD_WASM_BASE64, readBytes, pageReadAnswered */
'use strict';

const CHUNKS_HANDED_ON = 2;  // deciphered chunks handed on and not yet written

// The decoder that the module made for this worker: every call into the
// module is handed it.
let decoder = 0;
const moduleReady = (() => {
  const options = {};
  if (typeof COD_WASM_BASE64 === 'string') {
    const text = atob(COD_WASM_BASE64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    options.wasmBinary = bytes;
  }
  return createCodModule(options);
})().then((mod) => {
  decoder = mod._cod_create();
  // The password's limits are the core's: the page tells them.
  self.postMessage({ type: 'limits', minPassword: mod._cod_min_password_bytes(), maxPassword: mod._cod_max_password_bytes() });
  return mod;
});

// The module's buffer of at least `size` bytes, as a view (taken after the
// call: the memory may have grown).
function bufferView(mod, size) {
  const at = mod._cod_buffer(decoder, size);
  return new Uint8Array(mod.HEAPU8.buffer, at, size);
}

// The name or the refusal of the last open, in `language` (0 English, 1
// Japanese).
function textOf(mod, language) {
  const at = mod._cod_text(decoder, language);
  const size = mod._cod_text_size(decoder, language);
  return new TextDecoder().decode(new Uint8Array(mod.HEAPU8.buffer, at, size).slice());
}

// Why a run ended early: 'cancelled', 'read', 'write' or 'memory'.
class Stop extends Error {
  constructor(outcome, text) {
    super(text || outcome);
    this.outcome = outcome;
  }
}

let reader = null;      // the ports to the file workers
let writer = null;
let opened = null;      // { file, payloadOffset }: the file the last open accepted
let cancelAsked = false;
let runs = 0;
// The run under way: the messages for it that it has not yet taken, and how
// to wake it when one comes.
let current = null;     // { run, events, wake }

function deliver(event) {
  if (!current) return;
  current.events.push(event);
  if (current.wake) {
    const wake = current.wake;
    current.wake = null;
    wake();
  }
}
async function take(c) {
  while (!c.events.length) await new Promise((resolve) => { c.wake = resolve; });
  return c.events.shift();
}
// The next message, or the stop it brings.
async function nextEvent(c) {
  const e = await take(c);
  if (e.type === 'cancel') throw new Stop('cancelled');
  if (e.type === 'read-failed') throw new Stop('read', e.text);
  if (e.type === 'write-failed') throw new Stop(e.outcome, e.text);
  return e;
}

// Deciphers the opened file's payload into the sink the page chose, in file
// order: private storage or Blob parts through the writing file worker, or chunks
// posted to the page.
async function run(mod, sinkSpec) {
  const c = { run: ++runs, events: [], wake: null };
  current = c;
  const toFiles = sinkSpec.kind !== 'page';
  const takesBuffers = sinkSpec.kind === 'stream';
  const toReader = (m, transfer) => reader.postMessage({ ...m, run: c.run }, transfer || []);
  const toWriter = (m, transfer) => writer.postMessage({ ...m, run: c.run }, transfer || []);
  // The deciphered chunks' buffers, back from being written.
  const spare = [];
  let handedOn = 0;  // and not yet written
  const written = (e) => {
    --handedOn;
    if (e.buffer) spare.push(e.buffer);
  };
  let done = 0;
  try {
    if (cancelAsked) throw new Stop('cancelled');
    if (toFiles) {
      const port = sinkSpec.port;
      toWriter({ type: 'sink-open', kind: sinkSpec.kind, entry: sinkSpec.entry, port }, port ? [port] : []);
      while ((await nextEvent(c)).type !== 'sink-opened');
    }
    toReader({ type: 'read', file: opened.file, from: opened.payloadOffset });
    const waiting = [];  // chunks read and not yet deciphered
    for (let last = false; !last;) {
      while (!waiting.length || handedOn >= CHUNKS_HANDED_ON) {
        const e = await nextEvent(c);
        if (e.type === 'chunk') waiting.push(e);
        else if (e.type === 'wrote') written(e);
      }
      const { buffer, size, last: isLast } = waiting.shift();
      last = isLast;
      const view = bufferView(mod, size);
      view.set(new Uint8Array(buffer, 0, size));
      // A streamed download takes each chunk's buffer with it: the one just
      // read carries its deciphered bytes, so that the run makes one buffer
      // a chunk (the read's, where the reads cannot fill buffers that come
      // back), not two that wait for the garbage collector.
      if (!takesBuffers || !size) toReader({ type: 'more', buffer }, [buffer]);
      else toReader({ type: 'more' });
      if (!size) continue;
      mod._cod_decipher(decoder, size);
      let out = takesBuffers ? buffer : spare.pop();
      if (!out || out.byteLength < size) out = new ArrayBuffer(size);
      new Uint8Array(out, 0, size).set(view);
      if (toFiles) toWriter({ type: 'write', buffer: out, size }, [out]);
      else self.postMessage({ type: 'chunk', run: c.run, buffer: out, size }, [out]);
      ++handedOn;
      done += size;
      self.postMessage({ type: 'progress', done });
    }
    while (handedOn > 0) {
      const e = await nextEvent(c);
      if (e.type === 'wrote') written(e);
    }
    let saved = {};
    if (toFiles) {
      toWriter({ type: 'finish' });
      while ((saved = await nextEvent(c)).type !== 'finished');
    }
    self.postMessage({ type: 'ran', outcome: 'written', bytes: done, file: saved.file, blob: saved.blob });
  } catch (e) {
    if (!(e instanceof Stop)) throw e;
    toReader({ type: 'stop-reading' });
    if (toFiles) {
      toWriter({ type: 'discard' });
      while ((await take(c)).type !== 'discarded');
    }
    self.postMessage({ type: 'ran', outcome: e.outcome, text: e.message });
  } finally {
    current = null;
    opened = null;
    mod._cod_close(decoder);
  }
}

self.onmessage = async (event) => {
  const m = event.data;
  if (pageReadAnswered(m)) return undefined;
  // These reach a run that waits.
  if (m.type === 'written') {
    if (!current || m.run !== current.run) return undefined;
    return deliver(m.failed ? { type: 'write-failed', outcome: 'write', text: m.failed } : { type: 'wrote', buffer: m.buffer });
  }
  if (m.type === 'cancel') {
    cancelAsked = true;
    return deliver({ type: 'cancel' });
  }
  if (m.type === 'file-workers') {
    [reader, writer] = m.ports;
    for (const port of m.ports) port.onmessage = (e) => { if (current && e.data.run === current.run) deliver(e.data); };
    return;
  }
  const mod = await moduleReady;
  try {
    switch (m.type) {
      case 'password': {
        const bytes = new TextEncoder().encode(m.text);
        bufferView(mod, bytes.length).set(bytes);
        bytes.fill(0);
        self.postMessage({ type: 'password', code: mod._cod_set_password(decoder, bytes.length) });
        break;
      }
      case 'open': {
        cancelAsked = false;
        opened = null;
        let start;
        try {
          start = new Uint8Array(await readBytes(m.file.slice(0, Math.min(m.file.size, mod._cod_layout_window()))));
        } catch (e) {
          self.postMessage({ type: 'opened', readError: String(e.message || e) });
          break;
        }
        bufferView(mod, start.length).set(start);
        const code = mod._cod_open(decoder, start.length, m.file.size);
        const payloadOffset = mod._cod_payload_offset(decoder);
        if (code === 0) opened = { file: m.file, payloadOffset };
        // A refusal in each of the page's languages: the page may switch.
        self.postMessage({ type: 'opened', code, text: { en: textOf(mod, 0), ja: textOf(mod, 1) }, payloadOffset });
        break;
      }
      case 'run':
        await run(mod, m.sink);
        break;
      case 'close':
        opened = null;
        mod._cod_close(decoder);
        break;
      case 'forget':
        mod._cod_forget_password(decoder);
        break;
    }
  } catch (error) {
    self.postMessage({ type: 'error', text: String(error && error.message || error) });
  }
};
