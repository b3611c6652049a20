// The invoice list's search at 100,000 invoices (ten years of 10,000) in
// Debian's Chromium through brevaan-devserver: from the first key typed into
// the search field of the unfiltered list ("9"), typed as soon as the list
// shows its first page (before the whole list is in), to the first
// animation frame that shows its result, beside the key after it ("99"),
// typed once the whole list is in; and the first key typed while the whole
// list is on its way (its read asked and not yet answered). Each round
// opens the page afresh for each first key. With
// BREVAAN_DEVSERVER_BEFORE naming another build's devserver, that build runs
// in the same rounds, in turns; BREVAAN_BENCH_SEARCH_ROUNDS sets how many
// (5). Prints the figures and the load; nothing here passes or fails on a
// time.
//
//   cd ui && npx vitest run --config vitest.browser-bench.config.ts ../bench/invoice_search.browser.ts
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from '../ui/e2e/database';
import { DEVSERVER, missingTools, openSession } from '../ui/e2e/devserver';
import type { Session } from '../ui/e2e/devserver';
import { median, load } from './figures';

const WAIT = 120_000;
const ROUNDS = Number(process.env.BREVAAN_BENCH_SEARCH_ROUNDS ?? 5);
const N = 100_000;

const missing = missingTools('invoice search bench');

function seed(dataDir: string): void {
  const company = String(sqlRows(dataDir, 'SELECT id FROM companies')[0]!.id);
  sqlRows(
    dataDir,
    `BEGIN;
     INSERT INTO businesses (id, company_id, name, country, is_customer, is_supplier, is_active, created_at)
       VALUES ('sb-1', '${company}', 'Bakkerij Jansen', 'NL', 1, 0, 1, '2016-01-01T00:00:00+00:00');
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${N - 1})
     INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, subtotal,
                           vat_total, total, created_at)
       SELECT printf('si-%06d', i), '${company}', 'sb-1', printf('INV-%04d-%04d', 2025 - i / 10000, i % 10000 + 1),
              printf('%04d-%02d-%02d', 2025 - i / 10000, 12 - (i / 800) % 12, 1 + i % 28),
              printf('%04d-%02d-%02d', 2025 - i / 10000, 12 - (i / 800) % 12, 1 + i % 28),
              CASE WHEN i % 3 THEN 'paid' ELSE 'sent' END, 100000, 21000, 121000 + i % 97,
              '2016-01-01T00:00:00+00:00' FROM n;
     COMMIT;`,
    { write: true },
  );
}

/** Milliseconds from typing `key` to the frame whose count line differs from the one before it. */
async function timeKey(page: Page, key: string): Promise<number> {
  await page.evaluate(() => {
    // The list's count line ("Toont 1–10 van 9000 facturen"), or null.
    const line = () => /Toont [^\n]* facturen/.exec(document.body.innerText)?.[0] ?? null;
    const w = window as unknown as { __searchShown?: Promise<number> };
    const before = line();
    w.__searchShown = new Promise<number>((resolve) => {
      let begun = -1;
      document.addEventListener('keydown', () => (begun = performance.now()), { capture: true, once: true });
      const observer = new MutationObserver(() => {
        // Its result: a count line of its own, nothing left loading.
        const now = line();
        if (begun < 0 || now === null || now === before || document.body.innerText.includes('Laden...')) return;
        observer.disconnect();
        requestAnimationFrame(() => resolve(performance.now() - begun));
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
  });
  await page.keyboard.type(key);
  return page.evaluate(() => (window as unknown as { __searchShown: Promise<number> }).__searchShown);
}

interface Run {
  build: string;
  session?: Session;
  first: number[];
  next: number[];
  during: number[];
}

/** Opens the invoice list afresh, noting in the page whether the whole list's read is on its way. */
async function openList(page: Page): Promise<void> {
  await page.reload();
  await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
  await page.evaluate(() => {
    const w = window as unknown as { __wholeListAsked?: number; __wholeListIn?: number };
    const fetched = window.fetch.bind(window);
    window.fetch = (input, init) => {
      // The whole list: get_invoices without a limit, a search or a relation.
      const whole = String(input instanceof Request ? input.url : input).endsWith('/get_invoices') &&
        !/"(limit|search|businessId|invoiceId)":(?!null)/.test(String(init?.body ?? ''));
      if (!whole) return fetched(input, init);
      w.__wholeListAsked = (w.__wholeListAsked ?? 0) + 1;
      return fetched(input, init).then((response) => {
        w.__wholeListIn = (w.__wholeListIn ?? 0) + 1;
        return response;
      });
    };
  });
  await page.getByRole('button', { name: 'Facturen' }).first().click();
  await page.getByText(/van 100000 facturen/).first().waitFor({ timeout: WAIT });
  await page.getByPlaceholder('Zoek factuurnummer of klant...').focus();
}

async function round(run: Run): Promise<void> {
  const page = run.session!.page;
  // The first page comes before the whole list: the first key is typed as
  // soon as the list shows, as a user who knows what to look for does; the
  // next once the whole list is in.
  await openList(page);
  // "9" keeps most of the list (years 2016-2019 and every number with a 9), "99" far fewer.
  run.first.push(await timeKey(page, '9'));
  // The whole list in: the table drawn and no longer waiting for the rest.
  await page.waitForFunction(
    () => document.querySelector('table[data-invoice-table]') && !document.querySelector('table[aria-busy="true"]'),
    null,
    { timeout: WAIT },
  );
  run.next.push(await timeKey(page, '9'));
  await page.getByPlaceholder('Zoek factuurnummer of klant...').fill('');
  // A moment later: the whole list's read asked and not yet answered.
  await openList(page);
  await page.waitForFunction(
    () => {
      const w = window as unknown as { __wholeListAsked?: number; __wholeListIn?: number };
      return (w.__wholeListAsked ?? 0) > 0;
    },
    null,
    { timeout: WAIT, polling: 5 },
  );
  await page.evaluate(() => {
    const w = window as unknown as { __wholeListIn?: number; __inAtKey?: number };
    document.addEventListener('keydown', () => (w.__inAtKey = w.__wholeListIn ?? 0), { capture: true, once: true });
  });
  const typed = await timeKey(page, '9');
  // Only a key typed before the whole list's answer came counts here.
  if ((await page.evaluate(() => (window as unknown as { __inAtKey?: number }).__inAtKey)) === 0) run.during.push(typed);
  await page.getByPlaceholder('Zoek factuurnummer of klant...').fill('');
}

describe.skipIf(missing !== null)('invoice search over 100,000 invoices in Chromium', () => {
  const builds: [string, string][] = [['now', DEVSERVER]];
  if (process.env.BREVAAN_DEVSERVER_BEFORE) builds.unshift(['before', process.env.BREVAAN_DEVSERVER_BEFORE]);
  const runs: Run[] = builds.map(([build]) => ({ build, first: [], next: [], during: [] }));

  beforeAll(async () => {
    for (const run of runs) {
      run.session = await openSession({
        name: `search-bench-${run.build}`,
        viewport: { width: 1400, height: 900 },
        devserver: builds.find(([b]) => b === run.build)![1],
      });
      seed(run.session.dataDir);
    }
  }, 900_000);

  afterAll(async () => {
    for (const run of runs) await run.session?.close();
  });

  it('filters at the first key about as fast as at the next', async () => {
    console.log(`[bench] load at start ${load()}`);
    for (let r = 0; r < ROUNDS; r++) for (const run of runs) await round(run);
    for (const run of runs) {
      expect(run.first.length).toBe(ROUNDS);
      console.log(
        `[bench] ${run.build}: search at ${N} invoices: first key ${median(run.first).toFixed(0)} ms median ` +
          `(${run.first.map((t) => t.toFixed(0)).join(', ')}), next key ${median(run.next).toFixed(0)} ms median ` +
          `(${run.next.map((t) => t.toFixed(0)).join(', ')}); first ÷ next ${(median(run.first) / median(run.next)).toFixed(2)}× (goal ≤ 2×)`,
      );
      console.log(
        `[bench] ${run.build}: the first key typed while the whole list is on its way ${median(run.during).toFixed(0)} ms ` +
          `median (${run.during.map((t) => t.toFixed(0)).join(', ')}); ÷ next ${(median(run.during) / median(run.next)).toFixed(2)}× (goal ≤ 2×)`,
      );
    }
    console.log(`[bench] load at end ${load()}`);
  }, 1_800_000);
});
