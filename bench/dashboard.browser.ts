// The start of the program up to its first screen, the dashboard, in Debian's
// Chromium through brevaan-devserver: on one year of an active practice and on
// ten (bench/administration_seed.ts). A round reloads the page (the whole
// start: onboarding check, database, header, reminders, update check) and
// takes the time from the navigation to the first animation frame that shows
// the dashboard with its figures, chart and newest invoices with their
// relations, and the calls to the core until then and in the two seconds
// after. The rounds of every session take turns. With
// BREVAAN_DEVSERVER_BEFORE naming another build's devserver, that build runs
// in the same rounds. Prints the figures and the load; nothing here passes or
// fails on a time.
//
//   cd ui && npx vitest run --config vitest.browser-bench.config.ts ../bench/dashboard.browser.ts
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEVSERVER, missingTools, openSession } from '../ui/e2e/devserver';
import type { Session } from '../ui/e2e/devserver';
import { seedAdministration } from './administration_seed';
import { median, load } from './figures';

const WAIT = 120_000;
const ROUNDS = 7;
const SETTLE_MS = 2_000;

const missing = missingTools('dashboard bench');

interface Run {
  build: string;
  years: number;
  session?: Session;
  times: number[];
  callsShown: number[];
  callsAll: number[];
  names: Map<string, number>;
}

/** Installed before every load: resolves `__dashboardShown` with the moment the whole first screen is drawn. */
function watchFirstScreen(): void {
  const w = window as unknown as { __dashboardShown?: Promise<number> };
  w.__dashboardShown = new Promise<number>((resolve) => {
    const complete = () => {
      if (!document.querySelector('h1')?.textContent?.includes('Dashboard')) return false;
      const names = [...document.querySelectorAll('[data-recent-name]')];
      if (names.length === 0 || names.some((n) => n.textContent === '...')) return false;
      return document.querySelector('[data-chart-area], .recharts-area') !== null;
    };
    const observer = new MutationObserver(() => {
      if (!complete()) return;
      observer.disconnect();
      requestAnimationFrame(() => resolve(performance.now()));
    });
    const start = () => observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true });
    if (document.documentElement) start();
    else document.addEventListener('readystatechange', start, { once: true });
  });
}

async function round(run: Run): Promise<void> {
  const page: Page = run.session!.page;
  const calls: string[] = [];
  const listen = (r: { url(): string }) => {
    const at = r.url().indexOf('/__ipc/');
    if (at >= 0) calls.push(r.url().slice(at + 7).split('?')[0]!);
  };
  page.on('request', listen);
  await page.reload();
  const shown = await page.evaluate(
    () => (window as unknown as { __dashboardShown: Promise<number> }).__dashboardShown,
  );
  const atShown = calls.length;
  await page.waitForTimeout(SETTLE_MS);
  page.off('request', listen);
  run.times.push(shown);
  run.callsShown.push(atShown);
  run.callsAll.push(calls.length);
  for (const name of calls) run.names.set(name, (run.names.get(name) ?? 0) + 1);
}

describe.skipIf(missing !== null)('start to dashboard on one and ten years in Chromium', () => {
  const builds: [string, string][] = [['now', DEVSERVER]];
  if (process.env.BREVAAN_DEVSERVER_BEFORE) builds.unshift(['before', process.env.BREVAAN_DEVSERVER_BEFORE]);
  const runs: Run[] = builds.flatMap(([build]) =>
    [1, 10].map((years) => ({ build, years, times: [], callsShown: [], callsAll: [], names: new Map() })),
  );

  beforeAll(async () => {
    for (const run of runs) {
      const binary = builds.find(([b]) => b === run.build)![1];
      run.session = await openSession({
        name: `dashboard-bench-${run.build}-${run.years}`,
        viewport: { width: 1400, height: 900 },
        devserver: binary,
        preparePage: (page) => page.addInitScript(watchFirstScreen),
      });
      const seeded = performance.now();
      seedAdministration(run.session.dataDir, run.years);
      console.log(`[bench] ${run.build}: seeded ${run.years} year(s) in ${Math.round(performance.now() - seeded)} ms`);
      // The first load after seeding warms the file cache and the page's scripts.
      await run.session.page.reload();
      await run.session.page.getByRole('heading', { name: 'Recente Facturen' }).waitFor({ timeout: WAIT });
    }
  }, 900_000);

  afterAll(async () => {
    for (const run of runs) await run.session?.close();
  });

  it('shows the dashboard', async () => {
    console.log(`[bench] load at start ${load()}`);
    for (let r = 0; r < ROUNDS; r++) for (const run of runs) await round(run);
    for (const run of runs) {
      expect(await run.session!.page.locator('[data-recent-name]').count()).toBe(5);
    }
    for (const run of runs) {
      const names = [...run.names].map(([n, c]) => `${n}×${c / ROUNDS}`).join(', ');
      console.log(
        `[bench] ${run.build}, ${run.years} year(s): start -> dashboard ${median(run.times).toFixed(0)} ms median ` +
          `(${run.times.map((t) => t.toFixed(0)).join(', ')}); core calls until shown ${median(run.callsShown)}, ` +
          `with the ${SETTLE_MS} ms after ${median(run.callsAll)} (${names})`,
      );
    }
    for (const [build] of builds) {
      const one = runs.find((r) => r.build === build && r.years === 1)!;
      const ten = runs.find((r) => r.build === build && r.years === 10)!;
      console.log(
        `[bench] ${build}: ten years ÷ one year ${(median(ten.times) / median(one.times)).toFixed(2)}× ` +
          '(goal ≤ 1.5×; calls goal ≤ 10)',
      );
    }
    console.log(`[bench] load at end ${load()}`);
  }, 1_800_000);
});
