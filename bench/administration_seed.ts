// Years of an active practice written straight into a devserver's database,
// for the benchmarks of whole screens: 2,000 invoices a year (10 lines each),
// 500 credit notes and 2,000 expenses a year, 200 relations. Paid documents
// carry a payment moment, so the dashboard and the reports have figures to
// sum. The earlier years are settled, as a practice's are; in the current
// year a fifth of the invoices is still open, with its due date a month after
// its date, and a twentieth is a draft.
import { sqlRows } from '../ui/e2e/database';

/** The current year and the `years - 1` before it, in one transaction. */
export function seedAdministration(dataDir: string, years: number): void {
  const company = String(sqlRows(dataDir, 'SELECT id FROM companies')[0]!.id);
  const thisYear = new Date().getFullYear();
  const firstYear = thisYear - years + 1;
  const range = (n: number) => `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${n - 1})`;
  // The i-th document of its year: months in turn, days 1-28.
  const year = (perYear: number) => `(${firstYear} + i / ${perYear})`;
  const date = (perYear: number) => `printf('%04d-%02d-%02d', ${year(perYear)}, 1 + i % 12, 1 + i % 28)`;
  const current = (perYear: number) => `${year(perYear)} = ${thisYear}`;
  const status = `CASE WHEN ${current(2000)} AND i % 5 = 0 THEN 'sent' WHEN ${current(2000)} AND i % 20 = 1 THEN 'draft' ELSE 'paid' END`;
  const created = "'2016-01-01T00:00:00+00:00'";
  sqlRows(
    dataDir,
    `BEGIN;
     ${range(200)} INSERT INTO businesses (id, company_id, name, country, vat_number, is_customer, is_supplier, is_active, created_at)
       SELECT printf('vb-%03d', i), '${company}', printf('Relatie %d', i), 'NL', NULL, 1, i % 4 = 0, 1, ${created} FROM n;
     ${range(years * 2000)} INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date,
                                                   status, subtotal, vat_total, total, paid_at, created_at)
       SELECT printf('vi-%05d', i), '${company}', printf('vb-%03d', i % 200),
              printf('INV-%04d-%05d', ${year(2000)}, i), ${date(2000)}, date(${date(2000)}, '+30 days'), ${status},
              100000, 21000, 121000,
              CASE WHEN ${status} = 'paid' THEN date(${date(2000)}, '+20 days') || 'T10:00:00+00:00' END,
              ${created} FROM n;
     ${range(years * 2000 * 10)} INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate,
                                                          total, created_at)
       SELECT printf('vil-%06d', i), printf('vi-%05d', i / 10), 'Werk', 1, 10000, 21, 10000, ${created} FROM n;
     ${range(years * 500)} INSERT INTO credit_notes (id, company_id, business_id, original_invoice_id, credit_note_number,
                                              credit_note_date, status, subtotal, vat_total, total, created_at)
       SELECT printf('vc-%05d', i), '${company}', printf('vb-%03d', i % 200), printf('vi-%05d', i * 4 + 3),
              printf('CN-%05d', i), ${date(500)}, 'sent', 10000, 2100, 12100, ${created} FROM n;
     ${range(years * 500)} INSERT INTO credit_note_lines (id, credit_note_id, description, quantity, unit_price, vat_rate,
                                                     total, created_at)
       SELECT printf('vcl-%05d', i), printf('vc-%05d', i), 'Correctie', 1, 10000, 21, 10000, ${created} FROM n;
     ${range(years * 2000)} INSERT INTO expenses (id, company_id, date, description, amount, vat_amount, category,
                                           payment_method, paid_at, created_at)
       SELECT printf('ve-%05d', i), '${company}', ${date(2000)}, 'Uitgave', 5000, 1050,
              CASE i % 4 WHEN 0 THEN 'Software' WHEN 1 THEN 'Reiskosten' WHEN 2 THEN 'Kantoor' ELSE 'Overig' END,
              'card', ${date(2000)} || 'T12:00:00+00:00', ${created} FROM n;
     ${range(years * 2000)} INSERT INTO expense_lines (id, expense_id, description, quantity, unit_price, vat_rate, total,
                                                created_at)
       SELECT printf('vel-%05d', i), printf('ve-%05d', i), 'x', 1, 5000, 21, 5000, ${created} FROM n;
     COMMIT;`,
    { write: true },
  );
}
