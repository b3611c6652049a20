// The screens as a user sees them, in Debian's Chromium through
// brevaan-devserver: every list page, with a few rows of long names, fits the
// default window (1280 × 800) and the smallest one (1024 × 680) in both
// themes without a horizontal scroll and with every button in view; the page
// speaks Dutch whatever the machine's locale.
//
// With BREVAAN_SCREENSHOTS=<folder> a screenshot of every page, size and
// theme is written there to look at.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { missingTools, openSession, WINDOW_SIZES } from './devserver';
import type { Session } from './devserver';

const missing = missingTools('screens');
const SHOTS = process.env.BREVAAN_SCREENSHOTS;

const THEMES = ['light', 'dark'] as const;

type Invoke = (cmd: string, args: object) => Promise<unknown>;

/** The administration with rows whose names are long enough to push a table wide. */
async function seed(page: Page, dataPath: string): Promise<void> {
  await page.evaluate(async (dataPath) => {
    const bridge = (window as unknown as { __brevaanBridge: { invoke: Invoke } }).__brevaanBridge;
    const call = (cmd: string, args: object) => bridge.invoke(cmd, args) as Promise<Record<string, unknown>>;
    await call('initialize_onboarding', {
      dataPath,
      company: {
        name: 'Studio Vermeulen',
        kvk_number: '12345678',
        vat_number: 'NL001234567B01',
        iban: 'NL91ABNA0417164300',
        address: 'Keizersgracht 100, 1015 AA Amsterdam',
        email: 'info@studiovermeulen.nl',
        phone: '020-1234567',
      },
    });
    await call('reinitialize_database', {});
    const company = (await call('get_company', {})).id as string;

    const businesses: string[] = [];
    for (const [name, email] of [
      ['Architectenbureau Van den Heuvel-Schoonderwoerd B.V.', 'administratie@vandenheuvel-schoonderwoerd.nl'],
      ['Bakkerij De Gouden Korenschoof', 'bestellingen@goudenkorenschoof.nl'],
      ['Coöperatieve Zorgverlening Noord-Holland U.A.', 'crediteuren@zorgverlening-noordholland.nl'],
    ]) {
      const made = await call('create_business', {
        business: {
          id: '',
          company_id: company,
          name,
          address: 'Prinsengracht 263\n1016 GV Amsterdam',
          country: 'NL',
          vat_number: 'NL123456789B01',
          kvk_number: '87654321',
          email,
          phone: '+31 20 555 0101',
          payment_term: 30,
          is_customer: true,
          is_supplier: true,
          is_active: true,
          created_at: '',
        },
      });
      businesses.push(made.id as string);
    }
    for (const [first, last] of [
      ['Anne-Marie', 'Verhoeven-Janssen'],
      ['Pieter', 'Zwanenburg'],
    ] as const) {
      await call('create_business_contact', {
        contact: {
          id: '',
          business_id: businesses[0],
          first_name: first,
          last_name: last,
          role: 'Hoofd financiële administratie',
          email: `${first.toLowerCase()}@vandenheuvel-schoonderwoerd.nl`,
          phone: '+31 6 1234 5678',
          is_primary: first === 'Pieter',
          receives_invoices: true,
          created_at: null,
        },
      });
    }
    await call('create_expense_category', {
      category: {
        id: '',
        company_id: company,
        name: 'Vakliteratuur en abonnementen op tijdschriften',
        description: 'Boeken, vaktijdschriften en online naslagwerken voor het bijhouden van het vak',
        is_vat_deductible: true,
        is_active: true,
        created_at: '',
      },
    });
    const line = (description: string, quantity: number, unit_price: number) => ({
      description,
      quantity,
      unit_price,
      vat_rate: 21,
      total: Math.round(quantity * unit_price),
    });
    for (const [i, description] of [
      'Jaarabonnement ontwerpsoftware voor het hele team inclusief cloudopslag',
      'Treinkaartjes Amsterdam – Rotterdam en terug voor klantbezoek',
      'Kantoorbenodigdheden',
    ].entries()) {
      const lines = [line(description, 3, 123456)];
      const amount = lines[0]!.total;
      await call('create_expense_with_lines', {
        request: {
          expense: {
            id: '',
            company_id: company,
            business_id: businesses[i],
            date: `2026-0${i + 1}-15`,
            description,
            amount: amount + Math.round(amount * 0.21),
            vat_amount: Math.round(amount * 0.21),
            category: 'office',
            payment_method: 'bank_transfer',
            receipt_path: null,
            notes: null,
            paid_at: null,
            created_at: '',
          },
          lines,
        },
      });
    }
    let sentInvoice = '';
    for (const [i, business] of businesses.entries()) {
      const lines = [line('Ontwerp en begeleiding van de nieuwe huisstijl, fase 1 tot en met 3', 40, 9500)];
      const subtotal = lines[0]!.total;
      const vat = Math.round(subtotal * 0.21);
      const made = await call('create_invoice_with_lines', {
        request: {
          invoice: {
            id: '',
            company_id: company,
            business_id: business,
            invoice_number: '',
            invoice_date: `2026-0${i + 1}-02`,
            due_date: `2026-0${i + 2}-01`,
            status: 'draft',
            subtotal,
            vat_total: vat,
            total: subtotal + vat,
            created_at: '',
          },
          lines,
        },
      });
      if (i === 0) sentInvoice = made.id as string;
    }
    await call('update_invoice_status', { invoiceId: sentInvoice, status: 'sent' });
    await call('create_credit_note_with_lines', {
      request: {
        original_invoice_id: sentInvoice,
        credit_note_date: '2026-03-05',
        notes: 'Korting op fase 2 wegens vertraging',
        lines: [line('Korting op fase 2 wegens vertraging in de oplevering', 1, 50000)],
      },
    });
    for (const [i, business] of businesses.entries()) {
      await call('create_offerte_with_lines', {
        request: {
          offerte: {
            company_id: company,
            business_id: business,
            offerte_date: `2026-0${i + 1}-01`,
            valid_until: '2099-12-31',
          },
          lines: [line('Onderhoud en doorontwikkeling van de website gedurende twaalf maanden', 12, 45000)],
        },
      });
    }
  }, dataPath);
}

/** What scrolls sideways or pokes out of the window: empty when the screen fits. */
function overflow(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    const name = (el: Element) =>
      `${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}.${[...el.classList].slice(0, 4).join('.')}`;
    const root = document.scrollingElement!;
    if (root.scrollWidth > root.clientWidth) found.push(`the page: ${root.scrollWidth} > ${root.clientWidth}`);
    for (const el of document.querySelectorAll('body *')) {
      const style = getComputedStyle(el);
      // Text cut with an ellipsis is meant to be cut.
      if (style.overflowX === 'visible' || style.textOverflow === 'ellipsis') continue;
      if (el.scrollWidth > el.clientWidth + 1) found.push(`${name(el)}: ${el.scrollWidth} > ${el.clientWidth}`);
    }
    for (const button of document.querySelectorAll('button, a[href], select, input')) {
      const box = button.getBoundingClientRect();
      if (box.width === 0 || getComputedStyle(button).visibility === 'hidden') continue;
      if (box.right > window.innerWidth + 0.5) {
        found.push(`${name(button)} "${(button.textContent ?? '').trim().slice(0, 30)}" ends at ${Math.round(box.right)}`);
      }
    }
    return found;
  });
}

describe.skipIf(missing !== null)('every list page through brevaan-devserver', () => {
  let session: Session | undefined;
  let pageErrors: string[] = [];

  beforeAll(async () => {
    session = await openSession({ name: 'screens', viewport: WINDOW_SIZES[0], onboard: false });
    ({ pageErrors } = session);
    if (SHOTS) mkdirSync(SHOTS, { recursive: true });
    await seed(session.page, session.dataDir);
    await session.page.close();
  });

  afterAll(() => session?.close());

  /** A page of the window's size with the theme stored, showing the dashboard. */
  async function open(size: (typeof WINDOW_SIZES)[number], theme: string): Promise<Page> {
    const page = await session!.newPage(size);
    await page.addInitScript((theme) => window.localStorage.setItem('theme', theme), theme);
    await page.goto(session!.url);
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: 15_000 });
    expect(await page.locator('html').getAttribute('class')).toBe(theme);
    return page;
  }

  async function look(page: Page, screen: string, size: string, theme: string): Promise<string[]> {
    // The lists load after the heading shows; wait until no "Laden..." is left.
    await page.waitForFunction(() => !document.body.innerText.includes('Laden...'), null, { timeout: 15_000 });
    if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${screen}-${size}-${theme}.png`), fullPage: false });
    return (await overflow(page)).map((f) => `${screen}: ${f}`);
  }

  async function goTo(page: Page, label: string, heading: string | RegExp) {
    await page.getByRole('button', { name: label, exact: true }).first().click();
    await page.getByRole('heading', { name: heading, level: 1 }).first().waitFor();
  }

  describe.each(THEMES)('in the %s theme', (theme) => {
    it.each(WINDOW_SIZES)('at the $name size ($width × $height) every list fits without a sideways scroll', async (size) => {
      const page = await open(size, theme);
      const found: string[] = [];

      await goTo(page, 'Relaties', 'Relaties');
      await page.getByText('Bakkerij De Gouden Korenschoof').waitFor();
      found.push(...(await look(page, 'relaties', size.name, theme)));

      // The contact persons are listed in the relation's detail view.
      await page.getByText('Architectenbureau Van den Heuvel-Schoonderwoerd B.V.').first().click();
      await page.getByText('Zwanenburg').first().waitFor();
      found.push(...(await look(page, 'relatie-contactpersonen', size.name, theme)));
      await page.getByRole('button', { name: 'Terug' }).first().click();

      await goTo(page, 'Uitgaven', 'Uitgaven');
      await page.locator('[data-expense-id]').first().waitFor();
      found.push(...(await look(page, 'uitgaven', size.name, theme)));

      await page.getByRole('button', { name: 'Categorieën', exact: true }).click();
      await page.getByText('Vakliteratuur en abonnementen op tijdschriften').first().waitFor();
      found.push(...(await look(page, 'categorieen', size.name, theme)));
      await page.getByRole('button', { name: 'Terug' }).first().click();

      await goTo(page, 'Facturen', 'Facturen');
      found.push(...(await look(page, 'facturen', size.name, theme)));
      const creditTab = page.getByRole('button', { name: /^Creditnota's/ }).or(page.getByRole('tab', { name: /^Creditnota's/ }));
      if ((await creditTab.count()) > 0) {
        await creditTab.first().click();
        found.push(...(await look(page, 'creditnotas', size.name, theme)));
      }

      await goTo(page, 'Offertes', 'Offertes');
      found.push(...(await look(page, 'offertes', size.name, theme)));

      await page.close();
      expect(found).toEqual([]);
    });
  });

  it('the page speaks Dutch: a date reads DD-MM-YYYY', async () => {
    const page = await open(WINDOW_SIZES[0], 'light');
    const seen = await page.evaluate(() => ({
      language: navigator.language,
      date: new Date(2026, 11, 15).toLocaleDateString(),
      locale: new Intl.DateTimeFormat().resolvedOptions().locale,
    }));
    expect(seen).toEqual({ language: 'nl-NL', date: '15-12-2026', locale: 'nl-NL' });
    // The native date field itself: its parts, as the accessibility tree lists them, in Dutch order.
    await page.setContent('<input type="date" value="2026-12-15" aria-label="Datum">');
    const cdp = await page.context().newCDPSession(page);
    const { nodes } = (await cdp.send('Accessibility.getFullAXTree')) as {
      nodes: { role?: { value?: string }; value?: { value?: unknown } }[];
    };
    const parts = nodes.filter((n) => n.role?.value === 'spinbutton').map((n) => String(n.value?.value));
    expect(parts).toEqual(['15', '12', '2026']);
    await page.close();
    expect(pageErrors).toEqual([]);
  });
});
