// A number that has left the program keeps its draft in its year. With its
// PDF written, an invoice, a credit note and a quote are each moved to
// another year in their own editor: the core refuses, the editor shows the
// core's words, and the number and date stay as they were. Debian's
// Chromium against the real core.
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { answerNextQuestion, bridgeInvoke, missingTools, openSession, TEST_CUSTOMER } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;

const missing = missingTools('numbers');

describe.skipIf(missing !== null)('numbers that left the program, through brevaan-devserver', () => {
  let session: Session | undefined;
  let page: Page;
  let url: string;
  let dataDir: string;
  let pageErrors: string[] = [];

  const invoke = async <T>(cmd: string, args: object): Promise<T> => {
    const answer = await bridgeInvoke<T>(page, cmd, args);
    expect(answer.err, cmd).toBeUndefined();
    return answer.ok as T;
  };
  const sql = (statement: string) => sqlRows(dataDir, statement);
  const action = (id: string) => page.locator(`[data-action-id="${id}"]`);
  const year = new Date().getUTCFullYear();

  beforeAll(async () => {
    session = await openSession({ name: 'numbers', viewport: { width: 1400, height: 900 } });
    ({ url, page, dataDir, pageErrors } = session);
  });

  afterAll(() => session?.close());

  it('refuses, in each editor, to move a draft whose PDF was written to another year', async () => {
    const [company] = sql('SELECT id FROM companies') as [{ id: string }];
    const business = await invoke<{ id: string }>('create_business', { business: TEST_CUSTOMER });
    const line = { id: '', description: 'Ontwerp', quantity: 1, unit_price: 10000, vat_rate: 21, total: 10000 };
    const invoiceOf = (status: string) => ({
      request: {
        invoice: {
          id: '',
          company_id: company.id,
          business_id: business.id,
          invoice_number: '',
          invoice_date: `${year}-01-05`,
          due_date: `${year}-02-04`,
          status,
          subtotal: 10000,
          vat_total: 2100,
          total: 12100,
          created_at: '',
        },
        lines: [{ ...line, invoice_id: '' }],
      },
    });
    const pdf = (name: string) => path.join(dataDir, '..', `${name}.pdf`);

    const sent = await invoke<{ id: string }>('create_invoice_with_lines', invoiceOf('sent'));
    const draft = await invoke<{ id: string; invoice_number: string }>('create_invoice_with_lines', invoiceOf('draft'));
    await invoke('export_invoice_pdf', { invoiceId: draft.id, path: pdf('factuur') });
    const note = await invoke<{ id: string; credit_note_number: string }>('create_credit_note_with_lines', {
      request: {
        original_invoice_id: sent.id,
        credit_note_date: `${year}-01-06`,
        lines: [{ description: 'Korting', quantity: 1, unit_price: 1000, vat_rate: 21, total: 1000 }],
      },
    });
    await invoke('export_credit_note_pdf', { creditNoteId: note.id, path: pdf('creditnota') });
    const quote = await invoke<{ id: string; offerte_number: string }>('create_offerte_with_lines', {
      request: {
        offerte: {
          company_id: company.id,
          business_id: business.id,
          offerte_date: `${year}-01-05`,
          valid_until: `${year}-02-04`,
        },
        lines: [{ ...line, offerte_id: null, created_at: null }],
      },
    });
    await invoke('export_offerte_pdf', { offerteId: quote.id, path: pdf('offerte') });

    // A quote has no mail hand-off: it left as a PDF only.
    const refusal = (noun: string, number: string, other: number) =>
      `${noun} ${number} is al als ${noun === 'Offerte' ? 'PDF' : 'PDF of per e-mail'} verstuurd; ` +
      `het nummer blijft bij ${year}. Maak een nieuwe ${noun.toLowerCase()} in ${other}.`;

    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Facturen' }).first().click();
    await page.getByRole('heading', { name: 'Facturen', level: 1 }).waitFor({ timeout: WAIT });

    // The invoice, moved to the year before.
    await page.locator('[data-invoice-id]', { hasText: draft.invoice_number }).click();
    await page.getByRole('heading', { name: `Factuur ${draft.invoice_number}` }).waitFor({ timeout: WAIT });
    await page.getByLabel('Factuurdatum *').fill(`${year - 1}-12-29`);
    await action('save').click();
    await page
      .getByText(`Fout bij opslaan: ${refusal('Factuur', draft.invoice_number, year - 1)}`)
      .waitFor({ timeout: WAIT });

    // Back without the change ("Niet-opgeslagen wijzigingen…" answered yes).
    const leaveUnsaved = async () => {
      await answerNextQuestion(url, true);
      await page.getByRole('button', { name: 'Terug' }).click();
      await page.getByRole('heading', { name: 'Facturen', level: 1 }).waitFor({ timeout: WAIT });
    };

    // The credit note, moved to the year after.
    await leaveUnsaved();
    await page.getByRole('button', { name: /^Creditnota's/ }).or(page.getByRole('tab', { name: /^Creditnota's/ })).first().click();
    await page.locator(`[data-credit-note-id="${note.id}"]`).click();
    await page.getByRole('heading', { name: `Creditnota ${note.credit_note_number}` }).waitFor({ timeout: WAIT });
    await page.getByLabel('Creditnotadatum *').fill(`${year + 1}-01-06`);
    await action('save').click();
    await page
      .getByText(`Fout bij opslaan: ${refusal('Creditnota', note.credit_note_number, year + 1)}`)
      .waitFor({ timeout: WAIT });

    // The quote, moved to the year before.
    await leaveUnsaved();
    await page.getByRole('button', { name: 'Offertes' }).first().click();
    await page.getByRole('heading', { name: 'Offertes', level: 1 }).waitFor({ timeout: WAIT });
    await page.locator(`[data-offerte-id="${quote.id}"]`).locator('td').first().click();
    await page.getByRole('heading', { name: quote.offerte_number, level: 1 }).waitFor({ timeout: WAIT });
    await page.locator('#offerte-date').fill(`${year - 1}-12-29`);
    await page.getByRole('button', { name: 'Opslaan' }).click();
    await page.getByText(refusal('Offerte', quote.offerte_number, year - 1)).waitFor({ timeout: WAIT });

    expect(sql('SELECT invoice_number, invoice_date FROM invoices WHERE status = \'draft\'')).toEqual([
      { invoice_number: draft.invoice_number, invoice_date: `${year}-01-05` },
    ]);
    expect(sql('SELECT credit_note_number, credit_note_date FROM credit_notes')).toEqual([
      { credit_note_number: note.credit_note_number, credit_note_date: `${year}-01-06` },
    ]);
    expect(sql('SELECT offerte_number, offerte_date FROM offertes')).toEqual([
      { offerte_number: quote.offerte_number, offerte_date: `${year}-01-05` },
    ]);
    // The editors log each refused save; nothing else went wrong.
    expect(pageErrors.filter((e) => !e.startsWith('Failed to save '))).toEqual([]);
    expect(pageErrors).toHaveLength(3);
  });
});
