// codweb's worker: the core in WebAssembly. It follows the page's messages in
// the order they come: the password, a file's first bytes, then the payload
// chunk by chunk, each sent back deciphered in the same buffer. Where the
// data file goes to the browser's private storage, the worker writes it there
// itself, through a synchronous handle that only workers have: the fastest
// way into that storage.
/* global createCodModule, COD_WASM_BASE64 */
'use strict';

const moduleReady = (() => {
  const options = {};
  if (typeof COD_WASM_BASE64 === 'string') {
    const text = atob(COD_WASM_BASE64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    options.wasmBinary = bytes;
  }
  return createCodModule(options);
})();

function putInBuffer(mod, bytes) {
  const at = mod._cod_buffer(bytes.length);
  new Uint8Array(mod.HEAPU8.buffer, at, bytes.length).set(bytes);
  return at;
}

function textOf(mod) {
  const at = mod._cod_text();
  const size = mod._cod_text_size();
  return new TextDecoder().decode(new Uint8Array(mod.HEAPU8.buffer, at, size).slice());
}

let sink = null;  // { access, at }: the private-storage file being written

self.onmessage = async (event) => {
  const mod = await moduleReady;
  const m = event.data;
  try {
    switch (m.type) {
      case 'password': {
        const bytes = new TextEncoder().encode(m.text);
        putInBuffer(mod, bytes);
        bytes.fill(0);
        self.postMessage({ type: 'password', code: mod._cod_set_password(bytes.length) });
        break;
      }
      case 'open': {
        const start = new Uint8Array(m.start);
        putInBuffer(mod, start);
        const code = mod._cod_open(start.length, m.size);
        self.postMessage({ type: 'opened', code, text: textOf(mod),
                           payloadOffset: mod._cod_payload_offset() });
        break;
      }
      case 'chunk': {
        const chunk = new Uint8Array(m.buffer);
        const at = putInBuffer(mod, chunk);
        mod._cod_decipher(chunk.length);
        chunk.set(new Uint8Array(mod.HEAPU8.buffer, at, chunk.length));
        if (sink) {
          sink.access.write(chunk, { at: sink.at });
          sink.at += chunk.length;
        }
        self.postMessage({ type: 'chunk', id: m.id, buffer: m.buffer }, [m.buffer]);
        break;
      }
      case 'sink-open': {
        const root = await navigator.storage.getDirectory();
        const file = await root.getFileHandle(m.entry, { create: true });
        sink = { access: await file.createSyncAccessHandle(), at: 0 };
        self.postMessage({ type: 'sink' });
        break;
      }
      case 'sink-close':
        if (sink) {
          const { access } = sink;
          sink = null;
          access.flush();
          access.close();
        }
        self.postMessage({ type: 'sink' });
        break;
      case 'close':
        mod._cod_close();
        break;
      case 'forget':
        mod._cod_forget_password();
        break;
    }
  } catch (error) {
    self.postMessage({ type: 'error', id: m.id, text: String(error && error.message || error) });
  }
};
