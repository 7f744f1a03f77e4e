// codweb's file worker: the reads of the cipher file or the writes of the
// data file, on a thread of their own. A read's bytes are copied into its
// buffer on the thread that asked for it, and a synchronous write holds up
// the thread that makes it: done by the worker that deciphers, either would
// wait while it deciphers. The page starts two of these, one that reads and
// one that writes, each joined to the deciphering worker by a port of its
// own: it asks one for a file's payload and gets it chunk by chunk, at most
// READS_IN_FLIGHT ahead of what it has taken, and hands the deciphered chunks
// to the other, to write into the browser's private storage, into Blob
// parts for a download, or into the stream of a download that the service
// worker beside the page serves. Every message names its run, so that what
// is left of a stopped run is dropped.
//
// Buffers go round, the reads' as the deciphered chunks': the deciphering
// worker sends each chunk's buffer back once it has copied the bytes out,
// and the writer each deciphered chunk's once it has written it; the reads
// fill them again (a streamed download takes each deciphered chunk's buffer
// with it). A new buffer for each chunk would be freed only when the
// garbage collector comes round to it, which lags further behind the longer
// the run: the renderer's memory would grow with the file.
/* global readBytes, readsThroughPage, pageReadAnswered */
'use strict';

const CHUNK = 8 << 20;      // bytes per read
const READS_IN_FLIGHT = 4;  // chunks read and not yet taken: also the reads' buffers

let port = null;
let reading = null;  // { run, file, next, out: chunks read or on their way and not taken, delivered }
let sink = null;     // { run, write, finish, discard, broken }
// The reads' buffers that are back, CHUNK bytes each; at most READS_IN_FLIGHT
// are ever made while the file's stream is a byte stream.
const spare = [];
let byteStreams = true;  // false once a file's stream is not: reads make their own buffers then
// The streams being read, each with its Blob and reader. A stream whose read
// waits for the file is otherwise reachable only from that read's own
// promise, and the garbage collector may take it: its read then never ends
// and the run stalls for good (in Chromium about 3 GiB into a run, or at
// once with a collection forced every 20 ms).
const streamsRead = new Set();

function readFailed(r, e) {
  if (reading !== r) return;
  reading = null;
  port.postMessage({ type: 'read-failed', run: r.run, text: String(e && e.message || e) });
}
function send(r, buffer, size, last) {
  port.postMessage({ type: 'chunk', run: r.run, buffer, size, last }, [buffer]);
}
function keep(buffer) {
  if (buffer && buffer.byteLength === CHUNK && spare.length < READS_IN_FLIGHT) spare.push(buffer);
}

// The bytes of `blob` (at most CHUNK) read into a buffer that came back,
// through a stream of its own: { buffer, size }. Each chunk's stream opens
// the file anew, so that one changed on disk after the run began fails the
// read that comes next, and no stream lives for long. null where the
// file's stream is not a byte stream.
async function readIntoSpare(blob) {
  let reader;
  let stream;
  try {
    stream = blob.stream();
    reader = stream.getReader({ mode: 'byob' });
  } catch (e) {
    return null;
  }
  const held = { blob, stream, reader };
  streamsRead.add(held);
  let buffer = spare.pop() || new ArrayBuffer(CHUNK);
  let size = 0;
  try {
    while (size < blob.size) {
      // A read hands the buffer back as a new object.
      const { done, value } = await reader.read(new Uint8Array(buffer, size, blob.size - size));
      if (value) buffer = value.buffer;
      if (done) break;
      size += value.byteLength;
    }
  } catch (e) {
    keep(buffer);
    throw e;
  } finally {
    streamsRead.delete(held);
    reader.cancel().catch(() => {});
  }
  if (size !== blob.size) {
    keep(buffer);
    throw new Error(`${size} of ${blob.size} bytes read`);
  }
  return { buffer, size };
}
// A read that fails through the byte stream is tried once more by
// readBytes(), which finds out whether the page must read for this worker,
// and gives the error where it fails there too.
async function readChunk(blob) {
  if (byteStreams && !readsThroughPage) {
    let read;
    try {
      read = await readIntoSpare(blob);
    } catch (e) {
      read = undefined;
    }
    if (read) return read;
    if (read === null) byteStreams = false;
  }
  const buffer = await readBytes(blob);
  return { buffer, size: buffer.byteLength };
}

// Several reads run at once, each of a chunk of its own, while fewer than
// READS_IN_FLIGHT chunks are read or on their way and not yet taken; each is
// sent when it and every one before it are read. Each read checks again
// that the file is as it was when chosen, so that one changed on disk during
// the run fails it, as coddecode's rule has it. (A stream of the whole file
// checks only when it starts.)
function readAhead(r) {
  while (r.out < READS_IN_FLIGHT && r.next < r.file.size) {
    const end = Math.min(r.next + CHUNK, r.file.size);
    const read = readChunk(r.file.slice(r.next, end));
    read.catch(() => {});
    const last = end >= r.file.size;
    r.next = end;
    ++r.out;
    r.delivered = r.delivered.then(async () => {
      let chunk;
      try {
        chunk = await read;
      } catch (e) {
        return readFailed(r, e);
      }
      if (reading === r) send(r, chunk.buffer, chunk.size, last);
      else keep(chunk.buffer);
      return undefined;
    });
  }
}

function startReading(run, file, from) {
  const r = { run, file, next: from, out: 0, delivered: Promise.resolve() };
  reading = r;
  if (from >= file.size) send(r, new ArrayBuffer(0), 0, true);
  else readAhead(r);
}

async function privateSink(entry) {
  const root = await navigator.storage.getDirectory();
  const handle = await root.getFileHandle(entry, { create: true });
  const access = await handle.createSyncAccessHandle();
  let at = 0;
  let open = true;
  const close = () => { if (open) { open = false; access.close(); } };
  return {
    write(bytes) {
      // A full quota throws; a short write is a failure too.
      const wrote = access.write(bytes, { at });
      if (wrote !== bytes.length) throw new Error(`${wrote} of ${bytes.length} bytes written`);
      at += bytes.length;
    },
    // No flush: the file is a step on the way to the download, which reads
    // it from the system's cache; waiting for the disk would only add time.
    async finish() {
      close();
      return { file: await handle.getFile() };
    },
    async discard() {
      try { close(); } catch (e) { /* closed */ }
      try { await root.removeEntry(entry); } catch (e) { /* gone */ }
    },
  };
}

// Each chunk becomes a Blob at once, so that its bytes go to the browser's
// blob store instead of staying in this process. A store that is full breaks
// the Blob, and reading it then fails: each part is read back one byte
// before the next is made, which finds that out at the chunk where it
// happens and keeps this worker from running ahead of the store.
class StoreFull extends Error {}
function partsSink() {
  let parts = [];
  let check = Promise.resolve();
  const readable = (blob) => readBytes(blob.slice(0, 1)).catch((e) => { throw new StoreFull(e.message); });
  return {
    async write(bytes) {
      await check;
      const part = new Blob([bytes]);
      parts.push(part);
      // Taken by the next write or by finish(); until then a failure here is
      // no error of its own (it would be reported as one unhandled, when the
      // next write comes after it, as on a busy machine).
      check = readable(part);
      check.catch(() => {});
    },
    async finish() {
      await check;
      const blob = new Blob(parts, { type: 'application/octet-stream' });
      parts = [];
      if (blob.size) await readable(blob.slice(blob.size - 1));
      return { blob };
    },
    async discard() {
      parts = [];
    },
  };
}

// The download streamed through the service worker beside the page: one
// chunk sent for each the stream asks for, so that at most a few are on
// their way. Each chunk's buffer goes with it, to the browser's download:
// the deciphering worker makes a new one in its place.
function streamSink(toDownload) {
  let asked = 0;
  let gone = null;  // the download cancelled in the browser
  let wake = null;
  toDownload.onmessage = (e) => {
    if (e.data.type === 'pull') ++asked;
    if (e.data.type === 'cancelled') gone = new Error('the download was cancelled');
    if (wake) { wake(); wake = null; }
  };
  return {
    takesBuffers: true,
    // A stop that comes while a write waits for the stream to ask.
    interrupt() {
      gone = gone || new Error('the run stopped');
      if (wake) { wake(); wake = null; }
    },
    async write(bytes) {
      while (!asked && !gone) await new Promise((resolve) => { wake = resolve; });
      if (gone) throw gone;
      --asked;
      const { buffer } = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes : bytes.slice();
      toDownload.postMessage({ type: 'chunk', buffer }, [buffer]);
    },
    async finish() {
      toDownload.postMessage({ type: 'end' });
      toDownload.close();
      return {};
    },
    async discard() {
      toDownload.postMessage({ type: 'abort' });
      toDownload.close();
    },
  };
}

// The sink's calls one after the other, in the order the messages came.
let sinkTurn = Promise.resolve();
function inTurn(step) {
  sinkTurn = sinkTurn.then(step);
  return sinkTurn;
}
function failed(run, e) {
  const outcome = e instanceof StoreFull ? 'memory' : 'write';
  port.postMessage({ type: 'write-failed', run, outcome, text: String(e && e.message || e) });
}

function onPortMessage(event) {
  const m = event.data;
  switch (m.type) {
    case 'read':
      startReading(m.run, m.file, m.from);
      break;
    // A chunk taken, and its buffer back.
    case 'more':
      keep(m.buffer);
      if (reading && reading.run === m.run) {
        --reading.out;
        readAhead(reading);
      }
      break;
    case 'stop-reading':
      if (reading && reading.run === m.run) reading = null;
      break;
    case 'sink-open':
      inTurn(async () => {
        try {
          const made = m.kind === 'private' ? await privateSink(m.entry) :
            m.kind === 'stream' ? streamSink(m.port) : partsSink();
          sink = { run: m.run, ...made, broken: false };
          port.postMessage({ type: 'sink-opened', run: m.run });
        } catch (e) {
          failed(m.run, e);
        }
      });
      break;
    case 'write':
      inTurn(async () => {
        if (!sink || sink.run !== m.run || sink.broken) return;
        try {
          await sink.write(new Uint8Array(m.buffer, 0, m.size));
          if (sink.takesBuffers) port.postMessage({ type: 'wrote', run: m.run });
          else port.postMessage({ type: 'wrote', run: m.run, buffer: m.buffer }, [m.buffer]);
        } catch (e) {
          sink.broken = true;
          failed(m.run, e);
        }
      });
      break;
    case 'finish':
      inTurn(async () => {
        if (!sink || sink.run !== m.run) return;
        const s = sink;
        sink = null;
        try {
          const saved = await s.finish();
          port.postMessage({ type: 'finished', run: m.run, ...saved });
        } catch (e) {
          await s.discard();
          failed(m.run, e);
        }
      });
      break;
    case 'discard':
      if (sink && sink.run === m.run && sink.interrupt) sink.interrupt();
      inTurn(async () => {
        if (sink && sink.run === m.run) {
          const s = sink;
          sink = null;
          await s.discard();
        }
        port.postMessage({ type: 'discarded', run: m.run });
      });
      break;
  }
}

self.onmessage = (event) => {
  if (pageReadAnswered(event.data)) return;
  port = event.data.port;
  port.onmessage = onPortMessage;
};
