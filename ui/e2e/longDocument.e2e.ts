// A stored draft of many lines in Chromium against the real core: the rows
// below the window are drawn only as they come into view, and until then each
// holds its place, whatever its description holds (more lines, none with its
// hint), in a draft's fields and in a sent invoice's text. Scrolling through
// the whole table changes neither its height nor its columns, and a line far
// down is worked by keyboard alone.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sqlRows } from './database';
import { missingTools, openSession, WINDOW_SIZES } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;
const LINES = 60;
const missing = missingTools('long document');

/** The stored invoices: a draft and a sent one, each of LINES lines. */
const DRAFT = 'INV-2026-0060';
const SENT = 'INV-2026-0061';

/**
 * Both invoices' lines: every seventh description holds two lines of text,
 * every thirteenth three, and the 45th none (a draft marks it).
 */
function seed(dataDir: string): void {
  const company = String(sqlRows(dataDir, 'SELECT id FROM companies')[0]!.id);
  const created = "'2026-01-01T00:00:00+00:00'";
  const invoice = (id: string, number: string, status: string) => `
     INSERT INTO invoices (id, company_id, business_id, invoice_number, invoice_date, due_date, status, subtotal,
                           vat_total, total, created_at)
       VALUES ('${id}', '${company}', 'lb-1', '${number}', '2026-03-01', '2026-03-31', '${status}', ${LINES * 12500},
               ${LINES * 2625}, ${LINES * 15125}, ${created});
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${LINES - 1})
     INSERT INTO invoice_lines (id, invoice_id, description, quantity, unit_price, vat_rate, total, created_at)
       SELECT printf('${id}-%03d', i), '${id}',
              CASE WHEN i % 7 = 3 THEN printf('Advies week %d' || char(10) || 'met reistijd', i + 1)
                   WHEN i % 13 = 6 THEN printf('Advies week %d' || char(10) || 'met reistijd' || char(10) || 'en verslag', i + 1)
                   WHEN i = 44 THEN ''
                   ELSE printf('Advies week %d', i + 1) END,
              2.5, 5000, 21, 12500, ${created} FROM n;`;
  sqlRows(
    dataDir,
    `BEGIN;
     INSERT INTO businesses (id, company_id, name, country, is_customer, is_supplier, is_active, created_at)
       VALUES ('lb-1', '${company}', 'Bakkerij Jansen', 'NL', 1, 0, 1, ${created});
     ${invoice('li-1', DRAFT, 'draft')}
     ${invoice('li-2', SENT, 'sent')}
     COMMIT;`,
    { write: true },
  );
}

/** The element the table scrolls in. */
const SCROLLER = `(() => {
  let e = document.querySelector('table');
  while (e && !(e.scrollHeight > e.clientHeight && getComputedStyle(e).overflowY !== 'visible')) e = e.parentElement;
  return e;
})()`;

/** The scroll height and the width of each column, read from every row. */
function shape(page: Page): Promise<{ height: number; columns: string[] }> {
  return page.evaluate(`(() => {
    const scroller = ${SCROLLER};
    const rows = [...document.querySelectorAll('[data-line-index]')];
    const columns = [...new Set(rows.map((r) => [...r.children].map((c) => Math.round(c.getBoundingClientRect().width)).join('/')))];
    return { height: scroller.scrollHeight, columns };
  })()`);
}

describe.skipIf(missing !== null)('a draft of many lines', () => {
  let session: Session | undefined;
  let page: Page;

  beforeAll(async () => {
    session = await openSession({ name: 'long-document', viewport: WINDOW_SIZES[0] });
    page = session.page;
    seed(session.dataDir);
  });

  afterAll(() => session?.close());

  /** Opens the invoice `number` and scrolls through all its rows: its shape as opened, and after. */
  async function openAndScroll(number: string): Promise<{ opened: Awaited<ReturnType<typeof shape>>; after: Awaited<ReturnType<typeof shape>> }> {
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Facturen' }).first().click();
    await page.getByText(number, { exact: true }).click();
    await page.locator(`[data-line-index="${LINES - 1}"]`).waitFor({ timeout: WAIT });

    // Opened at the top: most rows are below the window and not yet drawn.
    const opened = await shape(page);
    // Every row drawn once, scrolled through a window at a time.
    const viewport = page.viewportSize()!.height;
    for (let top = 0; top <= opened.height; top += viewport / 2) {
      await page.evaluate(`${SCROLLER}.scrollTop = ${top}`);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    }
    return { opened, after: await shape(page) };
  }

  it('keeps its height and columns as its rows are drawn, and its last line is worked by keyboard', async () => {
    const { opened, after } = await openAndScroll(DRAFT);
    expect(opened.columns).toHaveLength(1);
    expect(after).toEqual(opened);

    // Back at the top, the last line is reached, typed into and left by keyboard.
    await page.evaluate(`${SCROLLER}.scrollTop = 0`);
    const last = page.locator(`[data-line-index="${LINES - 1}"]`);
    await last.getByLabel('Omschrijving', { exact: true }).focus();
    await page.keyboard.press('Tab');
    await page.keyboard.type('4');
    await page.keyboard.press('Tab');
    await page.keyboard.type('12,5');
    await page.keyboard.press('Tab');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Tab');
    expect(await last.getByLabel('Aantal', { exact: true }).inputValue()).toBe('4,00');
    expect(await last.getByLabel('Prijs per stuk', { exact: true }).inputValue()).toBe('12,50');
    expect(await last.getByLabel('BTW', { exact: true }).inputValue()).toBe('9');
    expect(await last.locator('[data-line-total]').textContent()).toBe('€ 50,00');
    // The focus left the line's VAT field for its remove button.
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Regel verwijderen');
  });

  it('keeps a sent invoice\'s height and columns as its lines, shown as text, are drawn', async () => {
    const { opened, after } = await openAndScroll(SENT);
    expect(await page.locator('[data-line-index="0"] textarea').count()).toBe(0);
    expect(opened.columns).toHaveLength(1);
    expect(after).toEqual(opened);
  });
});
