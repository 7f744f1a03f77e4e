// A Blob's bytes for a worker: read here where the engine lets a worker read
// a Blob, else by the page, which a worker asks over its own messages and
// which answers with the bytes. One engine lets no worker of a page opened
// from disk read any Blob (the chosen file, a copy, one the worker made),
// while the page's own thread reads them all. Found by trying: a read that
// fails here is asked of the page, and once the page has read what the
// worker could not, every later read goes there. A read that fails in both
// places (a file changed on disk) fails with the worker's own error.
// Shared by the deciphering worker and the file workers, which hand the
// page's answers to pageReadAnswered().
'use strict';

let readsThroughPage = false;
const pageReadsAsked = new Map();  // id → { resolve, reject }
let pageReadIds = 0;

function readThroughPage(blob) {
  return new Promise((resolve, reject) => {
    const id = ++pageReadIds;
    pageReadsAsked.set(id, { resolve, reject });
    self.postMessage({ type: 'page-read', id, blob });
  });
}
// The page's answer to a read asked of it: true where `m` was one.
function pageReadAnswered(m) {
  if (!m || m.type !== 'page-read') return false;
  const asked = pageReadsAsked.get(m.id);
  pageReadsAsked.delete(m.id);
  if (asked && m.buffer) asked.resolve(m.buffer);
  else if (asked) asked.reject(new Error(m.error));
  return true;
}
async function readBytes(blob) {
  if (readsThroughPage) return readThroughPage(blob);
  try {
    return await blob.arrayBuffer();
  } catch (e) {
    let bytes;
    try {
      bytes = await readThroughPage(blob);
    } catch (pageError) {
      throw e;
    }
    readsThroughPage = true;
    return bytes;
  }
}
