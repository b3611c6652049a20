// The page's start script. A page whose module script is still to run draws
// nothing, so the window's first frame waited until the entry script (the
// frame, React and the first screens, some 300 KB) had been compiled and run.
// index.html loads a start script of a few bytes instead, which imports the
// entry once the page has drawn its first frame (with the "Laden..." that
// index.html holds), or after NO_FRAME_MS when no frame comes: a window that
// is not on screen draws none.
import { createHash } from 'node:crypto';
import type { Plugin } from 'vite';

export const NO_FRAME_MS = 50;

/** The start script's text: imports `entryUrl` once, after the first frame or NO_FRAME_MS. */
export function startScript(entryUrl: string): string {
  return (
    'let started=false;' +
    `const start=()=>{if(!started){started=true;import(${JSON.stringify(entryUrl)});}};` +
    `requestAnimationFrame(()=>setTimeout(start,0));setTimeout(start,${NO_FRAME_MS});\n`
  );
}

/** The build step: index.html loads the start script (assets/start-HASH.js) in place of the entry. */
export function entryAfterFirstFrame(): Plugin {
  return {
    name: 'entry-after-first-frame',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const page = bundle['index.html'];
      const entry = Object.values(bundle).find((file) => file.type === 'chunk' && file.isEntry);
      if (page?.type !== 'asset' || !entry) return this.error('the build holds no index.html or no entry script');
      const entryUrl = `/${entry.fileName}`;
      const tag = `<script type="module" crossorigin src="${entryUrl}"></script>`;
      const html = String(page.source);
      if (!html.includes(tag)) return this.error(`index.html does not load ${entryUrl} with ${tag}`);
      const source = startScript(entryUrl);
      const fileName = `assets/start-${createHash('sha256').update(source).digest('hex').slice(0, 8)}.js`;
      page.source = html.replace(tag, `<script type="module" crossorigin src="/${fileName}"></script>`);
      this.emitFile({ type: 'asset', fileName, source });
    },
  };
}
