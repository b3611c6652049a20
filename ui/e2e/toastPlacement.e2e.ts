// The toast that follows a PDF export, in Chromium against the real core, at
// the window sizes the editors are made for: it lies over no amount of
// the document (totals, line totals, quantity and price fields), at the top
// of the editor and scrolled to its end, and the editor's actions stay on
// one row.
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { answerNextQuestion, bridgeCommand, missingTools, openSession, TEST_CUSTOMER, testHook, WINDOW_SIZES } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;
const missing = missingTools('toast placement');

/** Everything in an editor that shows an amount or a number of the document. */
const FIGURES = '[data-total], [data-line-total], [data-line-index] input, [data-line-index] select';

// The window's minimum and default sizes, and 1024 px wide at a common screen height.
const SIZES = [...WINDOW_SIZES.map(({ width, height }) => ({ width, height })), { width: 1024, height: 768 }];

describe.skipIf(missing !== null)('the PDF toast beside the figures', () => {
  let session: Session | undefined;
  let page: Page;
  let exports = 0;

  beforeAll(async () => {
    session = await openSession({ name: 'toast', viewport: SIZES[0]! });
    page = session.page;
    await bridgeCommand(page, 'create_business', { business: TEST_CUSTOMER });
    // A company with every detail a Dutch invoice states: the toast says only where the PDF went.
    const company = await bridgeCommand<Record<string, unknown>>(page, 'get_company', {});
    await bridgeCommand(page, 'update_company', {
      company: {
        ...company,
        address: 'Keizersgracht 112\n1015 CX Amsterdam',
        kvk_number: '12345678',
        vat_number: 'NL123456789B01',
        iban: 'NL91ABNA0417164300',
      },
    });
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
  });

  afterAll(() => session?.close());

  const action = (id: string) => page.locator(`[data-action-id="${id}"]`);

  /** Fills three priced lines; `price` is the label of the price field. */
  async function fillLines(price: string): Promise<void> {
    for (let i = 0; i < 3; i++) {
      if (i > 0) await page.getByRole('button', { name: 'Regel toevoegen' }).click();
      const line = page.locator(`[data-line-index="${i}"]`);
      await line.getByLabel('Omschrijving', { exact: true }).fill(`Werkzaamheden week ${i + 1}`);
      const field = line.getByLabel(price, { exact: true });
      await field.fill('1.249,95');
      await field.blur();
    }
  }

  /** The number of rows the action bar's buttons take: tops within half a button's height are one row. */
  const actionRows = () =>
    page.locator('[data-action-id], button[aria-label="Terug"]').evaluateAll((buttons) => {
      const rects = buttons.map((b) => b.getBoundingClientRect());
      const tops = rects.map((r) => r.top).sort((a, b) => a - b);
      let rows = 1;
      for (let i = 1; i < tops.length; i++) if (tops[i]! - tops[i - 1]! > rects[0]!.height / 2) rows++;
      return rows;
    });

  /** Exports the open document's PDF and answers the figures its toast lies over. */
  async function figuresUnderToast(): Promise<string[]> {
    exports += 1;
    await testHook(session!.url, '/__test/dialog', { save: path.join(session!.home, `export-${exports}.pdf`) });
    await action('pdf').click();
    const toast = page.locator('[data-toast-id]', { hasText: `export-${exports}.pdf` });
    await toast.waitFor({ timeout: WAIT });
    const covered = await toast.evaluate((element, figures) => {
      const t = element.getBoundingClientRect();
      return [...document.querySelectorAll(figures)]
        .filter((figure) => {
          const r = figure.getBoundingClientRect();
          return r.width > 0 && r.left < t.right && t.left < r.right && r.top < t.bottom && t.top < r.bottom;
        })
        .map((figure) => figure.outerHTML.slice(0, 80));
    }, FIGURES);
    await toast.getByRole('button', { name: 'Sluiten' }).click();
    await toast.waitFor({ state: 'detached', timeout: WAIT });
    return covered;
  }

  /** At both sizes, at the top and scrolled to the end: the actions on one row, the toast over no figure. */
  async function checkBothSizes(): Promise<void> {
    const scroller = page.locator('.overflow-y-auto').last();
    for (const size of SIZES) {
      await page.setViewportSize(size);
      expect(await actionRows(), `actions at ${size.width} px`).toBe(1);
      expect(await page.locator(FIGURES).count()).toBeGreaterThan(3);
      for (const end of [false, true]) {
        await scroller.evaluate((e, toEnd) => e.scrollTo(0, toEnd ? e.scrollHeight : 0), end);
        expect(await figuresUnderToast(), `${size.width} px, ${end ? 'end' : 'top'}`).toEqual([]);
      }
    }
  }

  it('an invoice', async () => {
    await page.getByRole('button', { name: 'Facturen' }).first().click();
    await page.getByRole('button', { name: 'Nieuwe Factuur' }).click();
    await page.getByRole('heading', { name: 'Nieuwe Factuur' }).waitFor({ timeout: WAIT });
    await page.getByLabel('Klant *', { exact: true }).selectOption({ label: TEST_CUSTOMER.name });
    await fillLines('Prijs per stuk');
    await action('save').click();
    await page.getByRole('heading', { name: /^Factuur INV-/ }).waitFor({ timeout: WAIT });
    expect(await page.locator('[data-total="total"]').textContent()).toBe('€ 4.537,32');
    await checkBothSizes();
    await page.getByRole('button', { name: 'Terug' }).click();
  });

  it('a quote', async () => {
    await page.getByRole('button', { name: 'Offertes' }).first().click();
    await page.getByRole('button', { name: 'Nieuwe Offerte' }).click();
    await page.getByText('Laden...').waitFor({ state: 'detached', timeout: WAIT });
    await page.getByLabel('Relatie *').selectOption({ label: TEST_CUSTOMER.name });
    await page.getByLabel('Onderwerp').fill('Verbouwing winkel');
    await fillLines('Prijs (€)');
    await action('save').click();
    await page.getByRole('heading', { name: /OFF-/, level: 1 }).waitFor({ timeout: WAIT });
    await checkBothSizes();

    // Sent, the next step is another button, named in full: still one row at 1024 px.
    await page.setViewportSize(SIZES.find((s) => s.width === 1024)!);
    await answerNextQuestion(session!.url, true);
    await action('send').click();
    await page.locator('[data-action-id="accept"]:not([disabled])').waitFor({ timeout: WAIT });
    expect(await action('accept').textContent()).toBe('Accepteren');
    expect(await actionRows()).toBe(1);
    expect(session!.pageErrors).toEqual([]);
  });
});
