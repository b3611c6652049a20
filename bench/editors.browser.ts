// What a user does inside the screens on one year of an active practice and
// on ten (bench/administration_seed.ts), in Debian's Chromium through
// brevaan-devserver: opening an invoice, a credit note and an expense from
// their lists, a credit note made from a paid invoice, the three "new"
// editors, saving a changed draft invoice, and another period chosen on the
// reports and the VAT page. Each step is prepared unmeasured (its screen
// opened, and the page left until no call to the core has run for a while);
// then the click or choice is made in the page, and the step's time runs
// until the last change of the page while calls to the core were still
// running or had just ended: the moment it settled. The rounds of the two
// administrations take turns. With BREVAAN_DEVSERVER_BEFORE naming another
// build's devserver, that build runs in the same rounds. Prints each step's
// median on both and ten ÷ one; nothing here passes or fails on a time.
//
//   cd ui && npx vitest run --config vitest.browser-bench.config.ts ../bench/editors.browser.ts
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { answerNextQuestion, DEVSERVER, missingTools, openSession } from '../ui/e2e/devserver';
import type { Session } from '../ui/e2e/devserver';
import { seedAdministration } from './administration_seed';
import { median, load } from './figures';

const WAIT = 120_000;
const ROUNDS = 7;

const missing = missingTools('editors bench');

/** What the measured step does in the page. */
type Act =
  | { click: string; text?: string }
  | { select: string; value: string };

interface Step {
  name: string;
  /** Brings the page to where the step starts (unmeasured). */
  prepare: (page: Page) => Promise<void>;
  act: Act;
  /** The heading the page shows once the step is done (its start). */
  heading: string;
}

/** Each page's devserver address, with its token. */
const urls = new WeakMap<Page, string>();

/** Away and back through the sidebar, so each round opens the screen anew. */
async function openScreen(page: Page, nav: string, heading: string, rows?: string) {
  const url = urls.get(page)!;
  const other = nav === 'Dashboard' ? 'Instellingen' : 'Dashboard';
  // An editor covers the sidebar: out of it first, with nothing left unsaved.
  // An editor opened from another goes back to that one.
  const back = page.getByRole('button', { name: 'Terug', exact: true });
  // An editor that holds what was never saved (a credit note made from an
  // invoice comes with its lines) asks first, and the devserver's answer is
  // to stay: the same editor still showing is answered "leave" the next time.
  for (let i = 0; i < 4 && (await back.count()) > 0; i++) {
    const before = await page.locator('h1').first().textContent();
    await back.first().click();
    await page.evaluate(settled, 100);
    if ((await back.count()) > 0 && (await page.locator('h1').first().textContent()) === before) {
      await answerNextQuestion(url, true);
    }
  }
  await page.locator(`button[aria-label="${other}"]`).click();
  await page.locator(`button[aria-label="${nav}"]`).click();
  await page.locator('h1', { hasText: heading }).first().waitFor({ timeout: WAIT });
  if (rows) await page.locator(rows).first().waitFor({ timeout: WAIT });
  await page.evaluate(settled, 400);
}

async function openCreditNotes(page: Page) {
  await openScreen(page, 'Facturen', 'Facturen', 'tbody tr');
  await page.locator('[role="tab"]', { hasText: "Creditnota's" }).click();
  await page.locator('[data-credit-note-table] tbody tr').first().waitFor({ timeout: WAIT });
  await page.evaluate(settled, 400);
}

async function openInvoiceOf(page: Page, status: string) {
  await openScreen(page, 'Facturen', 'Facturen', 'tbody tr');
  // Drafts are a twentieth of this year's invoices: not always on the first page.
  if (status === 'Concept') await page.locator('select[aria-label="Status"]').selectOption('draft');
  await page.locator('tbody tr', { hasText: status }).first().click();
  await page.locator('h1', { hasText: 'Factuur ' }).waitFor({ timeout: WAIT });
  await page.evaluate(settled, 400);
}

const STEPS: Step[] = [
  {
    name: 'Factuur openen',
    prepare: (page) => openScreen(page, 'Facturen', 'Facturen', 'tbody tr'),
    act: { click: 'tbody tr' },
    heading: 'Factuur ',
  },
  {
    name: 'Creditnota maken van een betaalde factuur',
    prepare: (page) => openInvoiceOf(page, 'Betaald'),
    act: { click: '[data-action-id="credit"]' },
    heading: 'Nieuwe creditnota',
  },
  {
    name: 'Creditnota openen',
    prepare: openCreditNotes,
    act: { click: '[data-credit-note-table] tbody tr' },
    heading: 'Creditnota ',
  },
  {
    name: 'Concept-factuur opslaan',
    prepare: async (page) => {
      await openInvoiceOf(page, 'Concept');
      // One more letter at the end: the field selects its text on focus, and
      // the text saved in an earlier round must not come back unchanged.
      const description = page.locator('[aria-label^="Omschrijving"]').first();
      await description.focus();
      await description.press('End');
      await description.pressSequentially('x');
    },
    act: { click: '[data-action-id="save"]' },
    heading: 'Factuur ',
  },
  {
    name: 'Uitgave openen',
    prepare: (page) => openScreen(page, 'Uitgaven', 'Uitgaven', 'tbody tr'),
    act: { click: 'tbody tr' },
    heading: 'Uitgave Bewerken',
  },
  {
    name: 'Nieuwe Factuur',
    prepare: (page) => openScreen(page, 'Facturen', 'Facturen', 'tbody tr'),
    act: { click: 'button', text: 'Nieuwe Factuur' },
    heading: 'Nieuwe Factuur',
  },
  {
    name: 'Nieuwe Uitgave',
    prepare: (page) => openScreen(page, 'Uitgaven', 'Uitgaven', 'tbody tr'),
    act: { click: 'button', text: 'Nieuwe Uitgave' },
    heading: 'Nieuwe Uitgave',
  },
  {
    name: 'Nieuwe Offerte',
    prepare: (page) => openScreen(page, 'Offertes', 'Offertes'),
    act: { click: 'button', text: 'Nieuwe Offerte' },
    heading: 'Nieuwe offerte',
  },
  {
    name: 'Rapporten per maand',
    prepare: (page) => openScreen(page, 'Rapporten', 'Rapporten'),
    act: { select: 'select[aria-label="Periode"]', value: 'month' },
    heading: 'Rapporten',
  },
  {
    name: 'BTW van het eerste kwartaal',
    prepare: (page) => openScreen(page, 'BTW', 'BTW Voorbereiding'),
    act: { select: 'select[aria-label="Kwartaal"]', value: '1' },
    heading: 'BTW Voorbereiding',
  },
];

/**
 * In the page: counts the calls to the core that are running (once per
 * page; the bridge looks `fetch` up at every call).
 */
function countCalls() {
  const w = window as unknown as { __calls?: { running: number; last: number } };
  if (w.__calls) return;
  const calls = { running: 0, last: performance.now() };
  w.__calls = calls;
  const fetched = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const ipc = String(input instanceof Request ? input.url : input).includes('/__ipc/');
    if (!ipc) return fetched(input, init);
    calls.running++;
    const done = () => {
      calls.running--;
      calls.last = performance.now();
    };
    const answer = fetched(input, init);
    answer.then(done, done);
    return answer;
  };
}

/** In the page: resolves once no call has run and nothing changed for `quietMs`. */
function settled(quietMs: number): Promise<void> {
  const calls = (window as unknown as { __calls: { running: number; last: number } }).__calls;
  return new Promise((resolve) => {
    let changed = performance.now();
    const observer = new MutationObserver(() => {
      changed = performance.now();
    });
    observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
    const look = () => {
      const now = performance.now();
      if (calls.running === 0 && now - calls.last >= quietMs && now - changed >= quietMs) {
        observer.disconnect();
        resolve();
      } else setTimeout(look, 20);
    };
    look();
  });
}

interface Done {
  /** From the act to the page's last change before it settled. */
  ms: number;
  /** The step's calls to the core: when each started after the act and the ms it took. */
  names: string[];
}

/** In the page: does the step's act and resolves when the page has settled. */
function runStep({ act, heading }: { act: Act; heading: string }): Promise<Done> {
  const QUIET = 250;
  const calls = (window as unknown as { __calls: { running: number; last: number } }).__calls;
  return new Promise<Done>((resolve, reject) => {
    const target =
      'click' in act
        ? [...document.querySelectorAll<HTMLElement>(act.click)].find((e) => act.text === undefined || e.textContent?.includes(act.text))
        : document.querySelector<HTMLSelectElement>(act.select);
    if (!target) {
      reject(new Error(`nothing to act on: ${JSON.stringify(act)}`));
      return;
    }
    let last = 0;
    const shown = () => {
      const h = document.querySelector('main h1') ?? document.querySelector('h1');
      return (h?.textContent ?? '').trim().startsWith(heading) && !document.body.textContent?.includes('Laden...');
    };
    const observer = new MutationObserver(() => {
      if (calls.running > 0 || performance.now() - calls.last < QUIET) last = performance.now();
    });
    observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
    performance.clearResourceTimings();
    const started = performance.now();
    calls.last = started;
    const look = () => {
      const now = performance.now();
      if (calls.running === 0 && now - calls.last >= QUIET && now - last >= QUIET && shown()) {
        observer.disconnect();
        if (last === 0 && calls.last === started) {
          reject(new Error(`the step changed nothing and called nothing: ${JSON.stringify(act)}`));
          return;
        }
        const entries = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).filter(
          (e) => e.name.includes('/__ipc/') && e.startTime >= started,
        );
        resolve({
          ms: Math.max(last, ...entries.map((e) => e.responseEnd)) - started,
          names: entries.map(
            (e) => `${e.name.slice(e.name.indexOf('/__ipc/') + 7).split('?')[0]} @${(e.startTime - started).toFixed(0)}+${(e.responseEnd - e.startTime).toFixed(0)}`,
          ),
        });
      } else setTimeout(look, 10);
    };
    if ('click' in act) target.click();
    else {
      const select = target as HTMLSelectElement;
      select.value = act.value;
      select.dispatchEvent(new Event('change', { bubbles: true }));
    }
    setTimeout(look, 10);
  });
}

interface Run {
  build: string;
  years: number;
  session?: Session;
  times: Map<string, number[]>;
  names: Map<string, string[]>;
}

describe.skipIf(missing !== null)('steps inside the screens on one and ten years in Chromium', () => {
  const builds: [string, string][] = [['now', DEVSERVER]];
  if (process.env.BREVAAN_DEVSERVER_BEFORE) builds.unshift(['before', process.env.BREVAAN_DEVSERVER_BEFORE]);
  const only = process.env.BREVAAN_BENCH_STEPS?.split(',');
  const steps = only ? STEPS.filter((s) => only.some((o) => s.name.startsWith(o))) : STEPS;
  const runs: Run[] = builds.flatMap(([build]) =>
    [1, 10].map((years) => ({ build, years, times: new Map(steps.map((s) => [s.name, []])), names: new Map() })),
  );

  const once = async (run: Run, step: Step) => {
    const page = run.session!.page;
    try {
      await step.prepare(page);
    } catch (e) {
      const shot = `/tmp/editors-bench-${run.build}-${run.years}.png`;
      await page.screenshot({ path: shot }).catch(() => {});
      throw new Error(`preparing "${step.name}" (${run.build}, ${run.years} years; the page: ${shot}): ${String(e)}`);
    }
    const done = await page.evaluate(runStep, { act: step.act, heading: step.heading });
    run.names.set(step.name, done.names);
    return done.ms;
  };

  beforeAll(async () => {
    for (const run of runs) {
      run.session = await openSession({
        name: `editors-bench-${run.build}-${run.years}`,
        viewport: { width: 1400, height: 900 },
        devserver: builds.find(([b]) => b === run.build)![1],
      });
      urls.set(run.session.page, run.session.url);
      seedAdministration(run.session.dataDir, run.years);
      await run.session.page.reload();
      await run.session.page.getByRole('heading', { name: 'Recente Facturen' }).waitFor({ timeout: WAIT });
      await run.session.page.evaluate(countCalls);
      // One round unmeasured: every screen's script is loaded and the file cache warm.
      for (const step of steps) await once(run, step);
    }
  }, 900_000);

  afterAll(async () => {
    for (const run of runs) await run.session?.close();
  });

  it('takes every step', async () => {
    console.log(`[bench] load at start ${load()}`);
    for (let r = 0; r < ROUNDS; r++) {
      for (const run of runs) {
        for (const step of steps) run.times.get(step.name)!.push(await once(run, step));
      }
    }
    for (const [build] of builds) {
      const one = runs.find((r) => r.build === build && r.years === 1)!;
      const ten = runs.find((r) => r.build === build && r.years === 10)!;
      let worst = 0;
      for (const step of steps) {
        const a = median(one.times.get(step.name)!);
        const b = median(ten.times.get(step.name)!);
        worst = Math.max(worst, b / a);
        console.log(
          `[bench] ${build}: ${step.name}: one year ${a.toFixed(0)} ms, ten years ${b.toFixed(0)} ms, ten ÷ one ${(b / a).toFixed(2)}× ` +
            `(last round's calls, @start+ms, ten years': ${ten.names.get(step.name)!.join(', ')}; one year's: ${one.names.get(step.name)!.join(', ')})`,
        );
      }
      console.log(`[bench] ${build}: the slowest ratio ${worst.toFixed(2)}× (goal ≤ 2×)`);
      expect(worst).toBeGreaterThan(0);
    }
    console.log(`[bench] load at end ${load()}`);
  }, 1_800_000);
});
