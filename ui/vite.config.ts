import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';
import { entryAfterFirstFrame } from './startScript.ts';

// The build output is embedded into the executable and served under a content
// security policy that admits the origin's own scripts (each file's hash is
// listed too): one entry script with the first screen, the other screens as
// scripts of their own (imported when first opened, pages.tsx), one style
// sheet, no inline scripts and absolute /assets/ paths. index.html loads the
// entry through a start script, after the page's first frame (startScript.ts).
export default defineConfig({
  plugins: [react(), entryAfterFirstFrame()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}', 'startScript.test.ts'],
    restoreMocks: true,
    setupFiles: ['src/testSetup.ts'],
    // Screen tests type and click through whole forms; on a loaded build
    // machine that can take longer than the default five seconds.
    testTimeout: 30_000,
  },
});
