// The invoice editor with a long invoice beside a short one, in Debian's
// Chromium through brevaan-devserver: a draft of 120 lines and a draft of one
// line of the same customer. "Open" runs from the click on the invoice in the
// list to the end of the first frame that shows all its lines and its totals
// (its style, layout and paint included), and "first screen" from the same
// click to the end of the frame that shows the lines as far as the window
// reaches (or all of them) and the totals; "typing" from the first of 20 keys
// typed into the description of the last line to the end of the first frame
// that shows the whole text. Beside the open time it gives the longest frame
// of the open: the longest gap between two animation frames from the click to
// the frame that shows everything, or the longest task the browser reports
// (long tasks) if that is longer. The rounds take turns.
// With BREVAAN_DEVSERVER_BEFORE naming another build's devserver, that build
// runs in the same rounds (BREVAAN_BENCH_ROUNDS of them, 7 unless set). Prints the figures and the load; nothing here
// passes or fails on a time.
//
//   cd ui && npx vitest run --config vitest.browser-bench.config.ts ../bench/invoice_editor.browser.ts
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from '../ui/e2e/database';
import { DEVSERVER, missingTools, openSession } from '../ui/e2e/devserver';
import type { Session } from '../ui/e2e/devserver';
import { median, load, list } from './figures';

const WAIT = 60_000;
const ROUNDS = Number(process.env.BREVAAN_BENCH_ROUNDS ?? 7);
const KEYS = 'Werkzaamheden april ';
const SIZES = [1, 120] as const;

const missing = missingTools('invoice editor bench');

/** Two drafts of this year: INV-…-0001 with one line and INV-…-0120 with 120. */
function seed(dataDir: string): void {
  const company = String(sqlRows(dataDir, 'SELECT id FROM companies')[0]!.id);
  const year = new Date().getFullYear();
  const created = "'2026-01-01T00:00:00+00:00'";
  const range = (n: number) => `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${n - 1})`;
  const inserts = SIZES.map(
    (lines) => `
     INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, subtotal,
                           vat_total, total, created_at)
       VALUES ('bi-${lines}', '${company}', 'bb-1', 'INV-${year}-${String(lines).padStart(4, '0')}', '${year}-03-01',
               '${year}-03-31', 'draft', ${lines * 12500}, ${lines * 2625}, ${lines * 15125}, ${created});
     ${range(lines)} INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total,
                                                 created_at)
       SELECT printf('bil-${lines}-%03d', i), 'bi-${lines}', printf('Advies week %d', i + 1), 2.5, 5000, 21, 12500,
              ${created} FROM n;`,
  );
  sqlRows(
    dataDir,
    `BEGIN;
     INSERT INTO businesses (id, company_id, name, country, is_customer, is_supplier, is_active, created_at)
       VALUES ('bb-1', '${company}', 'Bakkerij Jansen', 'NL', 1, 0, 1, ${created});
     ${inserts.join('\n')}
     COMMIT;`,
    { write: true },
  );
}

/**
 * Arms the page's timer: from the first click (`text` null: until all `lines`
 * rows and the totals are shown) or the first keydown (until the last line's
 * description reads `text`) to the end of the next frame.
 */
function armTimer(page: Page, lines: number, text: string | null): Promise<void> {
  return page.evaluate(
    ([count, wanted]) => {
      const w = window as unknown as {
        __benchTime?: Promise<number>;
        __benchFrame?: number;
        __benchScreen?: number;
        __benchParts?: string;
        __benchFrameRows?: number;
      };
      w.__benchFrame = 0;
      w.__benchParts = '';
      w.__benchFrameRows = 0;
      w.__benchScreen = -1;
      let screenAsked = false;
      /** The lines drawn reach the window's bottom edge or are all there, and the totals show. */
      const screenful = () => {
        if (document.querySelector('[data-total="total"]') === null) return false;
        const rows = document.querySelectorAll('[data-line-index]');
        if (rows.length === count) return true;
        const lastRow = rows[rows.length - 1];
        return lastRow !== undefined && lastRow.getBoundingClientRect().bottom >= window.innerHeight;
      };
      w.__benchTime = new Promise<number>((resolve) => {
        let begun = -1;
        let done = false;
        // Every frame from the click on: the gap to the one before, the longest kept.
        let lastFrame = -1;
        const frames = (now: number) => {
          if (lastFrame >= 0 && now - lastFrame > w.__benchFrame!) {
            w.__benchFrame = now - lastFrame;
            w.__benchFrameRows = document.querySelectorAll('[data-line-index]').length;
          }
          lastFrame = now;
          if (!done) requestAnimationFrame(frames);
        };
        const tasks =
          typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes.includes('longtask')
            ? new PerformanceObserver((list) => {
                for (const task of list.getEntries()) {
                  if (begun >= 0 && task.startTime + task.duration >= begun) {
                    w.__benchFrame = Math.max(w.__benchFrame!, task.duration);
                  }
                }
              })
            : null;
        tasks?.observe({ type: 'longtask', buffered: false });
        // The parts of the longest frame over 50 ms the browser reports: its
        // scripts (the tasks before it, idle time between them not counted),
        // its frame callbacks, then style and layout (and the paint's recording).
        let longest = 0;
        const seeFrames = (entries: PerformanceEntryList) => {
          for (const entry of entries) {
            const frame = entry as PerformanceEntry & {
              renderStart: number;
              styleAndLayoutStart: number;
              scripts: { duration: number; forcedStyleAndLayoutDuration: number }[];
            };
            if (begun < 0 || frame.startTime + frame.duration < begun || frame.duration <= longest) continue;
            longest = frame.duration;
            const end = frame.startTime + frame.duration;
            const render = frame.renderStart > 0 ? frame.renderStart : end;
            const layout = frame.styleAndLayoutStart > 0 ? frame.styleAndLayoutStart : end;
            const script = frame.scripts.reduce((sum, x) => sum + x.duration, 0);
            const forced = frame.scripts.reduce((sum, x) => sum + x.forcedStyleAndLayoutDuration, 0);
            w.__benchParts =
              `${frame.duration.toFixed(0)} ms: scripts ${script.toFixed(0)} (of it style and layout ${forced.toFixed(0)}), ` +
              `frame callbacks ${(layout - render).toFixed(0)}, style and layout ${(end - layout).toFixed(0)}`;
          }
        };
        const longFrames =
          typeof PerformanceObserver === 'function' &&
          PerformanceObserver.supportedEntryTypes.includes('long-animation-frame')
            ? new PerformanceObserver((list) => seeFrames(list.getEntries()))
            : null;
        longFrames?.observe({ type: 'long-animation-frame', buffered: false });
        const holds = () => {
          if (wanted === null) {
            return (
              document.querySelectorAll('[data-line-index]').length === count &&
              document.querySelector('[data-total="total"]') !== null
            );
          }
          const field = document.querySelector<HTMLTextAreaElement>(`[data-line-index="${count - 1}"] textarea`);
          return field !== null && field.value === wanted;
        };
        const check = () => {
          if (begun < 0) return;
          if (wanted === null && !screenAsked && screenful()) {
            screenAsked = true;
            requestAnimationFrame(() => {
              const after = new MessageChannel();
              after.port1.onmessage = () => (w.__benchScreen = performance.now() - begun);
              after.port2.postMessage(null);
            });
          }
          if (!holds()) return;
          observer.disconnect();
          document.removeEventListener('input', check);
          // The frame's own style, layout and paint run after its callbacks: a
          // message sent from one is taken when that frame is drawn.
          requestAnimationFrame((now) => {
            const after = new MessageChannel();
            after.port1.onmessage = () => {
              const end = performance.now();
              done = true;
              if (lastFrame >= 0) w.__benchFrame = Math.max(w.__benchFrame!, now - lastFrame);
              // The long tasks of that frame are reported after it.
              setTimeout(() => {
                if (tasks) for (const task of tasks.takeRecords()) w.__benchFrame = Math.max(w.__benchFrame!, task.duration);
                tasks?.disconnect();
                if (longFrames) seeFrames(longFrames.takeRecords());
                longFrames?.disconnect();
                resolve(end - begun);
              }, 50);
            };
            after.port2.postMessage(null);
          });
        };
        document.addEventListener(
          wanted === null ? 'click' : 'keydown',
          () => {
            begun = performance.now();
            lastFrame = -1;
            requestAnimationFrame(frames);
          },
          { capture: true, once: true },
        );
        const observer = new MutationObserver(check);
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        // A typed text is a field's value, not the document: each key is looked at as well.
        document.addEventListener('input', check);
      });
    },
    [lines, text] as const,
  );
}

const elapsed = (page: Page) => page.evaluate(() => (window as unknown as { __benchTime: Promise<number> }).__benchTime);
/** From the click to the frame that showed the first screen of lines (read after `elapsed`). */
const firstScreen = (page: Page) => page.evaluate(() => (window as unknown as { __benchScreen: number }).__benchScreen);
/** The parts of the longest frame over 50 ms of the last timed step, if there was one (read after `elapsed`). */
const frameParts = (page: Page) => page.evaluate(() => (window as unknown as { __benchParts: string }).__benchParts);
/** The rows shown at the end of that frame (read after `elapsed`). */
const frameRows = (page: Page) => page.evaluate(() => (window as unknown as { __benchFrameRows: number }).__benchFrameRows);
/** The longest frame of the last timed step (read after `elapsed`). */
const longestFrame = (page: Page) => page.evaluate(() => (window as unknown as { __benchFrame: number }).__benchFrame);

interface Run {
  build: string;
  session?: Session;
  open: Record<number, number[]>;
  /** From the click to the first screen of lines. */
  screen: Record<number, number[]>;
  /** The longest frame of each open. */
  frame: Record<number, number[]>;
  typing: Record<number, number[]>;
}

async function round(run: Run, lines: number): Promise<void> {
  const page = run.session!.page;
  await page.reload();
  await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
  await page.getByRole('button', { name: 'Facturen' }).first().click();
  const number = `INV-${new Date().getFullYear()}-${String(lines).padStart(4, '0')}`;
  const row = page.getByText(number, { exact: true });
  await row.waitFor({ timeout: WAIT });
  await armTimer(page, lines, null);
  await row.click();
  run.open[lines]!.push(await elapsed(page));
  run.screen[lines]!.push(await firstScreen(page));
  run.frame[lines]!.push(await longestFrame(page));
  const parts = await frameParts(page);
  if (lines > 1) {
    console.log(
      `[bench] ${run.build}, ${lines} lines: longest frame ${run.frame[lines]!.at(-1)!.toFixed(0)} ms, ` +
        `${await frameRows(page)} rows shown after it` +
        (parts ? `; the longest the browser reports ${parts}` : ''),
    );
  }

  const last = page.locator(`[data-line-index="${lines - 1}"] textarea`);
  await last.click();
  await page.keyboard.press('End');
  await armTimer(page, lines, `Advies week ${lines}${KEYS}`);
  await page.keyboard.type(KEYS);
  run.typing[lines]!.push(await elapsed(page));
  expect(await last.inputValue()).toBe(`Advies week ${lines}${KEYS}`);
  // Leave without saving: the next round opens the stored draft again.
  page.once('dialog', (d) => void d.accept());
}

describe.skipIf(missing !== null)('the invoice editor with 120 lines beside one line in Chromium', () => {
  const builds: [string, string][] = [['now', DEVSERVER]];
  if (process.env.BREVAAN_DEVSERVER_BEFORE) builds.unshift(['before', process.env.BREVAAN_DEVSERVER_BEFORE]);
  const runs: Run[] = builds.map(([build]) => ({
    build,
    open: { 1: [], 120: [] },
    screen: { 1: [], 120: [] },
    frame: { 1: [], 120: [] },
    typing: { 1: [], 120: [] } }));

  beforeAll(async () => {
    for (const [i, [build, binary]] of builds.entries()) {
      const session = await openSession({
        name: `editor-bench-${build}`,
        viewport: { width: 1400, height: 900 },
        devserver: binary,
      });
      runs[i]!.session = session;
      seed(session.dataDir);
    }
  }, 600_000);

  afterAll(async () => {
    for (const run of runs) await run.session?.close();
  });

  it('opens and types', async () => {
    console.log(`[bench] load at start ${load()}`);
    for (let r = 0; r < ROUNDS; r++) {
      for (const run of runs) for (const lines of SIZES) await round(run, lines);
    }
    for (const run of runs) {
      for (const lines of SIZES) {
        console.log(
          `[bench] ${run.build}, ${lines} line(s): open ${median(run.open[lines]!).toFixed(0)} ms median ` +
            `(${list(run.open[lines]!)}), first screen ${median(run.screen[lines]!).toFixed(0)} ms median ` +
            `(${list(run.screen[lines]!)}), longest frame ${median(run.frame[lines]!).toFixed(0)} ms median ` +
            `(${list(run.frame[lines]!)}); ${KEYS.length} keys ${median(run.typing[lines]!).toFixed(0)} ms median ` +
            `(${list(run.typing[lines]!)})`,
        );
      }
      console.log(
        `[bench] ${run.build}: 120 lines ÷ 1 line: typing ${(median(run.typing[120]!) / median(run.typing[1]!)).toFixed(2)}×, ` +
          `open ${(median(run.open[120]!) / median(run.open[1]!)).toFixed(2)}×, ` +
          `first screen ${(median(run.screen[120]!) / median(run.screen[1]!)).toFixed(2)}× (goal ≤ 2× each); ` +
          `longest frame opening 120 lines ${Math.max(...run.frame[120]!).toFixed(0)} ms at most (goal ≤ 50 ms)`,
      );
    }
    console.log(`[bench] load at end ${load()}`);
  }, 1_800_000);
});
