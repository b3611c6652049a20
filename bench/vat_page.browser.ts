// The VAT page in Debian's Chromium through brevaan-devserver, over ten years
// of an active practice (2,000 invoices a year with 10 lines each, 5,000
// credit notes with 2 lines, 20,000 expenses with one line, 200 relations):
// how long from choosing a quarter not seen before to the first animation
// frame that shows its rubrics, and from clicking "BTW" to the starting
// quarter's rubrics. Prints the figures (median of every choice over a few
// page loads) and the machine's load; nothing here passes or fails on a time.
//
//   cd ui && npx vitest run --config vitest.browser-bench.config.ts
import { loadavg } from 'node:os';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from '../ui/e2e/database';
import { missingTools, openSession } from '../ui/e2e/devserver';
import type { Session } from '../ui/e2e/devserver';
import { median } from './figures';

const WAIT = 60_000;
const ROUNDS = 3;
const YEARS = 10;
const LAST_YEAR = new Date().getFullYear() - 1;
const FIRST_YEAR = LAST_YEAR - YEARS + 1;

const missing = missingTools('VAT page bench');

/** Ten years of documents in one transaction, straight into the devserver's database. */
function seed(dataDir: string): void {
  const company = String(sqlRows(dataDir, 'SELECT id FROM companies')[0]!.id);
  const date = (year: string, i: string) => `printf('%04d-%02d-%02d', ${year}, 1 + ${i} % 12, 1 + ${i} % 28)`;
  const range = (n: number) => `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${n - 1})`;
  const created = "'2016-01-01T00:00:00+00:00'";
  sqlRows(
    dataDir,
    `BEGIN;
     ${range(200)} INSERT INTO businesses (id, company_id, name, country, vat_number, is_customer, is_supplier, is_active, created_at)
       SELECT printf('vb-%03d', i), '${company}', printf('Relatie %d', i),
              CASE i % 6 WHEN 0 THEN 'NL' WHEN 1 THEN 'Nederland' WHEN 2 THEN 'BE' WHEN 3 THEN 'Duitsland'
                         WHEN 4 THEN 'USA' ELSE NULL END,
              CASE WHEN i % 2 THEN 'X1' ELSE NULL END, 1, 0, 1, ${created} FROM n;
     ${range(YEARS * 2000)} INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date,
                                                   status, subtotal, vat_total, total, created_at)
       SELECT printf('vi-%05d', i), '${company}', printf('vb-%03d', i % 200),
              printf('INV-%04d-%05d', ${FIRST_YEAR} + i / 2000, i), ${date(`${FIRST_YEAR} + i / 2000`, 'i')},
              ${date(`${FIRST_YEAR} + i / 2000`, 'i')}, CASE WHEN i % 10 THEN 'paid' ELSE 'draft' END,
              100000, 17000, 117000, ${created} FROM n;
     ${range(YEARS * 2000 * 10)} INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate,
                                                          total, created_at)
       SELECT printf('vil-%06d', i), printf('vi-%05d', i / 10), 'Werk', 1, 10000,
              CASE WHEN (i % 10) % 3 THEN 21 ELSE 9 END, 10000, ${created} FROM n;
     ${range(5000)} INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number,
                                              credit_note_date, status, subtotal, vat_total, total, created_at)
       SELECT printf('vc-%04d', i), '${company}', printf('vb-%03d', i % 200),
              printf('vi-%05d', (i % ${YEARS}) * 2000 + (i * 7) % 2000), printf('CN-%05d', i),
              ${date(`${FIRST_YEAR} + i % ${YEARS}`, 'i')}, 'sent', 20000, 4200, 24200, ${created} FROM n;
     ${range(10000)} INSERT INTO credit_note_lines (id, credit_note_id, description, quantity, unit_price, vat_rate,
                                                     total, created_at)
       SELECT printf('vcl-%05d', i), printf('vc-%04d', i / 2), printf('r%d', i % 2), 1, 10000, 21, 10000, ${created} FROM n;
     ${range(20000)} INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category,
                                           payment_method, created_at)
       SELECT printf('ve-%05d', i), '${company}', ${date(`${FIRST_YEAR} + i % ${YEARS}`, 'i')}, 'Uitgave', 5000, 1050,
              CASE i % 4 WHEN 0 THEN 'Software' WHEN 1 THEN 'Reiskosten' WHEN 2 THEN 'Kantoor' ELSE 'travel' END,
              'card', ${created} FROM n;
     ${range(20000)} INSERT INTO expense_lines (id, expense_id, description, quantity, unit_price, vat_rate, total,
                                                created_at)
       SELECT printf('vel-%05d', i), printf('ve-%05d', i), 'x', 1, 5000, 21, 5000, ${created} FROM n;
     COMMIT;`,
    { write: true },
  );
}

/**
 * Runs `act` and answers the milliseconds from its first click or change in
 * the page to the first animation frame showing `label` as the period with
 * its rubrics.
 */
async function timeUntilShown(page: Page, label: string, act: () => Promise<void>): Promise<number> {
  await page.evaluate((wanted) => {
    const w = window as unknown as { __vatShown?: Promise<number> };
    w.__vatShown = new Promise<number>((resolve) => {
      let start = -1;
      const begin = () => {
        if (start < 0) start = performance.now();
      };
      document.addEventListener('click', begin, { capture: true, once: true });
      document.addEventListener('change', begin, { capture: true, once: true });
      const observer = new MutationObserver(() => {
        const period = document.querySelector('[data-testid="vat-period"]')?.textContent;
        if (start < 0 || period !== wanted || !document.querySelector('[data-testid="rubric-5a"]')) return;
        observer.disconnect();
        requestAnimationFrame(() => resolve(performance.now() - start));
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
  }, label);
  await act();
  return page.evaluate(() => (window as unknown as { __vatShown: Promise<number> }).__vatShown);
}

describe.skipIf(missing !== null)('VAT page over ten years in Chromium', () => {
  let session: Session | undefined;
  let page: Page;

  beforeAll(async () => {
    session = await openSession({ name: 'vat-bench', viewport: { width: 1400, height: 900 } });
    page = session.page;
    const seeded = performance.now();
    seed(session.dataDir);
    console.log(`[bench] seeded ten years in ${Math.round(performance.now() - seeded)} ms`);
  }, 600_000);

  afterAll(() => session?.close());

  it('shows a quarter soon after it is chosen', async () => {
    const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');
    console.log(`[bench] load at start ${load()}`);
    let coreCalls = 0;
    page.on('request', (r) => {
      if (r.url().includes('/__ipc/')) coreCalls++;
    });
    const startQuarter = Math.floor(new Date().getMonth() / 3) + 1;
    const opened: number[] = [];
    const chosen: number[] = [];
    const callsPerChoice: number[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      await page.reload();
      await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
      opened.push(
        await timeUntilShown(page, `Q${startQuarter} ${LAST_YEAR}`, () =>
          page.getByRole('button', { name: 'BTW' }).first().click(),
        ),
      );
      for (const q of [1, 2, 3, 4].filter((q) => q !== startQuarter)) {
        const before = coreCalls;
        chosen.push(
          await timeUntilShown(page, `Q${q} ${LAST_YEAR}`, () =>
            page.getByLabel('Kwartaal', { exact: true }).selectOption(String(q)).then(() => {}),
          ),
        );
        callsPerChoice.push(coreCalls - before);
      }
    }
    expect(await page.getByTestId('rubric-5a').textContent()).toMatch(/€/);
    console.log(
      `[bench] VAT page, ten years: quarter chosen -> rubrics on screen ${median(chosen).toFixed(0)} ms median ` +
        `(${chosen.map((t) => t.toFixed(0)).join(', ')}; goal < 300 ms); ` +
        `"BTW" clicked -> first quarter ${median(opened).toFixed(0)} ms median (${opened.map((t) => t.toFixed(0)).join(', ')}); ` +
        `core calls per quarter: ${callsPerChoice.join(', ')}`,
    );
    console.log(`[bench] load at end ${load()}`);
  }, 600_000);
});
