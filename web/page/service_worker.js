// codweb's service worker, beside the page when it is served: a browser
// without private storage gets the data file as a streamed download,
// written into the download folder as it is deciphered and held whole
// nowhere. The page offers each download with a port, waits for the
// answer, then opens the download's address under this worker's scope; the
// file worker that writes sends one chunk over the port for each the stream
// asks for, then the end (or an abort, which fails the download). Nothing is cached and every other request goes to the network
// as it would without this worker. The page opened from disk has none and
// saves another way.
'use strict';

const DOWNLOAD_PATH = 'codweb-download/';
const QUEUED_CHUNKS = 2;  // chunks the stream holds ahead of the download

const offered = new Map();  // id → { port, name, size }

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('message', (event) => {
  const m = event.data;
  // The page says it still streams now and then: each message is an event,
  // which keeps this worker from being stopped as idle in a long download.
  if (!m || m.type !== 'offer') return;
  offered.set(m.id, { port: m.port, name: m.name, size: m.size });
  m.answer.postMessage({ type: 'offered' });
  m.answer.close();
});

// The name for Content-Disposition: UTF-8 for every browser of today, and a
// plain fallback for any that reads only the old form.
function disposition(name) {
  const plain = name.replace(/[^\x20-\x7e]|["\\]/g, '_');
  const encoded = encodeURIComponent(name).replace(/['()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
  return `attachment; filename="${plain}"; filename*=UTF-8''${encoded}`;
}

const headers = (name, size) => ({
  'Content-Type': 'application/octet-stream',
  'Content-Length': String(size),
  'Content-Disposition': disposition(name),
  'X-Content-Type-Options': 'nosniff',
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname + DOWNLOAD_PATH)) return;
  const id = url.pathname.slice(scope.pathname.length + DOWNLOAD_PATH.length);
  const offer = offered.get(id);
  if (!offer) return;
  offered.delete(id);
  const { port } = offer;
  let asked = null;  // the stream's pull, until its chunk comes
  const body = new ReadableStream({
    start(controller) {
      port.onmessage = (e) => {
        const m = e.data;
        if (m.type === 'chunk') controller.enqueue(new Uint8Array(m.buffer));
        else if (m.type === 'end') controller.close();
        else if (m.type === 'abort') controller.error(new Error('the run stopped'));
        if (m.type !== 'chunk') port.close();
        if (asked) { asked(); asked = null; }
      };
    },
    pull() {
      port.postMessage({ type: 'pull' });
      return new Promise((resolve) => { asked = resolve; });
    },
    // The download cancelled in the browser: the run stops.
    cancel() {
      port.postMessage({ type: 'cancelled' });
      port.close();
    },
  }, new CountQueuingStrategy({ highWaterMark: QUEUED_CHUNKS }));
  event.respondWith(new Response(body, { headers: headers(offer.name, offer.size) }));
});
