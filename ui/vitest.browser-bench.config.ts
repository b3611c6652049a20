import { defineConfig } from 'vitest/config';

// Benchmarks of whole screens in Debian's Chromium through brevaan-devserver
// (bench/*.browser.ts): they print their figures and fail only when a screen
// does not come at all.
export default defineConfig({
  test: {
    environment: 'node',
    dir: '..',
    include: ['bench/**/*.browser.ts'],
    testTimeout: 600_000,
    hookTimeout: 600_000,
    fileParallelism: false,
  },
});
