// Every screen speaks Dutch, in Debian's Chromium against the real core: the
// texts a user sees and the names a screen reader speaks (aria-label, title,
// alt, placeholder) on every page, list, editor, the wizard, the bell and the
// update banner, in both themes, hold no English interface word and no
// internal code such as a VAT warning's.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { answerNextQuestion, bridgeCommand, missingTools, onboardTestCompany, openSession, WINDOW_SIZES } from './devserver';
import type { Session } from './devserver';

const WAIT = 20_000;
const missing = missingTools('dutch');

/**
 * English words of an interface. Loanwords Dutch uses as they are (PDF,
 * dashboard, software, update, privacy, download) are not among them.
 */
const ENGLISH = [
  'add', 'amount', 'back', 'cancel', 'choose', 'click', 'close', 'customer', 'dark', 'date', 'delete', 'edit',
  'error', 'expense', 'expenses', 'failed', 'icon', 'invoice', 'invoices', 'legend', 'light', 'loading', 'mode',
  'next', 'please', 'previous', 'remove', 'save', 'search', 'select', 'settings', 'submit', 'theme', 'toggle',
  'total', 'unknown', 'yes', 'undefined', 'null', 'nan', 'version', 'template', 'ytd', 'deterministisch',
];
const ENGLISH_WORD = new RegExp(`(?<![\\p{L}\\d_-])(${ENGLISH.join('|')})(?![\\p{L}\\d_-])`, 'iu');
/** An internal code: capitals joined by underscores (RUBRIC2_NOT_CALCULATED). */
const CODE = /\b[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+\b/;
/** A count of one before a plural noun ("1 Relaties", "van 1 offertes"). */
const ONE_OF_MANY = /(?<![\d.,])1 (relaties|klanten|leveranciers|facturen|offertes|uitgaven|creditnota's|contactpersonen)\b/iu;
/** Words of the wrong grammatical gender or number the screens once used. */
const GRAMMAR = [/\bdit rubriek\b/i];

/** What a user can see or hear on the page now. */
function spoken(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out: string[] = [];
    const shown = (el: Element) =>
      el.closest('option, select') !== null ||
      (typeof el.checkVisibility !== 'function' || el.checkVisibility({ visibilityProperty: true }));
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const parent = n.parentElement;
      const text = (n.textContent ?? '').trim();
      if (!parent || text === '' || parent.closest('script, style') || !shown(parent)) continue;
      out.push(text);
    }
    for (const el of document.body.querySelectorAll('[aria-label], [title], [alt], [placeholder], [aria-description]')) {
      if (!shown(el) || el.closest('[aria-hidden="true"]')) continue;
      for (const name of ['aria-label', 'title', 'alt', 'placeholder', 'aria-description']) {
        const value = el.getAttribute(name);
        if (value) out.push(`${name}=${value}`);
      }
    }
    return out;
  });
}

describe.skipIf(missing !== null)('every screen in Dutch through brevaan-devserver', () => {
  let session: Session | undefined;
  let url: string;
  let pageErrors: string[] = [];
  const wizardTexts: string[] = [];

  beforeAll(async () => {
    session = await openSession({ name: 'dutch', viewport: WINDOW_SIZES[0], onboard: false });
    const { page } = session;
    ({ url, pageErrors } = session);
    wizardTexts.push(...(await spoken(page)).map((t) => `wizard: ${t}`));
    await onboardTestCompany(page, session.dataDir);
    const invoke = (cmd: string, args: object) => bridgeCommand<{ id: string }>(page, cmd, args);
    const company = (await invoke('get_company', {})).id;
    const business = await invoke('create_business', {
      business: { id: '', company_id: company, name: 'Bakkerij Jansen', country: 'NL', is_customer: true, is_supplier: true, is_active: true, created_at: '' },
    });
    await invoke('create_business_contact', {
      contact: {
        id: '', business_id: business.id, first_name: 'Anne', last_name: 'de Vries', role: 'Administratie', email: 'anne@jansen.nl',
        phone: '', is_primary: true, receives_invoices: true, created_at: null,
      },
    });
    const line = { description: 'Ontwerp', quantity: 2, unit_price: 5000, vat_rate: 21, total: 10000 };
    const made = await invoke('create_invoice_with_lines', {
      request: {
        invoice: {
          id: '', company_id: company, business_id: business.id, invoice_number: '', invoice_date: '2026-03-02',
          due_date: '2026-04-01', status: 'draft', subtotal: 10000, vat_total: 2100, total: 12100, created_at: '',
        },
        lines: [line],
      },
    });
    await invoke('update_invoice_status', { invoiceId: made.id, status: 'sent' });
    await invoke('create_credit_note_with_lines', {
      request: { original_invoice_id: made.id, credit_note_date: '2026-03-05', notes: 'Korting', lines: [{ ...line, quantity: 1, total: 5000 }] },
    });
    // Paid now, so the dashboard draws its chart and legend whatever today's date.
    await invoke('update_invoice_status', { invoiceId: made.id, status: 'paid' });
    await invoke('create_offerte_with_lines', {
      request: { offerte: { company_id: company, business_id: business.id, offerte_date: '2026-03-01', valid_until: '2099-12-31' }, lines: [line] },
    });
    await invoke('create_expense_with_lines', {
      request: {
        expense: {
          id: '', company_id: company, business_id: business.id, date: '2026-03-10', description: 'Kantoorpapier', amount: 12100,
          vat_amount: 2100, category: 'office', payment_method: 'bank_transfer', receipt_path: null, notes: null, paid_at: null, created_at: '',
        },
        lines: [line],
      },
    });
    await page.close();
  });

  afterAll(() => session?.close());

  it.each(['light', 'dark'])('in the %s theme no screen shows English or a code', async (theme) => {
    const page = await session!.newPage(WINDOW_SIZES[0]);
    await page.addInitScript((theme) => {
      window.localStorage.setItem('theme', theme);
      window.localStorage.setItem(
        'update_check_cache',
        JSON.stringify({
          timestamp: Date.now(),
          manifest: { version: '9.1.0', download_url: 'https://www.brevaan.nl/download/x.exe', release_notes: 'Sneller' },
        }),
      );
    }, theme);
    await page.goto(url);
    await page.getByRole('heading', { name: 'Dashboard', level: 1 }).waitFor({ timeout: WAIT });
    await page.locator('[data-update-banner]').waitFor({ timeout: WAIT });

    const seen: string[] = theme === 'light' ? [...wizardTexts] : [];
    const settle = () => page.waitForFunction(() => !/Laden(\.\.\.|…)/.test(document.body.innerText), null, { timeout: WAIT });
    const look = async (screen: string) => {
      await settle();
      seen.push(...(await spoken(page)).map((t) => `${screen}: ${t}`));
    };
    const nav = async (label: string) => {
      await page.getByRole('button', { name: label, exact: true }).first().click();
      await page.locator('h1').first().waitFor({ timeout: WAIT });
    };
    const back = async () => {
      // Leaving answers "yes" should an editor ask about changes.
      await answerNextQuestion(url, true);
      await page.getByRole('button', { name: 'Terug' }).first().click();
      await page.waitForTimeout(300);
    };

    await page.getByText('Bakkerij Jansen').first().waitFor({ timeout: WAIT });
    await page.getByTestId('dashboard-legend').waitFor({ timeout: WAIT });
    await look('dashboard');
    await page.getByRole('button', { name: /^Notificaties/ }).click();
    await look('bell');
    await page.keyboard.press('Escape');

    await nav('Relaties');
    await look('relaties');
    await page.getByText('Bakkerij Jansen').first().click();
    await page.getByText('de Vries').first().waitFor({ timeout: WAIT });
    await look('relatie');
    await back();
    await page.getByRole('button', { name: /Nieuwe relatie/i }).first().click();
    await look('relatie-editor');
    await back();

    await nav('Offertes');
    await look('offertes');
    await page.locator('tbody tr').first().click();
    await page.getByRole('button', { name: 'Opslaan' }).waitFor({ timeout: WAIT });
    await look('offerte-editor');
    await back();

    await nav('Facturen');
    await look('facturen');
    await page.getByRole('button', { name: /Nieuwe Factuur/ }).first().click();
    await page.getByRole('heading', { name: 'Nieuwe Factuur' }).waitFor({ timeout: WAIT });
    await look('factuur-editor');
    await back();
    await page.getByRole('button', { name: /^Creditnota's/ }).or(page.getByRole('tab', { name: /^Creditnota's/ })).first().click();
    await look('creditnotas');
    await page.locator('tbody tr').first().click();
    await page.getByRole('button', { name: 'Terug' }).first().waitFor({ timeout: WAIT });
    await look('creditnota-editor');
    await back();

    await nav('Uitgaven');
    await look('uitgaven');
    await page.getByText('Kantoorpapier').first().click();
    await page.getByRole('button', { name: 'Opslaan' }).waitFor({ timeout: WAIT });
    await look('uitgave-editor');
    await back();
    await page.getByRole('button', { name: 'Categorieën', exact: true }).click();
    await look('categorieen');
    await back();

    await nav('Facturen');
    await page.getByRole('button', { name: 'Opmaak' }).click();
    await page.getByLabel('Kies een sjabloon').waitFor({ timeout: WAIT });
    await look('opmaak');
    await page.getByRole('button', { name: 'Terug' }).first().click();

    await nav('BTW');
    await page.getByTestId('vat-warnings').waitFor({ timeout: WAIT });
    await look('btw');
    await nav('Rapporten');
    await look('rapporten');
    await nav('Instellingen');
    await look('instellingen');
    for (const tab of await page.getByRole('tab').all()) {
      await tab.click();
      await look(`instellingen ${(await tab.textContent())?.trim()}`);
    }

    const faults = [...new Set(seen)].filter((t) => {
      const text = t.replace(/^[^:]+: /, '');
      return ENGLISH_WORD.test(text) || CODE.test(t) || ONE_OF_MANY.test(text) || GRAMMAR.some((g) => g.test(text));
    });
    await page.close();
    expect(faults).toEqual([]);
    expect(pageErrors).toEqual([]);
  });
});
