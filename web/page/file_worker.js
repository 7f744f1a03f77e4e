// codweb's file worker: the reads of the cipher file or the writes of the
// data file, on a thread of their own. A read's bytes are copied into its
// buffer on the thread that asked for it, and a synchronous write holds up
// the thread that makes it: done by the worker that deciphers, either would
// wait while it deciphers. The page starts two of these, one that reads and
// one that writes, each joined to the deciphering worker by a port of its
// own: it asks one for a file's payload and gets it chunk by chunk, at most
// READS_IN_FLIGHT ahead of what it has taken, and hands the deciphered chunks
// to the other, to write into the browser's private storage or into Blob
// parts for a download. Every message names its run, so that what is left
// of a stopped run is dropped.
//
// Buffers go round: the deciphering worker sends each chunk's buffer back
// once it has copied the bytes out, and the writer each deciphered chunk's
// once it has written it. A new buffer for each chunk would leave the
// garbage collector hundreds of MiB to catch up with in a long run.
'use strict';

const CHUNK = 8 << 20;      // bytes per read
const READS_IN_FLIGHT = 4;  // chunks read and not yet taken

let port = null;
let reading = null;  // { run, file, next, out, free, wake }
let sink = null;     // { run, write, finish, discard, broken }

function readFailed(r, e) {
  if (reading !== r) return;
  reading = null;
  port.postMessage({ type: 'read-failed', run: r.run, text: String(e && e.message || e) });
}
function send(r, buffer, size, last) {
  ++r.out;
  port.postMessage({ type: 'chunk', run: r.run, buffer, size, last }, [buffer]);
}
// Until fewer than READS_IN_FLIGHT chunks are out, or the run stopped.
async function roomToRead(r) {
  while (reading === r && r.out >= READS_IN_FLIGHT) await new Promise((wake) => { r.wake = wake; });
  return reading === r;
}

// Where the file's stream is a byte stream, it reads into the buffers that
// come back, one after the other.
async function readIntoBuffers(r, stream) {
  try {
    for (let last = false; !last && await roomToRead(r);) {
      let buffer = r.free.pop() || new ArrayBuffer(CHUNK);
      let size = 0;
      while (size < buffer.byteLength) {
        // The read hands the buffer back as a new object.
        const { done, value } = await stream.read(new Uint8Array(buffer, size));
        if (value) buffer = value.buffer;
        if (done) break;
        size += value.byteLength;
      }
      last = size < buffer.byteLength || r.next + size >= r.file.size;
      r.next += size;
      if (reading === r) send(r, buffer, size, last);
    }
  } catch (e) {
    readFailed(r, e);
  } finally {
    stream.cancel().catch(() => {});
  }
}

// Elsewhere each read makes a new buffer: several reads run at once, and
// each chunk is sent when it and every one before it are read.
function readAhead(r) {
  while (r.out + r.pending < READS_IN_FLIGHT && r.next < r.file.size) {
    const end = Math.min(r.next + CHUNK, r.file.size);
    const read = r.file.slice(r.next, end).arrayBuffer();
    const last = end >= r.file.size;
    r.next = end;
    ++r.pending;
    r.delivered = r.delivered.then(async () => {
      let buffer;
      try {
        buffer = await read;
      } catch (e) {
        return readFailed(r, e);
      }
      --r.pending;
      if (reading === r) send(r, buffer, buffer.byteLength, last);
    });
  }
}

function startReading(run, file, from) {
  const r = { run, file, next: from, out: 0, free: [], wake: null, pending: 0, delivered: Promise.resolve() };
  reading = r;
  if (from >= file.size) return send(r, new ArrayBuffer(0), 0, true);
  let stream = null;
  try {
    stream = file.slice(from).stream().getReader({ mode: 'byob' });
  } catch (e) {
    // Not a byte stream: reads of their own.
  }
  if (stream) readIntoBuffers(r, stream);
  else {
    r.byNewBuffers = true;
    readAhead(r);
  }
  return undefined;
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
  const readable = (blob) => blob.slice(0, 1).arrayBuffer().catch((e) => { throw new StoreFull(e.message); });
  return {
    async write(bytes) {
      await check;
      const part = new Blob([bytes]);
      parts.push(part);
      check = readable(part);
    },
    async finish() {
      await check;
      const blob = new Blob(parts, { type: 'application/octet-stream' });
      parts = [];
      if (blob.size) await readable(blob.slice(blob.size - 1));
      return { blob };
    },
    async discard() {
      check.catch(() => {});
      parts = [];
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
      if (reading && reading.run === m.run) {
        --reading.out;
        if (reading.byNewBuffers) readAhead(reading);
        else {
          if (m.buffer && m.buffer.byteLength === CHUNK) reading.free.push(m.buffer);
          if (reading.wake) reading.wake();
        }
      }
      break;
    case 'stop-reading':
      if (reading && reading.run === m.run) {
        const r = reading;
        reading = null;
        if (r.wake) r.wake();
      }
      break;
    case 'sink-open':
      inTurn(async () => {
        try {
          const made = m.kind === 'private' ? await privateSink(m.entry) : partsSink();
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
          port.postMessage({ type: 'wrote', run: m.run, buffer: m.buffer }, [m.buffer]);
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
  port = event.data.port;
  port.onmessage = onPortMessage;
};
