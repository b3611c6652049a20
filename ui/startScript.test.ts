// The start script imports the entry script after the page's first frame,
// once, or without a frame after NO_FRAME_MS; the build puts it in place of
// the entry in index.html.
import type { Rollup } from 'vite';
import { describe, expect, it, vi } from 'vitest';
import { entryAfterFirstFrame, NO_FRAME_MS, startScript } from './startScript.ts';

type OutputBundle = Rollup.OutputBundle;
type PluginContext = Rollup.PluginContext;

const ENTRY = '/assets/index-abc123.js';

/** Runs the start script with a page's frames and timers in hand: what it imported, and the frame to draw. */
function runStart() {
  vi.useFakeTimers();
  const frames: FrameRequestCallback[] = [];
  const imported: string[] = [];
  const source = startScript(ENTRY).replace('import(', '__import(');
  new Function('requestAnimationFrame', 'setTimeout', '__import', source)(
    (callback: FrameRequestCallback) => frames.push(callback),
    setTimeout,
    (url: string) => imported.push(url),
  );
  const drawFrame = () => frames.splice(0).forEach((callback) => callback(performance.now()));
  return { imported, drawFrame };
}

describe('the start script', () => {
  it('imports the entry once the first frame is drawn, and only once', () => {
    const { imported, drawFrame } = runStart();
    vi.advanceTimersByTime(NO_FRAME_MS - 1);
    expect(imported).toEqual([]);
    drawFrame();
    expect(imported).toEqual([]);
    vi.advanceTimersByTime(0);
    expect(imported).toEqual([ENTRY]);
    vi.advanceTimersByTime(NO_FRAME_MS * 2);
    expect(imported).toEqual([ENTRY]);
    vi.useRealTimers();
  });

  it('imports it without a frame after NO_FRAME_MS (a window not on screen draws none)', () => {
    const { imported, drawFrame } = runStart();
    vi.advanceTimersByTime(NO_FRAME_MS);
    expect(imported).toEqual([ENTRY]);
    drawFrame();
    vi.advanceTimersByTime(NO_FRAME_MS);
    expect(imported).toEqual([ENTRY]);
    vi.useRealTimers();
  });
});

describe('the build step', () => {
  const page = (script: string) =>
    `<html><head>${script}<link rel="stylesheet" href="/assets/style.css"></head><body><div id="root">Laden...</div></body></html>`;

  function build(html: string) {
    const bundle = {
      'index.html': { type: 'asset', fileName: 'index.html', source: html },
      'assets/index-abc123.js': { type: 'chunk', fileName: 'assets/index-abc123.js', isEntry: true },
      'assets/Page-1.js': { type: 'chunk', fileName: 'assets/Page-1.js', isEntry: false },
    } as unknown as OutputBundle;
    const emitted: { fileName: string; source: string }[] = [];
    const context = {
      emitFile: (file: { fileName: string; source: string }) => emitted.push(file),
      error: (message: string) => {
        throw new Error(message);
      },
    } as unknown as PluginContext;
    const hook = entryAfterFirstFrame().generateBundle as (this: PluginContext, o: object, b: OutputBundle) => void;
    hook.call(context, {}, bundle);
    return { html: String((bundle['index.html'] as { source: string }).source), emitted };
  }

  it('puts the start script in place of the entry and keeps the rest of the page', () => {
    const { html, emitted } = build(page(`<script type="module" crossorigin src="${ENTRY}"></script>`));
    expect(emitted).toHaveLength(1);
    const [start] = emitted;
    expect(start?.fileName).toMatch(/^assets\/start-[0-9a-f]{8}\.js$/);
    expect(start?.source).toBe(startScript(ENTRY));
    expect(html).toBe(page(`<script type="module" crossorigin src="/${start?.fileName}"></script>`));
  });

  it('fails the build when index.html does not load the entry as it expects', () => {
    expect(() => build(page(`<script type="module" src="${ENTRY}"></script>`))).toThrow(/does not load/);
  });
});
