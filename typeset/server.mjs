// The typesetting helper: Typst through its Node addon, started once by the
// core and kept. It reads requests from standard input and writes one answer
// per request to standard output, in order, each as one frame:
//
//   u32 LE header length | header (JSON, UTF-8) | u32 LE body length | body
//
// Request header: {"id": n, "source": bytes, "files": [{"path", "size"}],
//                  "fonts": [[number, bytes], ...], "fallback": [path, ...],
//                  "output": "pdf" | "svg"}
// Request body:   the markup (the main file at the root), then each file's
//                 bytes, then the bytes of each font that has any, in header
//                 order.
// A font file travels once: sent with its bytes it is kept under its number
// for as long as this process runs, and later requests name it by its number
// with 0 bytes.
// "fallback" names font files on disk that every document of the request may
// fall back to for characters its own fonts lack; each is read once and kept.
// "output" is "pdf" when absent; "svg" asks for the same document drawn as one
// SVG picture (every page below the one before, glyphs as outlines, images
// inline), for the appearance preview.
// Answer header:  {"id": n, "ok": true, "pages": n}, body: the PDF bytes (or
//                 the SVG text, UTF-8); or
//                 {"id": n, "ok": false, "stage": "compile" | "pdf" | "request",
//                  "message": text}, empty body.
// On start it writes one frame {"ready": true} with an empty body.
//
// The engine's root is the empty folder named by the first argument. The
// document's files live only in the engine's memory (shadow files under the
// root), put there for one request and dropped after it: nothing on disk is
// ever readable by a document, and no document sees another's files.
import { NodeCompiler } from '@myriaddreamin/typst-ts-node-compiler';
import fs from 'node:fs';
import path from 'node:path';

// The helper lives only as long as the program that started it: at rest it
// waits on its input and ends at its end; in the middle of a document the
// engine holds this thread for as long as it takes, and the signal the core
// has the kernel send when it goes (a parent-death signal, SIGKILL) ends it
// there.

const root = process.argv[2];
if (!root || !path.isAbsolute(root)) {
  process.stderr.write('typeset: usage: server.mjs <absolute empty root folder> [fallback font file ...]\n');
  process.exit(2);
}

// One compiler per font set: the compiler's fonts are fixed when it is made.
// The one without fonts has the engine's built-in fonts only (the font
// configuration the core gives this process lists no system font).
const compilers = new Map();
// Each set of fallback faces a document may need (none, the symbol faces,
// those and the CJK faces) makes its own compiler, with or without the
// company's font.
const kMaxFontCompilers = 4;

// Fallback font files by path, read once; a file that cannot be read is
// left out.
const fallbackFiles = new Map();
function fallbackFonts(paths) {
  const out = [];
  for (const p of paths) {
    if (typeof p !== 'string' || !path.isAbsolute(p)) continue;
    if (!fallbackFiles.has(p)) {
      let bytes = null;
      try {
        bytes = fs.readFileSync(p);
      } catch {
        bytes = null;
      }
      fallbackFiles.set(p, bytes);
    }
    const bytes = fallbackFiles.get(p);
    if (bytes) out.push([p, bytes]);
  }
  return out;
}

// The fonts requests have brought, by number.
const fontStore = new Map();

// `fonts` are [number, bytes] pairs.
function compilerFor(fonts, fallback = []) {
  let key = '';
  if (fonts.length > 0 || fallback.length > 0) {
    key = fonts.map(([n]) => n).join(',') + '\0' + fallback.map(([p]) => p).join('\0');
  }
  let c = compilers.get(key);
  if (c) {
    compilers.delete(key);  // most recently used last
    compilers.set(key, c);
    return c;
  }
  const args = { workspace: root };
  const blobs = [...fonts.map(([, bytes]) => bytes), ...fallback.map(([, bytes]) => bytes)];
  if (blobs.length > 0) args.fontArgs = [{ fontBlobs: blobs }];
  c = NodeCompiler.create(args);
  compilers.set(key, c);
  const withFonts = [...compilers.keys()].filter((k) => k !== '');
  while (withFonts.length > kMaxFontCompilers) compilers.delete(withFonts.shift());
  return c;
}

function diagnosticsText(err) {
  let list = [];
  try {
    list = err.shortDiagnostics || [];
  } catch {
    list = [];
  }
  const errors = list.filter((d) => d && d.severity === 1);
  const shown = (errors.length > 0 ? errors : list).map((d) => {
    let text = String(d.message ?? d);
    if (Array.isArray(d.hints) && d.hints.length > 0) text += ' (hint: ' + d.hints.join('; ') + ')';
    return text;
  });
  return shown.length > 0 ? shown.join('; ') : String(err.kind || 'unknown error');
}

// Answers go out with one blocking write each, header and body together
// (standard output is the core's end of the channel and nothing else).
function answer(header, body) {
  const h = Buffer.from(JSON.stringify(header), 'utf8');
  const b = body || Buffer.alloc(0);
  const lengths = Buffer.allocUnsafe(8);
  lengths.writeUInt32LE(h.length, 0);
  lengths.writeUInt32LE(b.length, 4);
  const parts = [lengths.subarray(0, 4), h, lengths.subarray(4, 8), b];
  try {
    writeAll(1, parts);
  } catch {
    process.exit(0);  // the core went away
  }
}

function handle(header, body) {
  const id = header.id ?? null;
  const files = Array.isArray(header.files) ? header.files : [];
  const fonts = Array.isArray(header.fonts) ? header.fonts : [];
  let at = 0;
  const take = (n) => {
    if (!Number.isInteger(n) || n < 0 || at + n > body.length) throw new Error('request body too short');
    const part = body.subarray(at, at + n);
    at += n;
    return part;
  };
  let source, fileParts, fontParts;
  try {
    source = take(header.source).toString('utf8');
    fileParts = files.map((f) => [String(f.path || ''), take(f.size)]);
    // Every font a well-formed request brings is kept, whatever else it holds.
    fontParts = fonts.map((f) => {
      if (!Array.isArray(f) || !Number.isInteger(f[0]) || f[0] < 0) throw new Error('unreadable font entry');
      if (f[1] !== 0) fontStore.set(f[0], Buffer.from(take(f[1])));
      const bytes = fontStore.get(f[0]);
      if (!bytes) throw new Error('unknown font ' + f[0]);
      return [f[0], bytes];
    });
    fileParts = fileParts.map(([rel, bytes]) => {
      const full = path.resolve(root, rel);
      if (!full.startsWith(root + path.sep)) throw new Error('file outside the root: ' + rel);
      return [full, bytes];
    });
  } catch (e) {
    answer({ id, ok: false, stage: 'request', message: String(e.message || e) });
    return;
  }

  beforeCompile(source);
  const residentBefore = process.memoryUsage.rss();
  const compiler = compilerFor(fontParts, fallbackFonts(Array.isArray(header.fallback) ? header.fallback : []));
  const compile = () => compiler.compile({ mainFileContent: source });
  try {
    for (const [full, bytes] of fileParts) compiler.mapShadow(full, Buffer.from(bytes));
    if (header.output === 'svg') {
      const result = compile();
      if (refused(id, result)) return;
      let svg;
      try {
        svg = Buffer.from(compiler.plainSvg(result.result), 'utf8');
      } catch (e) {
        answer({ id, ok: false, stage: 'pdf', message: thrownText(e) });
        return;
      }
      answer({ id, ok: true, pages: result.result.numOfPages }, svg);
      return;
    }
    // Markup to PDF in one call of the engine. The engine keeps some memory
    // of every document it converts (the core ends a helper that has grown
    // past its limit); converting the document that a compile returned kept
    // three to five times as much of each invoice, half a megabyte, all of
    // it fresh pages, which made every export slower as well.
    let pdf;
    try {
      pdf = compiler.pdf({ mainFileContent: source });
    } catch (e) {
      // Its error holds the diagnostics only as text: the compile says why,
      // unless the document compiles and the conversion failed.
      if (!refused(id, compile())) answer({ id, ok: false, stage: 'pdf', message: thrownText(e) });
      return;
    }
    answer({ id, ok: true, pages: pageCount(pdf, () => compile().result) }, pdf);
  } catch (e) {
    answer({ id, ok: false, stage: 'compile', message: thrownText(e) });
  } finally {
    // Every request's files go with it; a request without files (most) has
    // nothing to drop, and a reset would make the engine look at its files
    // again at the next compile.
    if (fileParts.length > 0) compiler.resetShadow();
    forget(compiler, source, residentBefore);
  }
}

// The engine keeps what it worked out for the last few documents, which
// makes the next export of the same layout quick. A large document leaves
// much of it behind (a thousand lines some 100 MB, and each further one as
// much again, until the core ends the helper for its memory and the next
// export pays a new helper's start). So after a large document (an invoice
// of some 250 lines and up), or one that made the helper grow by much all
// the same, only what that document used is kept, and the next document
// keeps of it only what it used in its turn: the layout's fixed parts stay
// warm for an ordinary invoice after a long statement, the long one's own
// lines go with that invoice. A second large document in a row finds the
// first one's leftovers forgotten before it starts, so the helper never
// holds two.
const kLargeMarkup = 32 * 1024;
const kLargeGrowth = 48 * 1024 * 1024;
let largeHeld = false;

function evictAll(maxAge) {
  for (const c of compilers.values()) c.evictCache(maxAge);
}

function beforeCompile(source) {
  if (largeHeld && source.length > kLargeMarkup) {
    evictAll(0);
    largeHeld = false;
  }
}

function forget(compiler, source, residentBefore) {
  if (source.length > kLargeMarkup || process.memoryUsage.rss() - residentBefore > kLargeGrowth) {
    evictAll(1);
    largeHeld = true;
  } else if (largeHeld) {
    evictAll(1);
    largeHeld = false;
  } else {
    compiler.evictCache(10);
  }
}

function thrownText(e) {
  if (e && e.message) return String(e.message);
  if (e && e.code) return String(e.code);
  return String(e);
}

// Answers a compile that failed, with its diagnostics; false when it did not.
function refused(id, result) {
  const err = result.takeError();
  if (!err && result.result) return false;
  answer({ id, ok: false, stage: 'compile', message: err ? diagnosticsText(err) : 'no document' });
  return true;
}

// The number of pages of a PDF the engine made: its page tree comes first,
// as "/Type /Pages /Count n". Should the engine ever write it otherwise, the
// compiled document (from the engine's cache) is asked.
function pageCount(pdf, compiled) {
  const head = pdf.subarray(0, 4096);
  const at = head.indexOf('/Type /Pages');
  if (at >= 0) {
    const m = /^\/Type \/Pages\s+\/Count (\d+)\s/.exec(head.toString('latin1', at, at + 64));
    if (m) return Number(m[1]);
  }
  const doc = compiled();
  return doc ? doc.numOfPages : 0;
}

// The channel is read and written with plain blocking calls on its two
// descriptors, one request at a time: the helper has nothing else to wait
// for, and the event loop's stream machinery cost some 20 µs a request.
// Should the descriptor be non-blocking after all, a call that finds it busy
// waits a moment and tries again.
const pause = new Int32Array(new SharedArrayBuffer(4));

function retrying(call) {
  for (;;) {
    try {
      return call();
    } catch (e) {
      if (e.code === 'EAGAIN') {
        Atomics.wait(pause, 0, 0, 1);
        continue;
      }
      if (e.code === 'EINTR') continue;
      throw e;
    }
  }
}

function writeAll(fd, parts) {
  let rest = parts.filter((p) => p.length > 0);
  while (rest.length > 0) {
    let n = retrying(() => fs.writevSync(fd, rest));
    while (rest.length > 0 && n >= rest[0].length) n -= rest.shift().length;
    if (n > 0) rest[0] = rest[0].subarray(n);
  }
}

// Bytes read ahead of what a frame has asked for so far.
let pending = Buffer.alloc(0);
const chunk = Buffer.allocUnsafe(1 << 16);

// The next n bytes of the channel; null at its end.
function readBytes(n) {
  if (pending.length >= n) {
    const part = pending.subarray(0, n);
    pending = pending.subarray(n);
    return part;
  }
  if (n <= chunk.length) {
    // Small parts (the lengths, a header) are read a chunk at a time.
    while (pending.length < n) {
      const got = retrying(() => fs.readSync(0, chunk, 0, chunk.length, null));
      if (got === 0) return null;
      pending = Buffer.concat([pending, chunk.subarray(0, got)]);
    }
    return readBytes(n);
  }
  // A large body is read straight into its own buffer, never past it.
  const out = Buffer.allocUnsafe(n);
  let at = pending.copy(out, 0);
  pending = Buffer.alloc(0);
  while (at < n) {
    const got = retrying(() => fs.readSync(0, out, at, n - at, null));
    if (got === 0) return null;
    at += got;
  }
  return out;
}

function serve() {
  for (;;) {
    const hl = readBytes(4);
    if (!hl) return;
    const headerBytes = readBytes(hl.readUInt32LE(0));
    if (!headerBytes) return;
    const headerText = headerBytes.toString('utf8');
    const bl = readBytes(4);
    if (!bl) return;
    const body = readBytes(bl.readUInt32LE(0));
    if (!body) return;
    let header;
    try {
      header = JSON.parse(headerText);
    } catch (e) {
      answer({ id: null, ok: false, stage: 'request', message: 'unreadable request header' });
      continue;
    }
    handle(header, body);
  }
}

// Loading the addon and making the first compiler is most of a cold start:
// made here for the fallback fonts named after the root (the core names
// none: most documents need none), so the first request finds it ready.
compilerFor([], fallbackFonts(process.argv.slice(3)));
answer({ ready: true });
try {
  serve();
} catch (e) {
  process.stderr.write('typeset: the channel failed: ' + String(e && e.message ? e.message : e) + '\n');
  process.exit(1);
}
process.exit(0);  // the end of the core's requests
