// The due-date reminders at start, in Debian's Chromium through brevaan-devserver,
// on a large home: 100,000 invoices of which 33,333 are sent and overdue. The
// bell and the first reminder check run as the page starts; this times, in the
// page, the reminders' own road: from the first `get_invoice_notifications`
// request to the later of the last one's answer read and the check's cooldown
// written (its last step when it showed something). Two starts: a first one,
// with no reminder shown before (every overdue invoice is due for one), and one
// within the day after it, when every invoice is still in its cooldown. Also
// prints how much those calls sent and how many notifications the check showed.
//
// With BREVAAN_DEVSERVER_BEFORE naming another build's devserver, that build
// runs in the same rounds, taking turns. Prints the figures and the load;
// nothing here passes or fails on a time.
//
//   cd ui && npx vitest run --config vitest.browser-bench.config.ts ../bench/reminders_start.browser.ts
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from '../ui/e2e/database';
import { DEVSERVER, missingTools, openSession, testRecord } from '../ui/e2e/devserver';
import type { Session } from '../ui/e2e/devserver';
import { median, load, list } from './figures';

const WAIT = 60_000;
const ROUNDS = Number(process.env.BREVAAN_BENCH_ROUNDS ?? 7);
const INVOICES = 100_000;
const COOLDOWN_KEY = 'invoice_notification_cooldown_v1';

const missing = missingTools('reminders at start bench');

/** 100,000 invoices; every third sent and overdue, the others paid. */
function seed(dataDir: string): void {
  const company = String(sqlRows(dataDir, 'SELECT id FROM companies')[0]!.id);
  const created = "'2025-01-01T00:00:00+00:00'";
  sqlRows(
    dataDir,
    `BEGIN;
     INSERT INTO businesses (id, company_id, name, country, is_customer, is_supplier, is_active, created_at)
       VALUES ('rb-1', '${company}', 'Klant', 'NL', 1, 0, 1, ${created});
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${INVOICES - 1})
     INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status,
                           subtotal, vat_total, total, created_at)
       SELECT printf('ri-%06d', i), '${company}', 'rb-1', printf('INV-%06d', i),
              date('2020-01-01', printf('+%d days', i % 1800)), date('2020-01-31', printf('+%d days', i % 1800)),
              CASE WHEN i % 3 = 0 THEN 'sent' ELSE 'paid' END, 10000, 2100, 12100, ${created} FROM n;
     COMMIT;`,
    { write: true },
  );
}

/**
 * Before the page's own scripts: every `get_invoice_notifications` call timed
 * from its request to its answer read, and the moment the cooldown is written.
 */
function watchReminders(): void {
  const w = window as unknown as {
    __reminders: { calls: { start: number; end: number }[]; cooldownAt: number };
  };
  w.__reminders = { calls: [], cooldownAt: -1 };
  const fetch0 = window.fetch.bind(window);
  window.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    if (!url.includes('get_invoice_notifications')) return fetch0(input, init);
    const call = { start: performance.now(), end: -1 };
    w.__reminders.calls.push(call);
    const response = await fetch0(input, init);
    const json = response.json.bind(response);
    response.json = async () => {
      const value: unknown = await json();
      call.end = performance.now();
      return value;
    };
    return response;
  };
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key: string, value: string) {
    setItem.call(this, key, value);
    if (key === 'invoice_notification_cooldown_v1') w.__reminders.cooldownAt = performance.now();
  };
}

interface Start {
  ms: number;
  bytes: number;
  calls: number;
}

/** Loads the page and waits for the reminders' road to end; `fresh` clears the cooldown first. */
async function start(session: Session, fresh: boolean): Promise<Start> {
  const page: Page = session.page;
  if (fresh) await page.evaluate((key) => window.localStorage.removeItem(key), COOLDOWN_KEY);
  const shownBefore = (await testRecord(session.url)).notifications.length;
  await page.reload();
  await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
  const read = () =>
    page.evaluate(
      () => (window as unknown as { __reminders: { calls: { start: number; end: number }[]; cooldownAt: number } }).__reminders,
    );
  // The check has ended once its calls are answered and, when it showed reminders, its cooldown written.
  const deadline = Date.now() + WAIT;
  for (;;) {
    const r = await read();
    const answered = r.calls.length > 0 && r.calls.every((c) => c.end >= 0);
    const shown = (await testRecord(session.url)).notifications.length - shownBefore;
    if (answered && (!fresh || r.cooldownAt >= 0) && (fresh ? shown > 0 : true)) {
      // A start within the day shows nothing; give a late second call a moment to begin.
      await new Promise((res) => setTimeout(res, 300));
      const settled = await read();
      if (settled.calls.length === r.calls.length && settled.calls.every((c) => c.end >= 0)) {
        const bytes = await page.evaluate(() =>
          performance
            .getEntriesByType('resource')
            .filter((e) => e.name.includes('get_invoice_notifications'))
            .reduce((n, e) => n + (e as PerformanceResourceTiming).encodedBodySize, 0),
        );
        const first = Math.min(...settled.calls.map((c) => c.start));
        const last = Math.max(...settled.calls.map((c) => c.end), settled.cooldownAt);
        if (!fresh) expect(shown).toBe(0);
        return { ms: last - first, bytes, calls: settled.calls.length };
      }
    }
    if (Date.now() > deadline) throw new Error(`the reminders did not end: ${JSON.stringify(r)}`);
    await new Promise((res) => setTimeout(res, 50));
  }
}

interface Run {
  build: string;
  session?: Session;
  first: Start[];
  again: Start[];
}

describe.skipIf(missing !== null)('the reminders at start on a large home in Chromium', () => {
  const builds: [string, string][] = [['now', DEVSERVER]];
  if (process.env.BREVAAN_DEVSERVER_BEFORE) builds.unshift(['before', process.env.BREVAAN_DEVSERVER_BEFORE]);
  const runs: Run[] = builds.map(([build]) => ({ build, first: [], again: [] }));

  beforeAll(async () => {
    for (const [i, [build, binary]] of builds.entries()) {
      const session = await openSession({
        name: `reminders-${build}`,
        viewport: { width: 1400, height: 900 },
        devserver: binary,
        preparePage: (page) => page.addInitScript(watchReminders),
      });
      runs[i]!.session = session;
      seed(session.dataDir);
    }
  }, 600_000);

  afterAll(async () => {
    for (const run of runs) await run.session?.close();
  });

  it('times the reminders of a first start and of one within the day', async () => {
    console.log(`[bench] load at start ${load()}`);
    for (let r = 0; r < ROUNDS; r++) {
      for (const run of runs) {
        run.first.push(await start(run.session!, true));
        run.again.push(await start(run.session!, false));
      }
    }
    const shown = async (run: Run) => (await testRecord(run.session!.url)).notifications.length / ROUNDS;
    for (const run of runs) {
      for (const [name, starts] of [['first start', run.first], ['start within the day', run.again]] as const) {
        console.log(
          `[bench] ${run.build}, ${name}: reminders ${median(starts.map((s) => s.ms)).toFixed(0)} ms median ` +
            `(${list(starts.map((s) => s.ms))}); ${starts[0]!.calls} call(s), ${(median(starts.map((s) => s.bytes)) / 1e6).toFixed(2)} MB`,
        );
      }
      console.log(`[bench] ${run.build}: ${await shown(run)} notifications shown per first start`);
    }
    if (runs.length === 2) {
      for (const key of ['first', 'again'] as const) {
        const ratio = median(runs[1]![key].map((s) => s.ms)) / median(runs[0]![key].map((s) => s.ms));
        console.log(`[bench] now ÷ before, ${key === 'first' ? 'first start' : 'start within the day'}: ${ratio.toFixed(2)}×`);
      }
    }
    console.log(`[bench] load at end ${load()}`);
  }, 1_800_000);
});
