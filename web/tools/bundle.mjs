// Makes codweb's two forms from the page's sources and the emscripten build:
// one self-contained codweb.html (style, script, both workers and the wasm
// inside, the workers started from Blobs) and the unbundled files for hosting,
// each with the service worker codweb-sw.js beside it (used when the page is
// served; the page from disk works without it). Each form's
// Content-Security-Policy allows exactly what it holds: the inline script and
// style by their hashes, WebAssembly, the workers, and the frame that opens a
// streamed download from the service worker. The page's icon is inside it
// (an empty data: URL), so that no browser asks the server for one.
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync, copyFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
const read = (p) => readFileSync(p, 'utf8');
const template = read(join(args.page, 'codweb.html'));
const css = read(join(args.page, 'codweb.css'));
const pageJs = read(join(args.page, 'page.js'));
// Both kinds of worker read through read_bytes.js.
const readBytesJs = read(join(args.page, 'read_bytes.js'));
const workerJs = `${readBytesJs}\n${read(join(args.page, 'worker.js'))}`;
const fileWorkerJs = `${readBytesJs}\n${read(join(args.page, 'file_worker.js'))}`;
const serviceWorkerJs = read(join(args.page, 'service_worker.js'));
const glue = read(args.glue);
const wasm = readFileSync(args.wasm);
const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const fill = (html, parts) => html.replace(/<!--COD:(\w+)-->/g, (_, key) => {
  if (!(key in parts)) throw new Error(`no part for ${key}`);
  return parts[key];
});
// Images: only the page's own icon, a data: URL, which asks no server.
const common = "default-src 'none'; base-uri 'none'; form-action 'none'; img-src data:; " +
  "font-src 'none'; media-src 'none'; object-src 'none'";

// One file.
const workerSource = `${glue}\nconst COD_WASM_BASE64 = '${wasm.toString('base64')}';\n${workerJs}`;
for (const script of [workerSource, fileWorkerJs, pageJs]) {
  if (/<\/script/i.test(script)) throw new Error('</script> in a script');
}
const styleText = `\n${css}`;
const scriptText = `\n${pageJs}`;
const singleCsp = `${common}; script-src ${hash(scriptText)} 'wasm-unsafe-eval'; ` +
  `style-src ${hash(styleText)}; worker-src blob: 'self'; frame-src 'self'; connect-src 'none'`;
const single = fill(template, {
  CSP: `<meta http-equiv="Content-Security-Policy" content="${singleCsp}">`,
  STYLE: `<style>${styleText}</style>`,
  SCRIPT: `<script>${scriptText}</script>`,
  WORKER: `<script type="text/plain" id="cod-worker-source">${workerSource}</script>\n` +
    `<script type="text/plain" id="cod-file-worker-source">${fileWorkerJs}</script>`,
  VERSION: args.version,
});
writeFileSync(args.single, single);
writeFileSync(join(dirname(args.single), 'codweb-sw.js'), serviceWorkerJs);

// Unbundled.
mkdirSync(args.unbundled, { recursive: true });
const hostedCsp = `${common}; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; ` +
  "worker-src 'self'; frame-src 'self'; connect-src 'self'";
writeFileSync(join(args.unbundled, 'codweb.html'), fill(template, {
  CSP: `<meta http-equiv="Content-Security-Policy" content="${hostedCsp}">`,
  STYLE: '<link rel="stylesheet" href="codweb.css">',
  SCRIPT: '<script src="codweb.js"></script>',
  WORKER: '',
  VERSION: args.version,
}));
writeFileSync(join(args.unbundled, 'codweb.css'), css);
writeFileSync(join(args.unbundled, 'codweb.js'), pageJs);
writeFileSync(join(args.unbundled, 'codweb-worker.js'), `${glue}\n${workerJs}`);
writeFileSync(join(args.unbundled, 'codweb-file-worker.js'), fileWorkerJs);
writeFileSync(join(args.unbundled, 'codweb-sw.js'), serviceWorkerJs);
copyFileSync(args.wasm, join(args.unbundled, 'codweb-module.wasm'));
// In bytes as written (UTF-8), not the string's length in UTF-16 units.
console.log(`codweb.html: ${Buffer.byteLength(single)} bytes`);
