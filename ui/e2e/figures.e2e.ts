// The dashboard's and the reports' figures in Debian's Chromium against the
// real core: an invoice dated in December and paid in January shows under the
// year of its payment, the chart tooltips speak the company's money format, an
// empty chart says so instead of drawing a scale, and the category labels and
// the recent invoices fit their cards at the default and the smallest window.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { bridgeCommand, missingTools, openSession, WINDOW_SIZES } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;
const missing = missingTools('figures');

const LONG_NAME = 'Architectenbureau Van den Heuvel-Schoonderwoerd B.V.';

describe.skipIf(missing !== null)('dashboard and reports figures through brevaan-devserver', () => {
  let session: Session | undefined;
  let dataDir: string;
  let pageErrors: string[] = [];

  beforeAll(async () => {
    session = await openSession({ name: 'figures', viewport: WINDOW_SIZES[0] });
    const { page } = session;
    ({ dataDir, pageErrors } = session);
    const invoke = (cmd: string, args: object) => bridgeCommand<{ id: string }>(page, cmd, args);
    const company = (await invoke('get_company', {})).id;
    const business = await invoke('create_business', {
      business: { id: '', company_id: company, name: LONG_NAME, is_customer: true, is_supplier: false, is_active: true, created_at: '' },
    });
    const invoiceIds: string[] = [];
    for (const [date, cents] of [
      ['2025-12-20', 923456],
      ['2026-11-30', 10000],
    ] as const) {
      const made = await invoke('create_invoice_with_lines', {
        request: {
          invoice: {
            id: '', company_id: company, business_id: business.id, invoice_number: '', invoice_date: date,
            due_date: date, status: 'draft', subtotal: cents, vat_total: 0, total: cents, created_at: '',
          },
          lines: [{ description: 'Ontwerp', quantity: 1, unit_price: cents, vat_rate: 0, total: cents }],
        },
      });
      invoiceIds.push(made.id);
    }
    // The December invoice was sent and then paid on 5 January, as the payment command stores it.
    sqlRows(
      dataDir,
      `UPDATE invoices SET status = 'paid', sent_at = '2025-12-20T09:00:00+00:00', paid_at = '2026-01-05T10:00:00+00:00' WHERE id = '${invoiceIds[0]}'`,
      { write: true },
    );
    // Expenses of 2026 whose shares are 94 %, 3 % and 3 %, one with a long name.
    for (const [category, cents] of [
      ['equipment', 94049],
      ['Reiskosten', 3000],
      ['Vakliteratuur en abonnementen op tijdschriften', 2951],
    ] as const) {
      const made = await invoke('create_expense_with_lines', {
        request: {
          expense: {
            id: '', company_id: company, business_id: null, date: '2026-02-10', description: category, amount: cents,
            vat_amount: 0, category, payment_method: 'bank_transfer', receipt_path: null, notes: null, paid_at: null,
            created_at: '',
          },
          lines: [{ description: category, quantity: 1, unit_price: cents, vat_rate: 0, total: cents }],
        },
      });
      sqlRows(dataDir, `UPDATE expenses SET paid_at = '2026-02-11T08:00:00+00:00' WHERE id = '${made.id}'`, { write: true });
    }
    await page.close();
  });

  afterAll(() => session?.close());

  async function open(size: (typeof WINDOW_SIZES)[number]): Promise<Page> {
    const page = await session!.newPage(size);
    await page.goto(session!.url);
    await page.getByRole('heading', { name: 'Dashboard', level: 1 }).waitFor({ timeout: WAIT });
    return page;
  }

  async function openReports(page: Page, year: string): Promise<void> {
    await page.getByRole('button', { name: 'Rapporten', exact: true }).click();
    await page.getByRole('heading', { name: 'Rapporten', level: 1 }).waitFor({ timeout: WAIT });
    await page.getByLabel('Jaar').selectOption(year);
    await page.getByText(`Totale Omzet ${year}`).waitFor({ timeout: WAIT });
    await page.waitForFunction(() => !document.body.innerText.includes('Laden...'), null, { timeout: WAIT });
  }

  /** Text of `selector` that does not fit its own box, or pokes out of the card around it. */
  function clipped(page: Page, selector: string): Promise<string[]> {
    return page.evaluate((selector) => {
      const found: string[] = [];
      for (const el of document.querySelectorAll<HTMLElement>(selector)) {
        const text = (el.textContent ?? '').trim();
        const style = getComputedStyle(el);
        if (el.scrollWidth > el.clientWidth + 1) {
          // Cut with an ellipsis is allowed only with the whole text on hover.
          if (style.textOverflow !== 'ellipsis' || el.title !== text) found.push(`"${text}" is cut (${el.scrollWidth} > ${el.clientWidth})`);
        }
        const card = el.closest('.card')!.getBoundingClientRect();
        const box = el.getBoundingClientRect();
        if (box.left < card.left - 0.5 || box.right > card.right + 0.5) found.push(`"${text}" leaves its card`);
      }
      return found;
    }, selector);
  }

  it('offers the year of a January payment for a December invoice, with its revenue', async () => {
    const page = await open(WINDOW_SIZES[0]);
    await page.getByRole('button', { name: 'Rapporten', exact: true }).click();
    await page.getByRole('heading', { name: 'Rapporten', level: 1 }).waitFor({ timeout: WAIT });
    const years = page.getByLabel('Jaar').locator('option');
    await expect.poll(() => years.allTextContents(), { timeout: WAIT }).toEqual(['2026', '2025']);
    await openReports(page, '2026');
    await expect.poll(() => page.getByTestId('report-revenue').textContent(), { timeout: WAIT }).toBe('€ 9.234,56');

    // The bar's tooltip in the company's money format.
    await page.getByTestId('revenue-chart').locator('[data-chart-bar]').first().hover();
    const tip = page.getByTestId('revenue-chart').locator('[data-chart-tooltip]');
    await tip.waitFor({ timeout: WAIT });
    expect(await tip.textContent()).toBe('JanOmzet: € 9.234,56');

    // A slice's tooltip too.
    // The largest slice runs from the right round to well past the left: point at the left.
    // The page may still be settling on a busy machine: measure the pie once it stands still.
    const pie = page.getByTestId('category-chart').locator('[data-chart-pie]').first();
    let box = (await pie.boundingBox())!;
    await expect
      .poll(
        async () => {
          const before = box;
          box = (await pie.boundingBox())!;
          return box.width === before.width && box.height === before.height && box.x === before.x && box.y === before.y;
        },
        { timeout: WAIT, interval: 150 },
      )
      .toBe(true);
    await pie.hover({ position: { x: box.width * 0.2, y: box.height * 0.5 } });
    const sliceTip = page.getByTestId('category-chart').locator('[data-chart-tooltip]');
    await sliceTip.waitFor({ timeout: WAIT });
    expect(await sliceTip.textContent()).toBe('Apparatuur: € 940,49');

    // The invoice's own year holds no revenue: the chart says so and draws no scale.
    await openReports(page, '2025');
    await page.getByText('Geen omzet in deze periode').waitFor({ timeout: WAIT });
    expect(await page.locator('[data-chart-scale]').count()).toBe(0);
    await page.close();
    expect(pageErrors).toEqual([]);
  });

  it.each(WINDOW_SIZES)('at the $name size ($width × $height) the category labels and recent invoices fit', async (size) => {
    const page = await open(size);
    const names = page.locator('[data-recent-name]');
    await expect.poll(() => names.first().textContent(), { timeout: WAIT }).toBe(LONG_NAME);
    expect(await clipped(page, '[data-recent-name], [data-recent-date]')).toEqual([]);
    // A date stays on one line.
    const dateLines = await page
      .locator('[data-recent-date]')
      .evaluateAll((els) => els.map((el) => el.getClientRects().length));
    expect(dateLines).toEqual([1, 1]);

    await openReports(page, '2026');
    const labels = page.getByTestId('category-legend').locator('li');
    expect(await labels.allTextContents()).toEqual([
      'Apparatuur 94%',
      'Reiskosten 3%',
      'Vakliteratuur en abonnementen op tijdschriften 3%',
    ]);
    expect(await clipped(page, '[data-testid="category-legend"] li')).toEqual([]);
    await page.close();
    expect(pageErrors).toEqual([]);
  });
});
