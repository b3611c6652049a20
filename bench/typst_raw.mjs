// The yardstick of the PDF benchmark: Typst's compile and PDF conversion of
// a markup file, and nothing else — no frames, no fonts sent, no file
// written: the engine's one call from markup to PDF, as the helper makes it.
// With --two-step first among the arguments it compiles and then converts
// the compiled document (the engine's other way to the same PDF, which keeps
// memory of every document it converted). One request a line on standard
// input, one answer a line:
//
//   in:  {"markup": path, "fonts": [path, ...], "fallback": [path, ...]}
//   out: {"ms": compile and conversion in milliseconds, "cpu": the CPU
//         milliseconds they took}
//        or {"error": text}
//
// A request with "source" (the markup itself) and "out" (a path) in the
// place of "markup" is the raw round trip instead: the markup over the pipe,
// the same one engine call, and the PDF written to that file, so the one who
// asked can time the whole exchange.
//
// The first argument is the typesetting helper's folder (its node_modules
// hold the addon); the rest are the fallback font files of a request that
// names none of its own.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

const args = process.argv.slice(2);
const twoStep = args[0] === '--two-step';
const [helperDir, ...fallback] = twoStep ? args.slice(1) : args;
const require = createRequire(path.join(helperDir, 'server.mjs'));
const { NodeCompiler } = require('@myriaddreamin/typst-ts-node-compiler');

const root = fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'brevaan-typst-raw-'));
process.on('exit', () => fs.rmSync(root, { recursive: true, force: true }));
const compilers = new Map();

function compilerFor(fonts, fallbackFonts) {
  const key = fonts.join('\0') + '\0\0' + fallbackFonts.join('\0');
  let c = compilers.get(key);
  if (!c) {
    const blobs = [...fonts, ...fallbackFonts].map((f) => fs.readFileSync(f));
    c = NodeCompiler.create({ workspace: root, ...(blobs.length ? { fontArgs: [{ fontBlobs: blobs }] } : {}) });
    compilers.set(key, c);
  }
  return c;
}

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  let out;
  try {
    const req = JSON.parse(line);
    const compiler = compilerFor(req.fonts || [], Array.isArray(req.fallback) ? req.fallback : fallback);
    const source = typeof req.source === 'string' ? req.source : fs.readFileSync(req.markup, 'utf8');
    const start = performance.now();
    const cpu0 = process.cpuUsage();
    let pdf;
    if (twoStep) {
      const result = compiler.compile({ mainFileContent: source });
      const err = result.takeError();
      if (err || !result.result) throw new Error('compile failed');
      pdf = compiler.pdf(result.result);
    } else {
      pdf = compiler.pdf({ mainFileContent: source });
    }
    const ms = performance.now() - start;
    const cpu = process.cpuUsage(cpu0);
    if (typeof req.out === 'string') fs.writeFileSync(req.out, pdf);
    compiler.evictCache(10);
    out = { ms, cpu: (cpu.user + cpu.system) / 1000 };
  } catch (e) {
    out = { error: String(e && e.message ? e.message : e) };
  }
  process.stdout.write(JSON.stringify(out) + '\n');
});
