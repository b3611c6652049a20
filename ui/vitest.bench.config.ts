import { defineConfig } from 'vitest/config';

// Benchmarks of the web application's computations; the files live in bench/ beside the core's.
export default defineConfig({
  test: {
    environment: 'node',
    dir: '..',
    benchmark: { include: ['bench/**/*.bench.ts'] },
  },
});
