// The VAT return of one quarter in Debian's Chromium against the real core:
// invoices to a Dutch, a Belgian and an American customer, a partial credit
// note and two expenses are typed into the editors, then the VAT page shows
// the rubric amounts worked out by hand below. A draft invoice and a sent
// invoice of the next quarter must change nothing.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { answerNextQuestion as answerNext, bridgeInvoke, missingTools, openSession } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;

const missing = missingTools('vat');

const sql = (dataDir: string, statement: string) => sqlRows(dataDir, statement);

interface TypedLine {
  description: string;
  quantity: string;
  price: string;
  rate: '21' | '9' | '0';
}

describe.skipIf(missing !== null)('VAT return of a quarter typed into the UI', () => {
  let session: Session | undefined;
  let url: string;
  let page: Page;
  let dataDir: string;
  const relation: Record<string, string> = {};
  let pageErrors: string[] = [];

  const invoke = (cmd: string, args: object) => bridgeInvoke<{ id: string }>(page, cmd, args);

  const answerNextQuestion = (answer: boolean) => answerNext(url, answer);

  /** The input or select inside the form label that reads `text`. */
  const field = (text: string) => page.locator('label').filter({ hasText: text }).locator('select, input').first();
  const action = (name: string) => page.locator(`[data-action-id="${name}"]`);
  const row = (index: number) => page.locator(`[data-line-index="${index}"]`);

  async function typeNumber(index: number, label: string, text: string): Promise<void> {
    const field = row(index).getByLabel(label, { exact: true });
    await field.click();
    await field.fill(text);
    await field.blur();
  }

  async function typeLines(lines: TypedLine[]): Promise<void> {
    for (const [index, line] of lines.entries()) {
      if (index > 0) await page.getByRole('button', { name: 'Regel toevoegen' }).click();
      await row(index).getByLabel('Omschrijving', { exact: true }).fill(line.description);
      await typeNumber(index, 'Aantal', line.quantity);
      await typeNumber(index, 'Prijs per stuk', line.price);
      await row(index).getByLabel('BTW', { exact: true }).selectOption(line.rate);
    }
  }

  async function openPage(label: string, heading: string): Promise<void> {
    await page.getByRole('button', { name: label }).first().click();
    await page.getByRole('heading', { name: heading, level: 1 }).waitFor({ timeout: WAIT });
  }

  /** Types a new invoice, saves it and, unless it stays a draft, marks it sent; answers its number. */
  async function typeInvoice(customer: string, date: string, lines: TypedLine[], send: boolean): Promise<string> {
    await openPage('Facturen', 'Facturen');
    await page.getByRole('button', { name: 'Nieuwe Factuur' }).click();
    await page.getByRole('heading', { name: 'Nieuwe Factuur' }).waitFor({ timeout: WAIT });
    await field('Klant *').selectOption(relation[customer]!);
    await field('Factuurdatum *').fill(date);
    await typeLines(lines);
    await action('save').click();
    const heading = page.getByRole('heading', { name: /^Factuur INV-/ });
    await heading.waitFor({ timeout: WAIT });
    const number = (await heading.textContent())!.replace('Factuur ', '');
    if (send) {
      await answerNextQuestion(true);
      await action('sent').click();
      await page.getByText(/Deze factuur is definitief verzonden op/).waitFor({ timeout: WAIT });
    }
    await page.getByRole('button', { name: 'Terug' }).click();
    await page.getByRole('heading', { name: 'Facturen', level: 1 }).waitFor({ timeout: WAIT });
    return number;
  }

  async function typeExpense(date: string, category: string, line: TypedLine): Promise<void> {
    await openPage('Uitgaven', 'Uitgaven');
    await page.getByRole('button', { name: 'Nieuwe Uitgave' }).click();
    await page.getByRole('heading', { name: 'Nieuwe Uitgave' }).waitFor({ timeout: WAIT });
    await field('Datum *').fill(date);
    await field('Categorie *').selectOption(category);
    await typeLines([line]);
    await action('save').click();
    await page.getByRole('heading', { name: 'Uitgave Bewerken' }).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Terug' }).click();
    await page.getByRole('heading', { name: 'Uitgaven', level: 1 }).waitFor({ timeout: WAIT });
  }

  beforeAll(async () => {
    session = await openSession({ name: 'vat', viewport: { width: 1400, height: 900 } });
    ({ url, page, dataDir, pageErrors } = session);
    const companyId = String(sql(dataDir, 'SELECT id FROM companies')[0]!.id);
    // The relations, each in a spelling of its country the VAT page must understand.
    const relations = [
      { name: 'Bakkerij Jansen', country: ' nederland ', vat_number: '' },
      { name: 'Brasserie Lumière', country: 'Belgium', vat_number: 'BE0123456789' },
      { name: 'Acme Inc.', country: 'USA', vat_number: '' },
    ];
    for (const r of relations) {
      const created = await invoke('create_business', {
        business: { id: '', company_id: companyId, ...r, is_customer: true, is_supplier: false, is_active: true, created_at: '' },
      });
      expect(created.err).toBeUndefined();
      relation[r.name] = created.ok!.id;
    }
    const category = await invoke('create_expense_category', {
      category: {
        id: '',
        company_id: companyId,
        name: 'Representatie',
        description: null,
        is_vat_deductible: false,
        is_active: true,
        created_at: '',
      },
    });
    expect(category.err).toBeUndefined();
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
  });

  afterAll(() => session?.close());

  it('shows the hand-computed rubrics of the third quarter', async () => {
    // 1a: 2 × 100,00 at 21 %; 1b: 50,00 at 9 %.
    const dutch = await typeInvoice(
      'Bakkerij Jansen',
      '2026-07-15',
      [
        { description: 'Advies', quantity: '2', price: '100,00', rate: '21' },
        { description: 'Boek', quantity: '1', price: '50,00', rate: '9' },
      ],
      true,
    );
    // 3b: an EU business with a VAT number at 0 %.
    await typeInvoice('Brasserie Lumière', '2026-08-03', [{ description: 'Ontwerp', quantity: '1', price: '300,00', rate: '0' }], true);
    // 3a: outside the EU at 0 %, on the quarter's last day.
    await typeInvoice('Acme Inc.', '2026-09-30', [{ description: 'Licentie', quantity: '1', price: '150,00', rate: '0' }], true);
    // Neither counts: a draft in the quarter, a sent invoice on the first day of the next one.
    await typeInvoice('Bakkerij Jansen', '2026-08-10', [{ description: 'Concept', quantity: '1', price: '500,00', rate: '21' }], false);
    await typeInvoice('Bakkerij Jansen', '2026-10-01', [{ description: 'Later', quantity: '1', price: '999,00', rate: '21' }], true);

    // A sent credit note of one of the two hours of advice: 1a down by 100,00 and 21,00.
    await openPage('Facturen', 'Facturen');
    await page.locator('[data-invoice-id]').filter({ hasText: dutch }).first().click();
    await page.getByRole('heading', { name: `Factuur ${dutch}` }).waitFor({ timeout: WAIT });
    await action('credit').click();
    await page.getByRole('heading', { name: 'Nieuwe creditnota' }).waitFor({ timeout: WAIT });
    await field('Creditnotadatum *').fill('2026-09-15');
    await row(1).getByRole('button', { name: 'Regel verwijderen' }).click();
    await typeNumber(0, 'Aantal', '1');
    expect(await page.locator('[data-total="total"]').textContent()).toBe('€ 121,00');
    await action('save').click();
    await page.getByRole('heading', { name: /^Creditnota CN-/ }).waitFor({ timeout: WAIT });
    await answerNextQuestion(true);
    await action('sent').click();
    await page.getByText(/Deze creditnota is definitief verzonden op/).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Terug' }).click();

    // 5b: 40,00 at 21 % deductible; 50,00 at 21 % in a category that is not.
    await typeExpense('2026-08-20', 'Kantoorbenodigdheden', { description: 'Papier', quantity: '1', price: '40,00', rate: '21' });
    await typeExpense('2026-09-01', 'Representatie', { description: 'Lunch', quantity: '1', price: '50,00', rate: '21' });

    expect(sql(dataDir, "SELECT COUNT(*) AS n FROM invoices WHERE status = 'sent'")).toEqual([{ n: 4 }]);
    expect(sql(dataDir, 'SELECT status, total FROM credit_notes')).toEqual([{ status: 'sent', total: 12100 }]);

    await openPage('BTW', 'BTW Voorbereiding');
    await page.getByLabel('Jaar', { exact: true }).selectOption('2026');
    await page.getByLabel('Periode', { exact: true }).selectOption('quarter');
    await page.getByLabel('Kwartaal', { exact: true }).selectOption('3');
    await page.getByTestId('vat-period').getByText('Q3 2026').waitFor({ timeout: WAIT });

    const figures = (id: string) => page.getByTestId(id).getByTestId('head-figures').textContent();
    expect(await figures('rubric-1a')).toBe('Omzet € 100,00 • BTW € 21,00');
    expect(await figures('rubric-1b')).toBe('Omzet € 50,00 • BTW € 4,50');
    expect(await figures('rubric-3a')).toBe('Omzet € 150,00 • BTW € 0,00');
    expect(await figures('rubric-3b')).toBe('Omzet € 300,00 • BTW € 0,00');
    expect(await page.getByTestId('input-vat-deductible').textContent()).toBe('€ 8,40');
    expect(await page.getByTestId('input-vat-non-deductible').textContent()).toBe('€ 10,50');
    expect(await page.getByTestId('rubric-5a-amount').textContent()).toBe('€ 25,50');
    expect(await page.getByTestId('rubric-5b-amount').textContent()).toBe('€ 8,40');
    await page.getByTestId('rubric-5-result').getByText('Te betalen aan Belastingdienst').waitFor({ timeout: WAIT });
    expect(await page.getByTestId('rubric-5-result-amount').textContent()).toBe('€ 17,10');
    expect(await page.getByTestId('unclassified-figures').textContent()).toBe('Omzet: € 0,00 • BTW: € 0,00');

    // Only the two fixed warnings and the non-deductible expense.
    const warnings = page.getByTestId('vat-warnings').locator('li');
    const codes = await warnings.evaluateAll((items) => items.map((li) => li.getAttribute('data-warning-code')));
    expect(codes).toEqual([
      'RUBRIC2_NOT_CALCULATED',
      'RUBRIC4_NOT_CALCULATED',
      'EXPENSE_NONDEDUCTIBLE_WITH_VAT',
    ]);

    // The next quarter holds only the later invoice.
    await page.getByLabel('Kwartaal', { exact: true }).selectOption('4');
    await page.getByTestId('vat-period').getByText('Q4 2026').waitFor({ timeout: WAIT });
    expect(await figures('rubric-1a')).toBe('Omzet € 999,00 • BTW € 209,79');

    // The Belgian customer edited after its invoice went out (moved to NL,
    // its VAT number gone): the filed quarter keeps its figures.
    const companyId = String(sql(dataDir, 'SELECT id FROM companies')[0]!.id);
    const edited = await invoke('update_business', {
      business: {
        id: relation['Brasserie Lumière'], company_id: companyId, name: 'Brasserie Lumière', country: 'NL',
        vat_number: null, is_customer: true, is_supplier: false, is_active: true, created_at: '',
      },
    });
    expect(edited.err).toBeUndefined();
    await page.getByRole('button', { name: 'Ververs' }).click();
    await page.getByLabel('Kwartaal', { exact: true }).selectOption('3');
    await page.getByTestId('vat-period').getByText('Q3 2026').waitFor({ timeout: WAIT });
    await page.getByTestId('rubric-3b').getByTestId('head-figures').getByText('Omzet € 300,00 • BTW € 0,00').waitFor({ timeout: WAIT });
    expect(await page.getByTestId('unclassified-figures').textContent()).toBe('Omzet: € 0,00 • BTW: € 0,00');
    expect(pageErrors).toEqual([]);
  });
});
