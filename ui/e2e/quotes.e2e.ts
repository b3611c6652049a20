// Quotes in Debian's Chromium against the real core: the default texts saved
// on the settings page fill a new quote, and a quote goes from concept to
// sent to accepted to one invoice, whose editor opens from the quote.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { answerNextQuestion as answerNext, bridgeCommand, bridgeInvoke, missingTools, openSession, testRecord } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;

const missing = missingTools('quotes');

const query = (dataDir: string, sql: string) => sqlRows(dataDir, sql);

describe.skipIf(missing !== null)('quotes through brevaan-devserver', () => {
  let session: Session | undefined;
  let url: string;
  let page: Page;
  let dataDir: string;
  let pageErrors: string[] = [];

  /** Queues the answer of the next yes/no question of the shell. */
  const answerNextQuestion = (yes: boolean) => answerNext(url, yes);

  async function questions(): Promise<string[]> {
    return (await testRecord(url)).questions.map((q) => q.args.message ?? '');
  }

  beforeAll(async () => {
    session = await openSession({ name: 'quotes', viewport: { width: 1280, height: 800 } });
    ({ url, page, dataDir, pageErrors } = session);
    const company = await bridgeInvoke<{ id: string }>(page, 'get_company', {});
    const relation = {
      id: '', company_id: company.ok?.id, name: 'Klant BV', trade_name: null, legal_form: null, address: null,
      country: null, vat_number: null, kvk_number: null, website: null, email: null, phone: null,
      payment_term: null, is_customer: true, is_supplier: false, notes: null, is_active: true, created_at: '',
    };
    await bridgeCommand(page, 'create_business', { business: relation });
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
  });

  afterAll(() => session?.close());

  async function openQuotes(): Promise<void> {
    await page.getByRole('button', { name: 'Offertes' }).first().click();
    await page.getByRole('heading', { name: 'Offertes', level: 1 }).waitFor({ timeout: WAIT });
    await page.getByText('Laden...').waitFor({ state: 'detached', timeout: WAIT });
  }

  async function openQuote(number: string): Promise<void> {
    await openQuotes();
    await page.locator('tbody tr', { hasText: number }).locator('td').first().click();
    await page.getByRole('heading', { name: number, level: 1 }).waitFor({ timeout: WAIT });
    await page.getByText('Laden...').waitFor({ state: 'detached', timeout: WAIT });
  }

  const action = (id: string) => page.locator(`[data-action-id="${id}"]`);

  it('fills a new quote with the default texts saved on the settings page', async () => {
    await page.getByRole('button', { name: 'Instellingen' }).click();
    await page.getByRole('heading', { name: 'Instellingen', level: 1 }).waitFor({ timeout: WAIT });
    await page.getByRole('tab', { name: 'Facturatie' }).click();
    await page.getByLabel('Inleiding', { exact: true }).fill('Beste klant,\n\nHierbij onze offerte.');
    await page.getByLabel('Afsluiting', { exact: true }).fill('');
    await page.getByRole('button', { name: 'Opslaan' }).click();
    await page.getByText('Opgeslagen').waitFor({ timeout: WAIT });
    expect(query(dataDir, 'SELECT default_offerte_intro AS intro, default_offerte_outro AS outro FROM companies')).toEqual([
      { intro: 'Beste klant,\n\nHierbij onze offerte.', outro: null },
    ]);

    await openQuotes();
    await page.getByRole('button', { name: 'Nieuwe Offerte' }).click();
    await page.getByRole('heading', { name: 'Nieuwe offerte', level: 1 }).waitFor({ timeout: WAIT });
    await page.getByText('Laden...').waitFor({ state: 'detached', timeout: WAIT });
    expect(await page.getByLabel('Inleiding', { exact: true }).inputValue()).toBe('Beste klant,\n\nHierbij onze offerte.');
    // No closing text stored: the built-in one.
    expect(await page.getByLabel('Afsluiting', { exact: true }).inputValue()).toMatch(/^Het totaalbedrag is inclusief btw/);
    await page.getByRole('button', { name: 'Terug' }).click();
    await page.getByRole('heading', { name: 'Offertes', level: 1 }).waitFor({ timeout: WAIT });
    expect(pageErrors).toEqual([]);
  });

  it('takes a quote from concept to sent to accepted, converts it once and opens its invoice', async () => {
    const year = new Date().getUTCFullYear();
    const number = `OFF-${year}-001`;
    await openQuotes();
    await page.getByRole('button', { name: 'Nieuwe Offerte' }).click();
    await page.getByText('Laden...').waitFor({ state: 'detached', timeout: WAIT });
    await page.getByLabel('Relatie *').selectOption({ label: 'Klant BV' });
    await page.getByLabel('Onderwerp').fill('Nieuwe website');
    const row = page.locator('[data-line-index="0"]');
    await row.getByLabel('Omschrijving').fill('Ontwerp en bouw');
    await row.getByLabel('Aantal').fill('1,5');
    await row.getByLabel('Prijs (€)').fill('999,99');
    await row.getByLabel('Omschrijving').click();
    // 1,5 × 999,99 = 1499,985 → 1499,99; VAT 21 % of it 315,00 (314,9979).
    expect(await page.locator('[data-total="total"]').textContent()).toBe('€ 1.814,99');
    await action('save').click();
    // Saved, the quote stays open under its number; the list shows it once we go back.
    await page.getByRole('heading', { name: number, level: 1 }).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Terug' }).click();
    await page.getByRole('heading', { name: 'Offertes', level: 1 }).waitFor({ timeout: WAIT });
    await page.getByText('Laden...').waitFor({ state: 'detached', timeout: WAIT });
    const listed = page.locator('tbody tr', { hasText: number });
    expect(await listed.locator('td').allTextContents()).toEqual(
      expect.arrayContaining([number, 'Nieuwe website', '€ 1.814,99', 'Concept']),
    );
    expect(query(dataDir, 'SELECT status, subtotal, vat_total, total FROM offertes')).toEqual([
      { status: 'concept', subtotal: 149999, vat_total: 31500, total: 181499 },
    ]);

    // Each status step leaves the quote open with its new status.
    await openQuote(number);
    await answerNextQuestion(true);
    await action('send').click();
    await page.getByText('Deze offerte is verstuurd en kan niet meer worden bewerkt.').waitFor({ timeout: WAIT });
    expect(await page.getByRole('heading', { name: number, level: 1 }).count()).toBe(1);
    await answerNextQuestion(true);
    await action('accept').click();
    await page.locator('[data-action-id="convert"]:not([disabled])').waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Terug' }).click();
    await page.getByRole('heading', { name: 'Offertes', level: 1 }).waitFor({ timeout: WAIT });
    await listed.getByText('Geaccepteerd').waitFor({ timeout: WAIT });
    expect(await questions()).toEqual(['Offerte als verzonden markeren?', 'Offerte accepteren?']);

    await openQuote(number);
    await action('convert').click();
    const dialog = page.getByRole('dialog', { name: 'Omzetten naar factuur' });
    // Its date field shows its whole date, inside the dialog, in a wide and a narrow window.
    for (const width of [1280, 1024]) {
      await page.setViewportSize({ width, height: 800 });
      const date = dialog.getByLabel('Vervaldatum (datum)');
      const [panel, field] = [await dialog.boundingBox(), await date.boundingBox()];
      if (process.env.BREVAAN_E2E_SHOTS) await page.screenshot({ path: `${process.env.BREVAAN_E2E_SHOTS}/convert-${width}.png` });
      expect(field!.width).toBeGreaterThanOrEqual(150);
      expect(field!.x).toBeGreaterThanOrEqual(panel!.x);
      expect(field!.x + field!.width).toBeLessThanOrEqual(panel!.x + panel!.width);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await dialog.getByLabel('Vervaldatum', { exact: true }).selectOption('2weeks');
    const due = await dialog.getByLabel('Vervaldatum (datum)').inputValue();
    await dialog.getByRole('button', { name: 'Omzetten naar factuur' }).dblclick();
    await page.getByRole('heading', { name: new RegExp(`INV-${year}-0001`), level: 1 }).waitFor({ timeout: WAIT });

    expect(query(dataDir, 'SELECT invoice_number, status, due_date, total FROM invoices')).toEqual([
      { invoice_number: `INV-${year}-0001`, status: 'draft', due_date: due, total: 181499 },
    ]);
    const [link] = query(dataDir, 'SELECT o.invoice_id = i.id AS linked FROM offertes o, invoices i');
    expect(link).toEqual({ linked: 1 });

    // Back on the quote: it has its invoice and offers no second conversion.
    await page.getByRole('button', { name: 'Terug' }).click();
    await openQuote(number);
    expect(await action('convert').textContent()).toBe('Factuur aangemaakt');
    expect(await action('convert').isDisabled()).toBe(true);
    expect(query(dataDir, 'SELECT COUNT(*) AS n FROM invoices')).toEqual([{ n: 1 }]);
    await page.getByRole('button', { name: 'Terug' }).click();
    expect(pageErrors).toEqual([]);
  });

  it.each([
    [1280, 800],
    [1024, 680],
  ])('fits the list in a %i × %i window without scrolling sideways', async (width, height) => {
    await page.evaluate(async () => {
      const bridge = (window as unknown as { __brevaanBridge: { invoke(c: string, a: object): Promise<unknown> } })
        .__brevaanBridge;
      const company = (await bridge.invoke('get_company', {})) as { id: string };
      const [relation] = (await bridge.invoke('get_businesses', {})) as { id: string }[];
      const existing = (await bridge.invoke('get_offertes', {})) as unknown[];
      for (let i = existing.length; i < 12; i++) {
        await bridge.invoke('create_offerte_with_lines', {
          request: {
            offerte: {
              company_id: company.id, business_id: relation!.id, contact_id: null,
              offerte_date: '2026-12-01', valid_until: '2026-12-31',
              subject: `Onderhoud en doorontwikkeling van de webwinkel met koppelingen, fase ${i}`,
              intro_text: null, outro_text: null, notes: null,
            },
            lines: [{ id: null, offerte_id: null, description: 'Uren', quantity: 120, unit_price: 9750000, vat_rate: 21, total: 0, created_at: null }],
          },
        });
      }
    });
    await page.setViewportSize({ width, height });
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
    await openQuotes();
    await page.locator('tbody tr').nth(9).waitFor({ timeout: WAIT });
    const overflow = await page.evaluate(() => {
      const wide = [...document.querySelectorAll<HTMLElement>('*')].filter(
        (el) => el.scrollWidth > el.clientWidth + 1 && ['auto', 'scroll'].includes(getComputedStyle(el).overflowX),
      );
      return {
        page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
        scrolling: wide.map((el) => `${el.tagName}.${el.className}`),
      };
    });
    expect(overflow).toEqual({ page: 0, scrolling: [] });
    expect(pageErrors).toEqual([]);
  });
});
