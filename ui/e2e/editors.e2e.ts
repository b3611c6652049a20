// The invoice editor in Dutch Chromium against the real core: a day that does
// not exist and a price typed with a point are stopped at the field, with
// their messages and no save; the mended invoice then saves and is sent.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { answerNextQuestion, bridgeInvoke, missingTools, openSession, TEST_CUSTOMER, WINDOW_SIZES } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;
const missing = missingTools('editors');

describe.skipIf(missing !== null)('the invoice editor stops what would be stored wrong', () => {
  let session: Session | undefined;
  let url: string;
  let page: Page;
  let dataDir: string;
  let businessId: string;

  beforeAll(async () => {
    session = await openSession({ name: 'editors', viewport: WINDOW_SIZES[0] });
    ({ url, page, dataDir } = session);
    const created = await bridgeInvoke<{ id: string }>(page, 'create_business', { business: TEST_CUSTOMER });
    expect(created.err).toBeUndefined();
    businessId = created.ok!.id;
  });

  afterAll(() => session?.close());

  const action = (id: string) => page.locator(`[data-action-id="${id}"]`);

  it('refuses 31-02-2025, "49.95" and "-10,00" with their messages, reads "€ 1 500,00", then saves and sends the mended invoice', async () => {
    const line = page.locator('[data-line-index="0"]');
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Facturen' }).first().click();
    await page.getByRole('button', { name: 'Nieuwe Factuur' }).click();
    await page.getByRole('heading', { name: 'Nieuwe Factuur' }).waitFor({ timeout: WAIT });
    await page.getByLabel('Klant *', { exact: true }).selectOption(businessId);
    await line.getByLabel('Omschrijving', { exact: true }).fill('Ontwerp');

    const invoiceDate = page.getByLabel('Factuurdatum *');
    await invoiceDate.focus();
    await page.keyboard.type('31022025');
    await page.getByText('Deze datum bestaat niet.').waitFor({ timeout: WAIT });
    // The due date did not empty (it followed the last real day typed), and "Opslaan" names the date.
    expect(await page.getByLabel('Vervaldatum *').inputValue()).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(await action('save').isDisabled()).toBe(true);
    expect(await action('save').getAttribute('title')).toBe('Vul een bestaande factuurdatum in.');

    const price = line.getByLabel('Prijs per stuk', { exact: true });
    await price.click();
    await price.fill('49.95');
    await price.blur();
    await line.getByText('Gebruik een komma voor decimalen, bijvoorbeeld 49,95.').waitFor({ timeout: WAIT });
    expect(await price.inputValue()).toBe('49.95');
    // A negative price stays with its reason; a price grouped by a blank with a euro sign is read.
    await price.click();
    await price.fill('-10,00');
    await price.blur();
    await line.getByText('Een prijs kan niet negatief zijn.').waitFor({ timeout: WAIT });
    expect(await price.inputValue()).toBe('-10,00');
    await price.click();
    await price.fill('€ 1 500,00');
    await price.blur();
    expect(await price.inputValue()).toBe('1.500,00');
    expect(await page.locator('[data-total="total"]').textContent()).toBe('€ 1.815,00');

    // Mended: a real day and the price with a comma.
    await invoiceDate.focus();
    await page.keyboard.type('28022025');
    await price.click();
    await price.fill('49,95');
    await price.blur();
    expect(await page.locator('[data-date-problem]').count()).toBe(0);
    expect(await page.locator('[data-line-hint]').count()).toBe(0);
    expect(await page.locator('[data-total="total"]').textContent()).toBe('€ 60,44');
    await action('save').click();
    await page.getByRole('heading', { name: /^Factuur INV-/ }).waitFor({ timeout: WAIT });
    expect(sqlRows(dataDir, 'SELECT invoice_date, due_date, subtotal, total FROM invoices')).toEqual([
      // Due after the term of 30 days.
      { invoice_date: '2025-02-28', due_date: '2025-03-30', subtotal: 4995, total: 6044 },
    ]);

    await answerNextQuestion(url, true);
    await action('sent').click();
    await page.getByText(/Deze factuur is definitief verzonden op/).waitFor({ timeout: WAIT });
    expect(sqlRows(dataDir, 'SELECT status FROM invoices')).toEqual([{ status: 'sent' }]);
    // Sent: the values as text.
    expect(await line.locator('[data-line-text="unit_price"]').textContent()).toBe('€ 49,95');
  });

  /** How many rows the editor's action buttons take: tops within half a button's height are one row. */
  const actionRows = () =>
    page.locator('[data-action-id]').evaluateAll((buttons) => {
      const rects = buttons.map((b) => b.getBoundingClientRect());
      const tops = rects.map((r) => r.top).sort((a, b) => a - b);
      let rows = 1;
      for (let i = 1; i < tops.length; i++) if (tops[i]! - tops[i - 1]! > rects[0]!.height / 2) rows++;
      return rows;
    });

  it('fits the invoice editor\'s actions in one row at 1024 px and the quote editor\'s at 1280 px', async () => {
    await page.setViewportSize(WINDOW_SIZES[1]);
    // The sent invoice of the test before: every action of the bar is there.
    expect(await page.locator('[data-action-id]').count()).toBe(6);
    expect(await actionRows()).toBe(1);
    await page.getByRole('button', { name: 'Terug' }).click();

    await page.setViewportSize(WINDOW_SIZES[0]);
    await page.getByRole('button', { name: 'Offertes' }).first().click();
    await page.getByRole('button', { name: 'Nieuwe Offerte' }).click();
    await page.getByText('Laden...').waitFor({ state: 'detached', timeout: WAIT });
    expect(await page.locator('[data-action-id]').count()).toBe(8);
    expect(await actionRows()).toBe(1);
  });
});
