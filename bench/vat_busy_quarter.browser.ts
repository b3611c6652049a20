// The VAT page of a busy quarter in Debian's Chromium through brevaan-devserver:
// one quarter of 2,500 documents (1,500 invoices of ten lines, 250 sent credit
// notes of two lines, 750 expenses of one line; one document in five stored
// with amounts that differ from its lines), 200 relations at home, in the EU,
// outside it and without a country. Times the whole road of a user's choice:
// from choosing the quarter on the page to the first animation frame that
// shows its figures, against the same figures computed straight from SQL over
// the same file by Debian's sqlite3 (a whole process, as a user's own query
// would run). The page's figures must equal SQL's to the cent. Also prints
// how much `get_vat_documents` sent for the quarter.
//
// With BREVAAN_DEVSERVER_BEFORE naming another build's devserver, that build
// runs in the same rounds, taking turns. Prints the figures and the load;
// nothing here passes or fails on a time.
//
//   cd ui && npx vitest run --config vitest.browser-bench.config.ts ../bench/vat_busy_quarter.browser.ts
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from '../ui/e2e/database';
import { DEVSERVER, missingTools, openSession } from '../ui/e2e/devserver';
import type { Session } from '../ui/e2e/devserver';
import { median, load, list } from './figures';

const WAIT = 60_000;
const ROUNDS = Number(process.env.BREVAAN_BENCH_ROUNDS ?? 7);
const YEAR = new Date().getFullYear() - 1;
// The page opens on the current quarter of the newest year; the busy one is the next.
const START_QUARTER = Math.floor(new Date().getMonth() / 3) + 1;
const BUSY_QUARTER = (START_QUARTER % 4) + 1;
const FIRST_MONTH = (BUSY_QUARTER - 1) * 3 + 1;
const FROM = `${YEAR}-${String(FIRST_MONTH).padStart(2, '0')}-01`;
const TO = `${YEAR}-${String(FIRST_MONTH + 2).padStart(2, '0')}-31`;

const missing = missingTools('VAT busy quarter bench');

const range = (n: number) => `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${n - 1})`;
const date = (i: string) => `printf('%04d-%02d-%02d', ${YEAR}, ${FIRST_MONTH} + ${i} % 3, 1 + ${i} % 28)`;
/** A line's VAT in whole cents, halves away from zero. */
const vatOf = (total: string, rate: string) =>
  `(CASE WHEN ${total} >= 0 THEN CAST((${total} * ${rate} + 50) / 100 AS INTEGER)
         ELSE -CAST((-${total} * ${rate} + 50) / 100 AS INTEGER) END)`;

/** The busy quarter, in one transaction, straight into the devserver's database. */
function seed(dataDir: string): void {
  const company = String(sqlRows(dataDir, 'SELECT id FROM companies')[0]!.id);
  const category = String(
    sqlRows(dataDir, `SELECT name FROM expense_categories WHERE company_id = '${company}' AND is_vat_deductible = 1 LIMIT 1`)[0]!.name,
  );
  const created = "'2025-01-01T00:00:00+00:00'";
  const stored = (lines: string, parent: string, skew: string) => `
       (SELECT sum(total) FROM ${lines} WHERE ${parent} = d.id),
       (SELECT sum(${vatOf('total', 'vat_rate')}) FROM ${lines} WHERE ${parent} = d.id) + ${skew}`;
  sqlRows(
    dataDir,
    `BEGIN;
     ${range(200)} INSERT INTO businesses (id, company_id, name, country, vat_number, is_customer, is_supplier, is_active, created_at)
       SELECT printf('qb-%03d', i), '${company}', printf('Relatie %d', i),
              CASE i % 6 WHEN 0 THEN 'NL' WHEN 1 THEN 'Nederland' WHEN 2 THEN 'BE' WHEN 3 THEN 'BE'
                         WHEN 4 THEN 'USA' ELSE NULL END,
              CASE WHEN i % 2 THEN 'X1' ELSE NULL END, 1, 0, 1, ${created} FROM n;
     ${range(15000)} INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total, created_at)
       SELECT printf('qil-%05d', i), printf('qi-%04d', i / 10), printf('Werkzaamheden %d', i % 10), 1,
              1000 + (i * 37) % 9000, CASE i % 5 WHEN 0 THEN 9 WHEN 1 THEN 0 ELSE 21 END, 1000 + (i * 37) % 9000,
              ${created} FROM n;
     ${range(1500)} INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status,
                                            subtotal, vat_total, total, created_at)
       SELECT printf('qi-%04d', i), '${company}', printf('qb-%03d', i % 200), printf('INV-%d-%04d', ${YEAR}, i),
              ${date('i')}, ${date('i')}, CASE i % 3 WHEN 0 THEN 'sent' ELSE 'paid' END, 0, 0, 0, ${created} FROM n;
     UPDATE invoices AS d SET (subtotal, vat_total) = (SELECT ${stored('invoice_lines', 'invoice_id', "CASE WHEN substr(d.id, 4) % 5 = 0 THEN 100 ELSE 0 END")})
       WHERE id LIKE 'qi-%';
     UPDATE invoices SET total = subtotal + vat_total WHERE id LIKE 'qi-%';
     ${range(500)} INSERT INTO credit_note_lines (id, credit_note_id, description, quantity, unit_price, vat_rate, total, created_at)
       SELECT printf('qcl-%04d', i), printf('qc-%03d', i / 2), printf('Correctie %d', i % 2), 1, 500 + i,
              CASE i % 5 WHEN 0 THEN 9 WHEN 1 THEN 0 ELSE 21 END, 500 + i, ${created} FROM n;
     ${range(250)} INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number,
                                             credit_note_date, status, subtotal, vat_total, total, created_at)
       SELECT printf('qc-%03d', i), '${company}', printf('qb-%03d', (i * 6) % 200), printf('qi-%04d', i * 6),
              printf('CN-%d-%03d', ${YEAR}, i), ${date('i')}, 'sent', 0, 0, 0, ${created} FROM n;
     UPDATE credit_notes AS d SET (subtotal, vat_total) = (SELECT ${stored('credit_note_lines', 'credit_note_id', '0')})
       WHERE id LIKE 'qc-%';
     UPDATE credit_notes SET total = subtotal + vat_total WHERE id LIKE 'qc-%';
     ${range(750)} INSERT INTO expense_lines (id, expense_id, description, quantity, unit_price, vat_rate, total, created_at)
       SELECT printf('qel-%03d', i), printf('qe-%03d', i), 'Licentie', 1, 2000 + i, 21, 2000 + i, ${created} FROM n;
     ${range(750)} INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category, payment_method, created_at)
       SELECT printf('qe-%03d', i), '${company}', ${date('i')}, printf('Uitgave %d', i), 2000 + i,
              ${vatOf('(2000 + i)', '21')} + CASE WHEN i % 5 = 0 THEN 7 ELSE 0 END, '${category.replace(/'/g, "''")}',
              'card', ${created} FROM n;
     COMMIT;`,
    { write: true },
  );
}

interface Figures {
  r1a: number;
  r1b: number;
  r3a: number;
  r3b: number;
  output: number;
  input: number;
  differing: number;
}

/**
 * The quarter's figures straight from SQL, by the rules the page applies to
 * this seed's relations: NL and "Nederland" at home, BE in the EU, USA
 * outside it, no country unclassified; a document differs when its stored
 * subtotal or VAT is not what its lines add up to.
 */
const FIGURES_SQL = `
  WITH
    sales AS (
      SELECT i.business_id AS rel, l.vat_rate AS rate, l.total AS base
        FROM invoices i JOIN invoice_lines l ON l.invoice_id = i.id
        WHERE i.status NOT IN ('draft', 'cancelled') AND i.invoice_date BETWEEN '${FROM}' AND '${TO}'
      UNION ALL
      SELECT c.business_id, l.vat_rate, -l.total
        FROM credit_notes c JOIN credit_note_lines l ON l.credit_note_id = c.id
        WHERE c.status = 'sent' AND c.credit_note_date BETWEEN '${FROM}' AND '${TO}'),
    classed AS (
      SELECT CASE WHEN b.country IN ('NL', 'Nederland') THEN 'NL' WHEN b.country = 'BE' THEN 'EU'
                  WHEN b.country IS NULL THEN NULL ELSE 'X' END AS zone,
             coalesce(b.vat_number, '') <> '' AS has_number, s.rate, s.base,
             ${vatOf('s.base', 's.rate')} AS vat
        FROM sales s LEFT JOIN businesses b ON b.id = s.rel)
  SELECT
    coalesce(sum(CASE WHEN zone = 'NL' AND rate = 21 THEN base END), 0) AS r1a,
    coalesce(sum(CASE WHEN zone = 'NL' AND rate = 9 THEN base END), 0) AS r1b,
    coalesce(sum(CASE WHEN zone = 'X' AND rate = 0 THEN base END), 0) AS r3a,
    coalesce(sum(CASE WHEN zone = 'EU' AND rate = 0 AND has_number THEN base END), 0) AS r3b,
    coalesce(sum(CASE WHEN zone = 'NL' AND rate IN (21, 9) THEN vat END), 0) AS output,
    (SELECT coalesce(sum(${vatOf('l.total', 'l.vat_rate')}), 0)
       FROM expenses e JOIN expense_lines l ON l.expense_id = e.id WHERE e.date BETWEEN '${FROM}' AND '${TO}') AS input,
    (SELECT count(*) FROM (
       SELECT 1 FROM invoices i JOIN invoice_lines l ON l.invoice_id = i.id
         WHERE i.status NOT IN ('draft', 'cancelled') AND i.invoice_date BETWEEN '${FROM}' AND '${TO}'
         GROUP BY i.id HAVING sum(l.total) <> i.subtotal OR sum(${vatOf('l.total', 'l.vat_rate')}) <> i.vat_total
       UNION ALL
       SELECT 1 FROM credit_notes c JOIN credit_note_lines l ON l.credit_note_id = c.id
         WHERE c.status = 'sent' AND c.credit_note_date BETWEEN '${FROM}' AND '${TO}'
         GROUP BY c.id HAVING sum(l.total) <> c.subtotal OR sum(${vatOf('l.total', 'l.vat_rate')}) <> c.vat_total
       UNION ALL
       SELECT 1 FROM expenses e JOIN expense_lines l ON l.expense_id = e.id
         WHERE e.date BETWEEN '${FROM}' AND '${TO}'
         GROUP BY e.id HAVING sum(l.total) <> e.amount OR sum(${vatOf('l.total', 'l.vat_rate')}) <> e.vat_amount)) AS differing
  FROM classed`;

/** "€ 1.234,56" or "-€ 1.234,56" as cents. */
function cents(text: string): number {
  const m = /(-?)\s*€\s*(-?)([\d.]+),(\d\d)/.exec(text);
  if (!m) throw new Error(`no amount in ${JSON.stringify(text)}`);
  const value = Number(m[3]!.replace(/\./g, '')) * 100 + Number(m[4]);
  return m[1] === '-' || m[2] === '-' ? -value : value;
}

async function pageFigures(page: Page): Promise<Figures> {
  const head = async (id: string) => cents((await page.getByTestId(id).getByTestId('head-figures').textContent()) ?? '');
  const heading = await page.getByRole('heading', { name: /Bedragen die niet kloppen met de regels/ }).textContent();
  return {
    r1a: await head('rubric-1a'),
    r1b: await head('rubric-1b'),
    r3a: await head('rubric-3a'),
    r3b: await head('rubric-3b'),
    output: cents((await page.getByTestId('rubric-5a-amount').textContent()) ?? ''),
    input: cents((await page.getByTestId('rubric-5b-amount').textContent()) ?? ''),
    differing: Number(/\((\d+)\)/.exec(heading ?? '')?.[1]),
  };
}

/**
 * Runs `act` and answers the milliseconds from its first change in the page
 * to the first animation frame showing `label` as the period with its result.
 */
async function timeUntilShown(page: Page, label: string, act: () => Promise<void>): Promise<number> {
  await page.evaluate(
    ([wanted, wait]) => {
    const w = window as unknown as { __vatShown?: Promise<number> };
    w.__vatShown = new Promise<number>((resolve, reject) => {
      let start = -1;
      setTimeout(() => {
        const shown = document.querySelector('[data-testid="vat-period"]')?.textContent;
        reject(new Error(`still showing ${JSON.stringify(shown)} where ${wanted} was chosen`));
      }, wait);
      document.addEventListener('change', () => (start = performance.now()), { capture: true, once: true });
      const observer = new MutationObserver(() => {
        const period = document.querySelector('[data-testid="vat-period"]')?.textContent;
        if (start < 0 || period !== wanted || !document.querySelector('[data-testid="rubric-5a"]')) return;
        observer.disconnect();
        requestAnimationFrame(() => resolve(performance.now() - start));
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    },
    [label, WAIT] as const,
  );
  await act();
  return page.evaluate(() => (window as unknown as { __vatShown: Promise<number> }).__vatShown);
}

interface Run {
  build: string;
  session?: Session;
  shown: number[];
  sql: number[];
  sent: number[];
}

describe.skipIf(missing !== null)('the VAT page of a busy quarter in Chromium', () => {
  const builds: [string, string][] = [['now', DEVSERVER]];
  if (process.env.BREVAAN_DEVSERVER_BEFORE) builds.unshift(['before', process.env.BREVAAN_DEVSERVER_BEFORE]);
  const runs: Run[] = builds.map(([build]) => ({ build, shown: [], sql: [], sent: [] }));

  beforeAll(async () => {
    for (const [i, [build, binary]] of builds.entries()) {
      const session = await openSession({ name: `vat-busy-${build}`, viewport: { width: 1400, height: 900 }, devserver: binary });
      runs[i]!.session = session;
      seed(session.dataDir);
      session.page.on('response', (r) => {
        if (r.url().includes('/__ipc/get_vat_documents')) {
          void r.body().then((b) => runs[i]!.sent.push(b.length), () => {});
        }
      });
    }
  }, 600_000);

  afterAll(async () => {
    for (const run of runs) await run.session?.close();
  });

  async function round(run: Run): Promise<Figures> {
    const page = run.session!.page;
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'BTW' }).first().click();
    await page.getByTestId('vat-period').getByText(`Q${START_QUARTER} ${YEAR}`).waitFor({ timeout: WAIT });
    await page.getByTestId('rubric-5a').waitFor({ timeout: WAIT });
    run.shown.push(
      await timeUntilShown(page, `Q${BUSY_QUARTER} ${YEAR}`, () =>
        page.getByLabel('Kwartaal', { exact: true }).selectOption(String(BUSY_QUARTER)).then(() => {}),
      ).catch((e: unknown) => {
        throw new Error(`${String(e)}; the page's console: ${run.session!.console.slice(-4).join(' | ')}`);
      }),
    );
    const t0 = performance.now();
    const [sql] = sqlRows<Figures>(run.session!.dataDir, FIGURES_SQL);
    run.sql.push(performance.now() - t0);
    const shown = await pageFigures(page);
    expect(shown).toEqual(sql);
    return shown;
  }

  it('shows the quarter within a few times what SQL takes for the same figures', async () => {
    console.log(`[bench] load at start ${load()}`);
    for (let r = 0; r < ROUNDS; r++) for (const run of runs) await round(run);
    for (const run of runs) {
      console.log(
        `[bench] ${run.build}: busy quarter chosen -> figures on screen ${median(run.shown).toFixed(0)} ms median ` +
          `(${list(run.shown)}); the same figures from sqlite3 ${median(run.sql).toFixed(1)} ms median (${list(run.sql)}); ` +
          `page ÷ SQL ${(median(run.shown) / median(run.sql)).toFixed(2)}× (goal ≤ 4×); ` +
          `get_vat_documents sent ${(median(run.sent) / 1e6).toFixed(2)} MB`,
      );
    }
    if (runs.length === 2) {
      console.log(`[bench] now ÷ before ${(median(runs[1]!.shown) / median(runs[0]!.shown)).toFixed(2)}×`);
    }
    console.log(`[bench] load at end ${load()}`);
  }, 1_800_000);
});
