// An invoice made, saved and left with the keyboard alone, in Debian's
// Chromium against the real core: Tab reaches the page, the editor's fields
// in reading order and, going on forward, the toolbar's save button; Ctrl+S
// saves the number still being typed; Esc asks about unsaved changes and
// otherwise leaves.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { answerNextQuestion, bridgeInvoke, missingTools, openSession, TEST_CUSTOMER, WINDOW_SIZES } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;
const missing = missingTools('keyboard');

interface Focused {
  name: string;
  top: number;
  bottom: number;
  left: number;
  right: number;
}

/** The element with the keyboard: its accessible name or text, and its box. */
function focused(page: Page): Promise<Focused | null> {
  return page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return null;
    const box = el.getBoundingClientRect();
    const name = el.getAttribute('aria-label') ?? (el.textContent ?? '').trim() ?? el.tagName;
    return { name: name || el.tagName.toLowerCase(), top: box.top, bottom: box.bottom, left: box.left, right: box.right };
  });
}

/** Presses Tab until the element named `name` has the keyboard; the names passed on the way. */
async function tabTo(page: Page, name: string | RegExp, limit = 60): Promise<Focused[]> {
  const passed: Focused[] = [];
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    const now = await focused(page);
    if (now) passed.push(now);
    if (now && (typeof name === 'string' ? now.name === name : name.test(now.name))) return passed;
  }
  throw new Error(`Tab never reached ${String(name)}; passed ${passed.map((p) => p.name).join(', ')}`);
}

describe.skipIf(missing !== null)('an invoice with the keyboard only through brevaan-devserver', () => {
  let session: Session | undefined;
  let url: string;
  let dataDir: string;
  let pageErrors: string[] = [];

  beforeAll(async () => {
    session = await openSession({ name: 'keyboard', viewport: WINDOW_SIZES[0] });
    const { page } = session;
    ({ url, dataDir, pageErrors } = session);
    const company = (await bridgeInvoke<{ id: string }>(page, 'get_company', {})).ok!.id;
    const made = await bridgeInvoke(page, 'create_business', { business: { ...TEST_CUSTOMER, company_id: company } });
    expect(made.err).toBeUndefined();
    await page.close();
  });

  afterAll(() => session?.close());

  it('makes, saves and leaves an invoice', async () => {
    const page = await session!.newPage(WINDOW_SIZES[0]);
    await page.goto(url);
    await page.getByRole('heading', { name: 'Dashboard', level: 1 }).waitFor({ timeout: WAIT });

    await tabTo(page, 'Facturen');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Facturen', level: 1 }).waitFor({ timeout: WAIT });
    await tabTo(page, 'Nieuwe Factuur');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Nieuwe Factuur' }).waitFor({ timeout: WAIT });

    // From the toolbar down through the fields, in reading order.
    const order = await tabTo(page, 'Klant *');
    await page.keyboard.press('ArrowDown');
    expect(await page.getByLabel('Klant *').inputValue()).not.toBe('');
    order.push(...(await tabTo(page, 'Omschrijving')));
    await page.keyboard.type('Ontwerp huisstijl');
    order.push(...(await tabTo(page, 'Aantal')));
    await page.keyboard.type('2');
    order.push(...(await tabTo(page, 'Prijs per stuk')));
    await page.keyboard.type('49,95');
    // A date field takes several Tabs for its parts: one stop in the order.
    const stops = order.filter((b, i) => i === 0 || b.name !== order[i - 1]!.name || b.top !== order[i - 1]!.top);
    const outOfOrder = stops.slice(1).filter((b, i) => {
      const a = stops[i]!;
      const sameRow = b.top < a.bottom && a.top < b.bottom;
      return sameRow ? b.left < a.right - 1 : b.top < a.bottom - 1;
    });
    expect(outOfOrder).toEqual([]);

    // Ctrl+S while the price is still being typed saves it.
    await page.keyboard.press('Control+s');
    await page.getByRole('heading', { name: /^Factuur INV-/ }).waitFor({ timeout: WAIT });
    await expect
      .poll(() => sqlRows<{ subtotal: number }>(dataDir, 'SELECT subtotal FROM invoices'), { timeout: WAIT })
      .toEqual([{ subtotal: 9990 }]);

    // A change, then forward on from the last field round to the save button.
    await tabTo(page, 'Notities');
    await page.keyboard.type('Graag binnen 14 dagen');
    await tabTo(page, 'Opslaan');
    expect(await page.evaluate(() => (document.activeElement as HTMLButtonElement).disabled)).toBe(false);

    // Esc with an unsaved change asks first; "no" keeps the editor.
    await answerNextQuestion(url, false);
    await page.keyboard.press('Escape');
    await page.waitForTimeout(500);
    expect(await page.getByRole('heading', { name: /^Factuur INV-/ }).count()).toBe(1);

    // Enter on the focused save button saves; then Esc leaves without asking.
    await page.keyboard.press('Enter');
    await expect
      .poll(() => sqlRows<{ notes: string }>(dataDir, 'SELECT notes FROM invoices'), { timeout: WAIT })
      .toEqual([{ notes: 'Graag binnen 14 dagen' }]);
    // The row is stored before the editor has its answer: Esc once it shows nothing left to save.
    // The button is disabled while the save runs too (its text then "..."), so both are waited for.
    const save = page.locator('[data-action-id="save"]');
    await expect
      .poll(() => save.evaluate((b: HTMLButtonElement) => b.disabled && b.textContent === 'Opslaan'), { timeout: WAIT })
      .toBe(true);
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Facturen', level: 1 }).waitFor({ timeout: WAIT });
    await page.close();
    expect(pageErrors).toEqual([]);
  });
});
