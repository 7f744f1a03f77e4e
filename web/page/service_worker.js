// codweb's service worker, beside the page when it is served. It serves the
// page's downloads under its scope, each offered by the page first: the
// page waits for the answer, then opens the download's address in a frame.
// Nothing is cached and every other request goes to the network as it would
// without this worker. The page opened from disk has none and saves
// another way. Two kinds of download:
// - a data file the page wrote into the browser's private storage: read
//   from there as the download asks for it, and removed from there as soon
//   as the download has read it to its end or was cancelled;
// - where there is no private storage, a data file streamed as it is
//   deciphered, held whole nowhere: the file worker that writes sends one
//   chunk over the port the page handed on for each the stream asks for,
//   then the end (or an abort, which fails the download).
// In an engine that holds a download served from here whole in memory, the
// page downloads a private-storage file itself and hands it here only to be
// removed: once the page has gone, or once the download has surely read it
// (`keepFor`, from its size).
// The page may be gone before a file's time has come: this worker finishes
// it, under a lock named after the file, so that no page that loads
// meanwhile takes the file for one left behind.
'use strict';

const DOWNLOAD_PATH = 'codweb-download/';
const QUEUED_CHUNKS = 2;        // chunks the stream holds ahead of the download
const FILE_CHUNK = 1 << 20;     // bytes read from private storage at a time
// An offer whose download never came (the page went between its offer and
// its frame): its file goes after this long.
const UNASKED_MS = 60000;
// The longest an event keeps this worker alive: a browser stops a worker
// whose event has run for some minutes (5 in two engines). Beyond it, the
// page's messages keep it alive while the page lives; stopped before a file
// is removed, it lets the file's lock go, and the next load of the page
// removes the file.
const LONGEST_EVENT_MS = 4 * 60000;
const forAtMost = (promise) => Promise.race([promise, new Promise((r) => setTimeout(r, LONGEST_EVENT_MS))]);

const offered = new Map();  // id → { port | entry, name, size, ... }

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

const removeEntry = async (entry) => {
  try { await (await navigator.storage.getDirectory()).removeEntry(entry); } catch (e) { /* gone */ }
};

// A file of private storage offered: held under its lock from now until it
// is removed, which the download's end, its cancel, no download at all, or
// its time (`after` ms) brings about (`release`). The promise is kept once
// the lock is held.
const kept = new Map();  // entry → offer, while held
function holdEntry(offer, after) {
  return new Promise((held) => {
    navigator.locks.request(offer.entry, () => new Promise((done) => {
      let released = false;
      offer.released = new Promise((resolve) => {
        offer.release = async () => {
          if (released) return;
          released = true;
          clearTimeout(offer.timer);
          offered.delete(offer.id);
          kept.delete(offer.entry);
          await removeEntry(offer.entry);
          done();
          resolve();
        };
      });
      offer.timer = setTimeout(() => offer.release(), after);
      kept.set(offer.entry, offer);
      held();
    }));
  });
}

self.addEventListener('message', (event) => {
  const m = event.data;
  if (!m) return;
  // The page has gone: what it left here to be removed later goes now.
  if (m.type === 'gone') {
    for (const entry of m.entries || []) if (kept.has(entry) && kept.get(entry).keepFor) kept.get(entry).release();
    return;
  }
  // The page says it still streams now and then: each message is an event,
  // which keeps this worker from being stopped as idle in a long download.
  if (m.type !== 'offer') return;
  const offer = { id: m.id, port: m.port, entry: m.entry, name: m.name, size: m.size, keepFor: m.keepFor };
  // The page is told when its offer is taken, and when its download asks
  // for the file.
  const answer = () => {
    if (!offer.keepFor) offered.set(m.id, offer);
    m.answer.postMessage({ type: 'offered' });
    if (offer.keepFor) m.answer.close();
    else offer.answer = m.answer;
  };
  if (!offer.entry) return answer();
  const after = offer.keepFor || UNASKED_MS;
  // Kept alive until the file is removed (a download served from here
  // keeps it alive by its own event as well).
  event.waitUntil(holdEntry(offer, after).then(() => {
    answer();
    return forAtMost(offer.released);
  }));
  return undefined;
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

// The chunks the writing file worker sends over `port`, one for each pull.
function chunkStream(port) {
  let asked = null;  // the stream's pull, until its chunk comes
  return new ReadableStream({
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
}

// The file of private storage, a chunk read for each pull; `ended` once
// the download has read the last or cancelled (or a read failed), when the
// file goes. Each chunk is copied out of the buffer the read made into one
// made here: the script engine counts the memory of its own buffers and
// collects them as it goes, while the read's buffers, made by the browser,
// were left to pile up (Chromium: 520 MiB above idle for 4.2 GiB, 760 MiB
// for 8 GiB; copied, 220 MiB for 4.2 GiB).
function fileStream(offer, file, ended) {
  let at = 0;
  const end = () => { offer.release().then(ended); };
  return new ReadableStream({
    async pull(controller) {
      try {
        if (at >= file.size) {
          controller.close();
          end();
          return;
        }
        const read = new Uint8Array(await file.slice(at, at + FILE_CHUNK).arrayBuffer());
        const bytes = new Uint8Array(read.length);
        bytes.set(read);
        at += bytes.length;
        controller.enqueue(bytes);
      } catch (e) {
        controller.error(e);
        end();
      }
    },
    cancel() { end(); },
  }, new CountQueuingStrategy({ highWaterMark: 1 }));
}

async function fileResponse(event, offer) {
  try {
    const root = await navigator.storage.getDirectory();
    const file = await (await root.getFileHandle(offer.entry)).getFile();
    clearTimeout(offer.timer);
    // The worker is kept while the download reads.
    let ended;
    event.waitUntil(forAtMost(new Promise((resolve) => { ended = resolve; })));
    return new Response(fileStream(offer, file, ended), { headers: headers(offer.name, file.size) });
  } catch (e) {
    offer.release();
    return new Response(null, { status: 404 });
  }
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname + DOWNLOAD_PATH)) return;
  const id = url.pathname.slice(scope.pathname.length + DOWNLOAD_PATH.length);
  const offer = offered.get(id);
  if (!offer) return;
  offered.delete(id);
  offer.answer.postMessage({ type: 'asked' });
  offer.answer.close();
  if (offer.entry) event.respondWith(fileResponse(event, offer));
  else event.respondWith(new Response(chunkStream(offer.port), { headers: headers(offer.name, offer.size) }));
});
