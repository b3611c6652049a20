// Every screen of the sidebar on one year of an active practice and on ten
// (bench/administration_seed.ts), in Debian's Chromium through
// brevaan-devserver. A round goes through the screens in the sidebar's order
// and takes, for each, the time from the click on its sidebar button to the
// first animation frame that shows its heading with its content: no
// "Laden..." left, and the rows of a list drawn. Right after the invoice
// list, its credit-note tab is clicked at once, before the list has read
// more than its first page (the soonest a user can click it). The rounds of the two
// administrations take turns. With BREVAAN_DEVSERVER_BEFORE naming another
// build's devserver, that build runs in the same rounds. Prints each screen's
// median on both and ten ÷ one, for each build; nothing here passes or fails
// on a time.
//
// Then the first visit of each screen: the page is opened afresh, the
// dashboard drawn whole, and a moment later (FIRST_CLICK_AFTER_MS, as a user
// who has read it) the screen's button clicked: its heading's frame and its
// whole screen's, against a later visit of the same screen (through the
// dashboard), in the same rounds for each build. The later visit is taken
// twice: the same moment after the dashboard is drawn as the first one (the
// ratio's yardstick), and at once (as this bench took it before): a click
// that comes right after a frame, as that one does, has nearly a whole
// frame's time before the next, and a click at any other moment does not:
// taken at once, a later visit's heading came a few milliseconds sooner than
// a first one's, whatever either's code cost.
//
//   cd ui && npx vitest run --config vitest.browser-bench.config.ts ../bench/screens.browser.ts
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEVSERVER, missingTools, openSession } from '../ui/e2e/devserver';
import type { Session } from '../ui/e2e/devserver';
import { seedAdministration } from './administration_seed';
import { median, load } from './figures';

const WAIT = 120_000;
const ROUNDS = 7;
const FIRST_ROUNDS = Number(process.env.BREVAAN_BENCH_FIRST_ROUNDS ?? 3);
const FIRST_CLICK_AFTER_MS = Number(process.env.BREVAAN_BENCH_FIRST_CLICK_MS ?? 1000);

const missing = missingTools('screens bench');

interface Screen {
  /** The sidebar button's label. */
  nav: string;
  /** The screen's heading. */
  heading: string;
  /** Whether the screen shows a list whose rows must be drawn. */
  rows: boolean;
  /**
   * A tab of the screen opened before it (`nav`), clicked at once once that
   * screen is drawn: the start of the tab's label. The rows are then those
   * under `rowsIn`.
   */
  tab?: string;
  rowsIn?: string;
}

/** The name a screen's figures go by. */
const nameOf = (screen: Screen) => (screen.tab ? `${screen.nav} › ${screen.tab}` : screen.nav);

const SCREENS: Screen[] = [
  { nav: 'Relaties', heading: 'Relaties', rows: true },
  { nav: 'Offertes', heading: 'Offertes', rows: false },
  { nav: 'Facturen', heading: 'Facturen', rows: true },
  { nav: 'Facturen', heading: 'Facturen', rows: true, tab: "Creditnota's", rowsIn: '[data-credit-note-table]' },
  { nav: 'Uitgaven', heading: 'Uitgaven', rows: true },
  { nav: 'BTW', heading: 'BTW Voorbereiding', rows: false },
  { nav: 'Rapporten', heading: 'Rapporten', rows: false },
  { nav: 'Instellingen', heading: 'Instellingen', rows: false },
  { nav: 'Dashboard', heading: 'Dashboard', rows: false },
];

interface Run {
  build: string;
  years: number;
  session?: Session;
  times: Map<string, number[]>;
  calls: Map<string, number[]>;
  names: Map<string, string[]>;
}

interface Opened {
  /** From the click to the frame that shows the screen. */
  ms: number;
  /** From the click to the frame that shows the screen's heading. */
  heading: number;
  /** Until the last answer of the core among the screen's calls came in. */
  calls: number;
  /** The screen's calls to the core: when each started after the click and the ms it took. */
  names: string[];
  /** How many script files the click made the page fetch. */
  scripts: number;
}

/** In the page: clicks the sidebar button and resolves when the screen is drawn. */
function openScreen(screen: Screen): Promise<Opened> {
  return new Promise<Opened>((resolve, reject) => {
    const tab = screen.tab;
    const button = tab
      ? [...document.querySelectorAll<HTMLButtonElement>('[role="tab"]')].find((b) => b.textContent?.startsWith(tab))
      : document.querySelector<HTMLButtonElement>(`button[aria-label="${screen.nav}"]`);
    if (!button) {
      reject(new Error(`no ${tab ? `tab ${tab}` : `sidebar button ${screen.nav}`}`));
      return;
    }
    const drawn = () => {
      const heading = document.querySelector('main h1') ?? document.querySelector('h1');
      if (heading?.textContent?.trim() !== screen.heading) return false;
      if (document.body.textContent?.includes('Laden...')) return false;
      return !screen.rows || document.querySelector(`${screen.rowsIn ?? ''} tbody tr`) !== null;
    };
    let started = 0;
    let heading = -1;
    const observer = new MutationObserver(() => {
      if (heading < 0) {
        const h = document.querySelector('main h1') ?? document.querySelector('h1');
        if (h?.textContent?.trim() === screen.heading) {
          heading = 0;
          requestAnimationFrame(() => (heading = performance.now() - started));
        }
      }
      if (!drawn()) return;
      observer.disconnect();
      requestAnimationFrame(() => {
        const ms = performance.now() - started;
        const calls = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).filter(
          (e) => e.name.includes('/__ipc/') && e.startTime >= started,
        );
        const scripts = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).filter(
          (e) => e.name.endsWith('.js') && e.startTime >= started,
        ).length;
        performance.clearResourceTimings();
        resolve({
          scripts,
          ms,
          heading: heading > 0 ? heading : ms,
          calls: Math.max(0, ...calls.map((e) => e.responseEnd - started)),
          names: calls.map((e) => `${e.name.slice(e.name.indexOf('/__ipc/') + 7).split('?')[0]} @${(e.startTime - started).toFixed(0)}+${(e.responseEnd - e.startTime).toFixed(0)}`),
        });
      });
    });
    observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true });
    performance.clearResourceTimings();
    started = performance.now();
    button.click();
  });
}

/** The sidebar's screens, each visited first once the page has been opened afresh. */
const FIRST_VISITS = SCREENS.filter((s) => !s.tab && s.nav !== 'Dashboard');
const DASHBOARD = SCREENS.find((s) => s.nav === 'Dashboard')!;

describe.skipIf(missing !== null)('every screen on one and ten years in Chromium', () => {
  const builds: [string, string][] = [['now', DEVSERVER]];
  if (process.env.BREVAAN_DEVSERVER_BEFORE) builds.unshift(['before', process.env.BREVAAN_DEVSERVER_BEFORE]);
  const runs: Run[] = builds.flatMap(([build]) =>
    [1, 10].map((years) => ({
      build,
      years,
      times: new Map(SCREENS.map((s) => [nameOf(s), []])),
      calls: new Map(SCREENS.map((s) => [nameOf(s), []])),
      names: new Map(),
    })),
  );

  beforeAll(async () => {
    for (const run of runs) {
      run.session = await openSession({
        name: `screens-bench-${run.build}-${run.years}`,
        viewport: { width: 1400, height: 900 },
        devserver: builds.find(([b]) => b === run.build)![1],
      });
      seedAdministration(run.session.dataDir, run.years);
      await run.session.page.reload();
      await run.session.page.getByRole('heading', { name: 'Recente Facturen' }).waitFor({ timeout: WAIT });
      // One round unmeasured: every screen's script is loaded and the file cache warm.
      for (const screen of SCREENS) await run.session.page.evaluate(openScreen, screen);
    }
  }, 900_000);

  afterAll(async () => {
    for (const run of runs) await run.session?.close();
  });

  it('opens every screen', async () => {
    console.log(`[bench] load at start ${load()}`);
    for (let r = 0; r < ROUNDS; r++) {
      for (const run of runs) {
        for (const screen of SCREENS) {
          const opened = await run.session!.page.evaluate(openScreen, screen);
          run.times.get(nameOf(screen))!.push(opened.ms);
          run.calls.get(nameOf(screen))!.push(opened.calls);
          run.names.set(nameOf(screen), opened.names);
        }
      }
    }
    for (const [build] of builds) {
      const one = runs.find((r) => r.build === build && r.years === 1)!;
      const ten = runs.find((r) => r.build === build && r.years === 10)!;
      let worst = 0;
      for (const screen of SCREENS) {
        const name = nameOf(screen);
        const a = median(one.times.get(name)!);
        const b = median(ten.times.get(name)!);
        worst = Math.max(worst, b / a);
        const callsA = median(one.calls.get(name)!);
        const callsB = median(ten.calls.get(name)!);
        console.log(
          `[bench] ${build}: ${name}: one year ${a.toFixed(0)} ms, ten years ${b.toFixed(0)} ms, ten ÷ one ${(b / a).toFixed(2)}× ` +
            `(the core's answers in by ${callsA.toFixed(0)} / ${callsB.toFixed(0)} ms; last round's calls, @start+ms, ten years': ` +
            `${ten.names.get(name)!.join(', ')}; one year's: ${one.names.get(name)!.join(', ')})`,
        );
      }
      console.log(`[bench] ${build}: the slowest ratio ${worst.toFixed(2)}× (goal ≤ 2×)`);
      expect(worst).toBeGreaterThan(0);
    }
    console.log(`[bench] load at end ${load()}`);
  }, 1_800_000);
});

describe.skipIf(missing !== null)('the first visit of every screen in Chromium', () => {
  const builds: [string, string][] = [['now', DEVSERVER]];
  if (process.env.BREVAAN_DEVSERVER_BEFORE) builds.unshift(['before', process.env.BREVAAN_DEVSERVER_BEFORE]);
  const sessions = new Map<string, Session>();
  type Figures = {
    first: number[];
    later: number[];
    firstHeading: number[];
    laterHeading: number[];
    atOnce: number[];
    atOnceHeading: number[];
    scripts: number[];
  };
  const figures = new Map<string, Figures>();
  const of = (build: string, nav: string) => {
    const key = `${build} ${nav}`;
    if (!figures.has(key))
      figures.set(key, { first: [], later: [], firstHeading: [], laterHeading: [], atOnce: [], atOnceHeading: [], scripts: [] });
    return figures.get(key)!;
  };

  beforeAll(async () => {
    for (const [build, devserver] of builds) {
      const session = await openSession({
        name: `first-visit-bench-${build}`,
        viewport: { width: 1400, height: 900 },
        devserver,
      });
      seedAdministration(session.dataDir, 1);
      sessions.set(build, session);
    }
  }, 900_000);

  afterAll(async () => {
    for (const session of sessions.values()) await session.close();
  });

  it('opens every screen a first time about as fast as a later time', async () => {
    console.log(`[bench] load at start ${load()}; first click ${FIRST_CLICK_AFTER_MS} ms after the dashboard`);
    for (let r = 0; r < FIRST_ROUNDS; r++) {
      for (const screen of FIRST_VISITS) {
        for (const [build] of builds) {
          const page = sessions.get(build)!.page;
          await page.reload();
          await page.getByRole('heading', { name: 'Recente Facturen' }).waitFor({ timeout: WAIT });
          // The whole dashboard drawn (its chart too), then a user's moment.
          await page.waitForFunction(() => !document.body.textContent?.includes('Laden...'), null, { timeout: WAIT });
          await page.waitForTimeout(FIRST_CLICK_AFTER_MS);
          const first = await page.evaluate(openScreen, screen);
          await page.evaluate(openScreen, DASHBOARD);
          const atOnce = await page.evaluate(openScreen, screen);
          await page.evaluate(openScreen, DASHBOARD);
          await page.waitForTimeout(FIRST_CLICK_AFTER_MS);
          const later = await page.evaluate(openScreen, screen);
          const f = of(build, screen.nav);
          f.first.push(first.ms);
          f.firstHeading.push(first.heading);
          f.later.push(later.ms);
          f.laterHeading.push(later.heading);
          f.atOnce.push(atOnce.ms);
          f.atOnceHeading.push(atOnce.heading);
          f.scripts.push(first.scripts);
        }
      }
    }
    for (const [build] of builds) {
      let worst = 0;
      for (const screen of FIRST_VISITS) {
        const f = of(build, screen.nav);
        const heading = median(f.firstHeading) / median(f.laterHeading);
        const whole = median(f.first) / median(f.later);
        worst = Math.max(worst, heading, whole);
        const atOnce = median(f.firstHeading) / median(f.atOnceHeading);
        console.log(
          `[bench] ${build}: first visit of ${screen.nav}: heading ${median(f.firstHeading).toFixed(0)} ms vs ` +
            `${median(f.laterHeading).toFixed(0)} ms later (${heading.toFixed(2)}×), whole screen ` +
            `${median(f.first).toFixed(0)} vs ${median(f.later).toFixed(0)} ms (${whole.toFixed(2)}×); ` +
            `a later visit at once: heading ${median(f.atOnceHeading).toFixed(0)} ms (${atOnce.toFixed(2)}×), ` +
            `whole screen ${median(f.atOnce).toFixed(0)} ms; script files fetched at the first click ${f.scripts.join(', ')}`,
        );
      }
      console.log(`[bench] ${build}: the slowest first visit ${worst.toFixed(2)}× a later one (goal ≤ 2×)`);
      expect(worst).toBeGreaterThan(0);
    }
    console.log(`[bench] load at end ${load()}`);
  }, 1_800_000);
});
