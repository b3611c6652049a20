// Invoices and credit notes in Debian's Chromium against the real core: an
// invoice made for a relation and sent, a partial credit note, a full credit
// accepted and one cent more refused, the invoice paid; then the list with
// ten thousand invoices, timed and measured for width; and a paid invoice
// whose payment date is corrected, as the reports then count it.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { answerNextQuestion as answerNext, bridgeInvoke, missingTools, openSession, TEST_CUSTOMER } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;

const missing = missingTools('invoices');

const sql = (dataDir: string, statement: string, readonly = true) => sqlRows(dataDir, statement, { write: !readonly });

describe.skipIf(missing !== null)('invoices through brevaan-devserver', () => {
  let session: Session | undefined;
  let url: string;
  let page: Page;
  let dataDir: string;
  let businessId: string;
  let pageErrors: string[] = [];

  const invoke = (cmd: string, args: object) => bridgeInvoke<{ id: string }>(page, cmd, args);

  const answerNextQuestion = (answer: boolean) => answerNext(url, answer);

  const action = (name: string) => page.locator(`[data-action-id="${name}"]`);

  beforeAll(async () => {
    session = await openSession({ name: 'invoices', viewport: { width: 1400, height: 900 } });
    ({ url, page, dataDir, pageErrors } = session);
    const created = (await invoke('create_business', { business: TEST_CUSTOMER })) as { ok?: { id: string }; err?: string };
    expect(created.err).toBeUndefined();
    businessId = created.ok!.id;
  });

  afterAll(() => session?.close());

  async function openInvoicesPage(): Promise<void> {
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Facturen' }).first().click();
    await page.getByRole('heading', { name: 'Facturen', level: 1 }).waitFor({ timeout: WAIT });
  }

  async function typeNumber(row: number, label: string, text: string): Promise<void> {
    const field = page.locator(`[data-line-index="${row}"]`).getByLabel(label, { exact: true });
    await field.click();
    await field.fill(text);
    await field.blur();
  }

  const total = () => page.locator('[data-total="total"]').textContent();

  it('makes an invoice for a relation, sends it, credits it in part and in full, and is paid', async () => {
    const year = new Date().getUTCFullYear();
    await openInvoicesPage();
    await page.getByRole('button', { name: 'Nieuwe Factuur' }).click();
    await page.getByRole('heading', { name: 'Nieuwe Factuur' }).waitFor({ timeout: WAIT });
    await page.getByLabel('Klant *', { exact: true }).selectOption(businessId);
    await page.locator('[data-line-index="0"]').getByLabel('Omschrijving', { exact: true }).fill('Ontwerp');
    await typeNumber(0, 'Aantal', '1,5');
    await typeNumber(0, 'Prijs per stuk', '10,03');
    expect(await total()).toBe('€ 18,21');
    await action('save').click();
    const invoiceNumber = `INV-${year}-0001`;
    await page.getByRole('heading', { name: `Factuur ${invoiceNumber}` }).waitFor({ timeout: WAIT });
    expect(sql(dataDir, 'SELECT status, subtotal, vat_total, total FROM invoices')).toEqual([
      { status: 'draft', subtotal: 1505, vat_total: 316, total: 1821 },
    ]);
    expect(sql(dataDir, 'SELECT quantity, unit_price, total FROM invoice_lines')).toEqual([
      { quantity: 1.5, unit_price: 1003, total: 1505 },
    ]);

    await answerNextQuestion(true);
    await action('sent').click();
    await page.getByText(/Deze factuur is definitief verzonden op/).waitFor({ timeout: WAIT });
    expect(sql(dataDir, 'SELECT status FROM invoices')).toEqual([{ status: 'sent' }]);

    // A partial credit: one of the one and a half.
    await action('credit').click();
    await page.getByRole('heading', { name: 'Nieuwe creditnota' }).waitFor({ timeout: WAIT });
    expect(await total()).toBe('€ 18,21');
    await typeNumber(0, 'Aantal', '1');
    expect(await total()).toBe('€ 12,14');
    await action('save').click();
    await page.getByRole('heading', { name: `Creditnota CN-${year}-0001` }).waitFor({ timeout: WAIT });

    // Dated before its invoice: the core's refusal, asked before the first write, so neither the date nor the
    // notes are stored.
    const stored = () => sql(dataDir, 'SELECT credit_note_date, notes FROM credit_notes');
    const before = stored();
    const issuedOn = sql(dataDir, 'SELECT invoice_date FROM invoices')[0]!.invoice_date as string;
    const dayBefore = new Date(Date.parse(`${issuedOn}T00:00:00Z`) - 86_400_000).toISOString().slice(0, 10);
    const dateField = page.getByLabel('Creditnotadatum *');
    const creditDate = await dateField.inputValue();
    await dateField.fill(dayBefore);
    await page.getByLabel('Notities').fill('Te vroeg');
    await action('save').click();
    const early =
      `De creditnotadatum (${dayBefore}) ligt vóór de factuurdatum (${issuedOn}). ` +
      'Een creditnota kan niet eerder zijn dan de factuur die hij corrigeert.';
    await page.getByText(`Fout bij opslaan: ${early}`).waitFor({ timeout: WAIT });
    expect(stored()).toEqual(before);
    // Logged as every refused save is, and nothing else.
    expect(pageErrors).toEqual([`Failed to save credit note: ${early}`]);
    pageErrors.length = 0;
    await dateField.fill(creditDate);
    await page.getByLabel('Notities').fill('');

    await answerNextQuestion(true);
    await action('sent').click();
    await page.getByText(/Deze creditnota is definitief verzonden op/).waitFor({ timeout: WAIT });
    expect(sql(dataDir, 'SELECT status, total FROM credit_notes')).toEqual([{ status: 'sent', total: 1214 }]);

    await page.getByRole('button', { name: 'Terug' }).click();
    await page.getByRole('heading', { name: 'Facturen', level: 1 }).waitFor({ timeout: WAIT });
    const row = page.locator('[data-invoice-id]').first();
    await row.getByText('Deels gecrediteerd (€ 12,14)').waitFor({ timeout: WAIT });

    // What remains, € 6,07, credited exactly: accepted.
    await row.click();
    await page.getByRole('heading', { name: `Factuur ${invoiceNumber}` }).waitFor({ timeout: WAIT });
    await action('credit').click();
    await page.getByRole('heading', { name: 'Nieuwe creditnota' }).waitFor({ timeout: WAIT });
    await page
      .getByText(
        `Het totaal van deze creditnota (€ 18,21) is hoger dan wat er nog te crediteren valt op factuur ${invoiceNumber} (€ 6,07).`,
        { exact: false },
      )
      .waitFor({ timeout: WAIT });
    expect(await action('save').isDisabled()).toBe(true);
    await typeNumber(0, 'Aantal', '0,5');
    expect(await total()).toBe('€ 6,07');
    await action('save').click();
    await page.getByRole('heading', { name: `Creditnota CN-${year}-0002` }).waitFor({ timeout: WAIT });
    expect(sql(dataDir, 'SELECT SUM(total) AS credited FROM credit_notes')).toEqual([{ credited: 1821 }]);

    // One cent more: the screen refuses to save it, and so does the core.
    await page.getByRole('button', { name: 'Regel toevoegen' }).click();
    await page.locator('[data-line-index="1"]').getByLabel('Omschrijving', { exact: true }).fill('Afronding');
    await page.locator('[data-line-index="1"]').getByLabel('BTW', { exact: true }).selectOption('0');
    await typeNumber(1, 'Prijs per stuk', '0,01');
    expect(await total()).toBe('€ 6,08');
    await page
      .getByText(
        `Het totaal van deze creditnota (€ 6,08) is hoger dan wat er nog te crediteren valt op factuur ${invoiceNumber} (€ 6,07).`,
        { exact: false },
      )
      .waitFor({ timeout: WAIT });
    expect(await action('save').isDisabled()).toBe(true);
    const invoiceId = sql(dataDir, 'SELECT id FROM invoices')[0]!.id as string;
    const refused = await invoke('create_credit_note_with_lines', {
      request: {
        original_invoice_id: invoiceId,
        credit_note_date: '2099-01-01',
        lines: [{ description: 'Een cent', quantity: 1, unit_price: 1, vat_rate: 0, total: 1 }],
      },
    });
    expect(refused).toEqual({
      err: 'Je kunt niet meer crediteren dan het factuurbedrag van € 18,21. Al gecrediteerd (inclusief concepten): € 18,21. Nog te crediteren: € 0,00.',
    });
    expect(sql(dataDir, 'SELECT COUNT(*) AS n FROM credit_notes')).toEqual([{ n: 2 }]);

    // Back to the invoice, which is paid.
    await answerNextQuestion(true);
    await page.getByRole('button', { name: 'Terug' }).click();
    await page.getByRole('heading', { name: 'Facturen', level: 1 }).waitFor({ timeout: WAIT });
    await page.locator('[data-invoice-id]').first().click();
    await page.getByRole('heading', { name: `Factuur ${invoiceNumber}` }).waitFor({ timeout: WAIT });
    // Paid on the invoice's own date, asked in the question: stored at that day.
    const [{ invoice_date: invoiceDate }] = sql(dataDir, 'SELECT invoice_date FROM invoices') as [{ invoice_date: string }];
    await action('paid').click();
    const question = page.getByRole('dialog', { name: 'Factuur betaald markeren' });
    await question.getByLabel('Betaaldatum').fill(invoiceDate);
    await question.getByRole('button', { name: 'Markeer betaald' }).click();
    await page.getByRole('button', { name: 'Betaald', exact: true }).waitFor({ timeout: WAIT });
    const [paid] = sql(dataDir, 'SELECT status, paid_at FROM invoices');
    expect(paid).toEqual({ status: 'paid', paid_at: `${invoiceDate}T12:00:00+00:00` });
    expect(pageErrors).toEqual([]);
  });

  it('opens, searches and pages ten thousand invoices, and fits narrow windows', async () => {
    const [company] = sql(dataDir, 'SELECT id FROM companies');
    sql(
      dataDir,
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
       INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status,
                             subtotal, vat_total, total, created_at)
       SELECT printf('seed-%05d', i), '${String(company!.id)}', '${businessId}', printf('INV-2020-%05d', i),
              date('2020-01-01', '+' || (i % 1500) || ' days'), date('2020-01-31', '+' || (i % 1500) || ' days'),
              CASE i % 3 WHEN 0 THEN 'draft' WHEN 1 THEN 'sent' ELSE 'paid' END,
              i * 100, i * 21, i * 121, '2020-01-01T00:00:00+00:00'
       FROM n`,
      false,
    );

    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
    // From the click to the first page of rows, and from the list's answer
    // (the moment the page has read the body of its get_invoices call) to
    // the first animation frame with those rows.
    await page.evaluate(() => {
      const w = window as unknown as { __rendered: number | null; __answered: number | null };
      w.__rendered = null;
      w.__answered = null;
      const json = Response.prototype.json;
      Response.prototype.json = function (this: Response) {
        const url = this.url;
        return json.call(this).then((value: unknown) => {
          if (url.includes('/__ipc/get_invoices')) w.__answered = performance.now();
          return value;
        });
      };
      const tick = () => {
        if (document.querySelectorAll('[data-invoice-id]').length >= 10) w.__rendered = performance.now();
        else requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    const started = await page.evaluate(() => performance.now());
    await page.getByRole('button', { name: 'Facturen' }).first().click();
    await page.locator('[data-invoice-id]').nth(9).waitFor({ timeout: 60_000 });
    await page.waitForFunction(() => (window as unknown as { __rendered: number | null }).__rendered !== null);
    const timing = await page.evaluate(() => {
      const w = window as unknown as { __rendered: number; __answered: number | null };
      return { rendered: w.__rendered, answered: w.__answered };
    });
    expect(timing.answered).not.toBeNull();
    const firstPage = timing.rendered - started;
    const afterAnswer = timing.rendered - timing.answered!;
    expect(await page.locator('[data-page-summary]').textContent()).toBe('Toont 1–10 van 10001 facturen');

    const searchStart = await page.evaluate(() => performance.now());
    await page.getByLabel('Zoeken', { exact: true }).fill('inv-2020-0999');
    await page.locator('[data-page-summary]', { hasText: 'van 10 facturen' }).waitFor({ timeout: WAIT });
    const search = (await page.evaluate(() => performance.now())) - searchStart;
    await page.getByLabel('Zoeken', { exact: true }).fill('');
    await page.getByRole('button', { name: 'Volgende' }).click();
    await page.locator('[data-page-summary]', { hasText: 'Toont 11–20' }).waitFor({ timeout: WAIT });

    console.log(
      `[e2e] invoices page with 10,000 invoices: click to first rendered page ${firstPage.toFixed(0)} ms, ` +
        `of which ${afterAnswer.toFixed(0)} ms after the list's answer arrived; search ${search.toFixed(0)} ms`,
    );

    for (const [width, height] of [
      [1280, 800],
      [1024, 680],
    ] as const) {
      await page.setViewportSize({ width, height });
      for (const tab of ['Facturen', "Creditnota's"]) {
        await page.getByRole('tab', { name: new RegExp(`^${tab}`) }).click();
        await page.waitForTimeout(50);
        const overflow = await page.evaluate(() => {
          const wide = [...document.querySelectorAll<HTMLElement>('main, main *, table')].filter(
            (e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible',
          );
          return {
            page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
            scrollers: wide.map((e) => e.tagName + (e.className ? '.' + String(e.className).split(' ')[0] : '')),
          };
        });
        expect({ width, tab, ...overflow }).toEqual({ width, tab, page: 0, scrollers: [] });
      }
    }
    expect(pageErrors).toEqual([]);
  });

  it("corrects a paid invoice's payment date, and the reports count it in the corrected month", async () => {
    // After the ten thousand, so that their count stays theirs. An invoice of
    // some weeks ago, paid today (booked on the wrong day).
    await page.setViewportSize({ width: 1400, height: 900 });
    const pad = (n: number) => String(n).padStart(2, '0');
    const dayOf = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
    const today = new Date();
    const earlier = new Date(today.getFullYear(), today.getMonth() - 1, 15);
    const invoiceDate = dayOf(earlier);
    const [company] = sql(dataDir, 'SELECT id FROM companies') as [{ id: string }];
    const made = (await invoke('create_invoice_with_lines', {
      request: {
        invoice: {
          id: '', company_id: company.id, business_id: businessId, invoice_number: '', invoice_date: invoiceDate,
          due_date: dayOf(new Date(earlier.getFullYear(), earlier.getMonth(), 29)), status: 'draft',
          subtotal: 0, vat_total: 0, total: 0, created_at: '',
        },
        lines: [{ id: '', invoice_id: '', description: 'Advies', quantity: 1, unit_price: 40000, vat_rate: 21, total: 40000 }],
      },
    })) as { ok?: { id: string; invoice_number: string }; err?: string };
    expect(made.err).toBeUndefined();
    const { id, invoice_number: number } = made.ok!;
    expect(await invoke('update_invoice_status', { invoiceId: id, status: 'sent' })).toEqual({ ok: null });
    expect(await invoke('update_invoice_status', { invoiceId: id, status: 'paid' })).toEqual({ ok: null });

    // Revenue by month of payment, per year: { "YYYY-MM": cents }.
    const revenue = async () => {
      const out: Record<string, number> = {};
      for (const year of new Set([earlier.getFullYear(), today.getFullYear()])) {
        const answer = (await bridgeInvoke<{ month: string; revenue: number }[]>(page, 'get_monthly_revenue', { year })) as {
          ok?: { month: string; revenue: number }[];
        };
        for (const m of answer.ok ?? []) out[`${year}-${m.month}`] = m.revenue;
      }
      return out;
    };
    const thisMonth = dayOf(today).slice(0, 7);
    const thatMonth = invoiceDate.slice(0, 7);
    const before = await revenue();

    await openInvoicesPage();
    await page.locator('[data-invoice-id]', { hasText: number }).click();
    await page.getByRole('heading', { name: `Factuur ${number}` }).waitFor({ timeout: WAIT });
    expect(await page.getByRole('button', { name: 'Betaald', exact: true }).isDisabled()).toBe(true);
    await action('paymentDate').click();
    const question = page.getByRole('dialog', { name: 'Betaaldatum wijzigen' });
    const field = question.getByLabel('Betaaldatum');
    expect(await field.inputValue()).toBe(dayOf(today));
    // Before the invoice's own date: refused as when marking paid.
    await field.fill(dayOf(new Date(earlier.getFullYear(), earlier.getMonth(), 14)));
    await question.getByText('De betaaldatum kan niet voor de factuurdatum liggen.').waitFor({ timeout: WAIT });
    expect(await question.getByRole('button', { name: 'Betaaldatum opslaan' }).isDisabled()).toBe(true);
    await field.fill(invoiceDate);
    await question.getByRole('button', { name: 'Betaaldatum opslaan' }).click();
    await question.waitFor({ state: 'detached', timeout: WAIT });
    await expect
      .poll(() => sql(dataDir, `SELECT status, paid_at FROM invoices WHERE id = '${id}'`), { timeout: WAIT })
      .toEqual([{ status: 'paid', paid_at: `${invoiceDate}T12:00:00+00:00` }]);

    // The reports move its 400,00 from this month to the month it was paid in.
    const after = await revenue();
    expect((after[thatMonth] ?? 0) - (before[thatMonth] ?? 0)).toBe(40000);
    expect((before[thisMonth] ?? 0) - (after[thisMonth] ?? 0)).toBe(40000);
    expect(pageErrors).toEqual([]);
  });
});
