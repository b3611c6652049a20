// The mail hand-off of an invoice in Debian's Chromium setting against the
// real core: the mailto: address the core hands to the shell's opener, as
// brevaan-devserver records it, and the PDF it opens beside it.
import { execFileSync } from 'node:child_process';
import type { ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BROWSER_LOCALE, launchChromium, missingTools, startDevserver } from './devserver';

const WAIT = 30_000;

const missing =
  missingTools('appearance') ??
  (['pdftotext', 'pdftoppm', 'sqlite3'].every((tool) => {
    try {
      execFileSync(tool, ['-v'], { stdio: 'ignore' });
      return true;
    } catch (error) {
      // pdftotext -v exits 0 or 99 depending on the version; only a missing program is a problem.
      return (error as NodeJS.ErrnoException).code !== 'ENOENT';
    }
  })
    ? null
    : 'poppler-utils or sqlite3 is missing');

interface Record {
  opened: { function: string; args: { url?: string; path?: string } }[];
}

describe.skipIf(missing !== null)('invoice appearance and mail hand-off through brevaan-devserver', () => {
  let home: string;
  let child: ChildProcessWithoutNullStreams | undefined;
  let url: string;
  let token: string;
  let origin: string;
  let browser: Browser;
  let page: Page;
  let dataDir: string;
  let devserverErr = '';
  const pageErrors: string[] = [];
  const outsideRequests: string[] = [];

  /** Calls a command of the core with the devserver's token, as the page's bridge does. */
  async function ipc<T>(cmd: string, args: object): Promise<T> {
    const res = await fetch(`${origin}/__ipc/${cmd}`, {
      method: 'POST',
      headers: { 'X-Brevaan-Token': token, 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
    const answer = (await res.json()) as { ok?: T; err?: unknown };
    if ('err' in answer) throw new Error(`${cmd}: ${JSON.stringify(answer.err)}`);
    return answer.ok as T;
  }

  async function record(): Promise<Record> {
    const res = await fetch(`${origin}/__test/record`, { headers: { 'X-Brevaan-Token': token } });
    return (await res.json()) as Record;
  }

  let businessId = '';

  async function createInvoice(contactId: string | null): Promise<{ id: string; invoice_number: string }> {
    const company = await ipc<{ id: string }>('get_company', {});
    return ipc('create_invoice_with_lines', {
      request: {
        invoice: {
          id: '',
          company_id: company.id,
          business_id: businessId,
          contact_id: contactId,
          invoice_number: '',
          invoice_date: '2026-03-02',
          due_date: '2026-03-16',
          status: 'draft',
          subtotal: 10000,
          vat_total: 2100,
          total: 12100,
          notes: null,
          created_at: '',
        },
        lines: [{ description: 'Advieswerk', quantity: 2, unit_price: 5000, vat_rate: 21, total: 10000 }],
      },
    });
  }

  async function createContact(fields: {
    first_name: string;
    last_name: string;
    email: string | null;
    is_primary: boolean;
    receives_invoices: boolean;
  }): Promise<string> {
    const made = await ipc<{ id: string }>('create_business_contact', {
      contact: {
        id: '',
        business_id: businessId,
        gender: null,
        middle_name: null,
        role: null,
        phone: null,
        notes: null,
        created_at: null,
        ...fields,
      },
    });
    return made.id;
  }

  beforeAll(async () => {
    home = mkdtempSync(path.join(tmpdir(), 'brevaan-appearance-'));
    // The private temporary folder of the core's mail hand-off lies in here too.
    const tmp = path.join(home, 'tmp');
    mkdirSync(tmp);
    const ownTmp = process.env.TMPDIR;
    process.env.TMPDIR = tmp;
    try {
      ({ child, url } = await startDevserver(home));
    } finally {
      if (ownTmp === undefined) delete process.env.TMPDIR;
      else process.env.TMPDIR = ownTmp;
    }
    child.stderr.on('data', (chunk: Buffer) => (devserverErr += chunk.toString()));
    const u = new URL(url);
    origin = u.origin;
    token = u.searchParams.get('token') ?? '';
    browser = await launchChromium();
    page = await browser.newPage({ viewport: { width: 1600, height: 1000 }, locale: BROWSER_LOCALE });
    // Nothing may leave the machine: any request to another host is noted and refused.
    await page.route('**/*', (route) => {
      const target = new URL(route.request().url());
      if (target.hostname === '127.0.0.1') return route.continue();
      outsideRequests.push(route.request().url());
      return route.abort();
    });
    page.on('pageerror', (error) => pageErrors.push(error.message));
    page.on('console', (msg) => {
      if (msg.type() === 'error') pageErrors.push(msg.text());
    });
    dataDir = path.join(home, 'administratie');
    mkdirSync(dataDir);
    await page.goto(url);
    await page.getByRole('heading', { name: 'Welkom bij Brevaan' }).waitFor({ timeout: WAIT });
    await ipc('initialize_onboarding', {
      dataPath: dataDir,
      company: {
        name: 'Atelier Noord',
        kvk_number: '12345678',
        vat_number: 'NL001234567B01',
        iban: 'NL91ABNA0417164300',
        address: 'Havenweg 3, 9711 AA Groningen',
        email: 'administratie@atelier.nl',
        phone: '',
      },
    });
    await ipc('reinitialize_database', {});
    const company = await ipc<{ id: string }>('get_company', {});
    const business = await ipc<{ id: string }>('create_business', {
      business: {
        id: '',
        company_id: company.id,
        name: 'Klant & Zonen B.V.',
        email: ' Klant@Voorbeeld.nl ',
        address: 'Markt 1, 1011 AA Amsterdam',
        payment_term: 14,
        is_customer: true,
        is_supplier: false,
        is_active: true,
        created_at: '',
      },
    });
    businessId = business.id;
  });

  afterAll(async () => {
    await browser?.close();
    if (child && child.exitCode === null) {
      const exited = new Promise((r) => child!.once('exit', r));
      child.kill('SIGTERM');
      await Promise.race([exited, new Promise((r) => setTimeout(r, 5_000))]);
      if (child.exitCode === null) child.kill('SIGKILL');
    }
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it('hands an invoice to the mail program with the recipients in order, once each, encoded', async () => {
    // Listed primary first, then by last name: Zwart, Bakker, Claes, Dekker, Eerde.
    await createContact({ first_name: 'Anna', last_name: 'Zwart', email: 'klant@voorbeeld.nl', is_primary: true, receives_invoices: true });
    const named = await createContact({ first_name: 'Jörg', last_name: 'Bakker', email: 'jörg@voorbeeld.nl', is_primary: false, receives_invoices: false });
    await createContact({ first_name: 'Cor', last_name: 'Claes', email: 'administratie@atelier.nl', is_primary: false, receives_invoices: true });
    await createContact({ first_name: 'Dirk', last_name: 'Dekker', email: 'niet@voorbeeld.nl', is_primary: false, receives_invoices: false });
    await createContact({ first_name: 'Eva', last_name: 'Eerde', email: '   ', is_primary: false, receives_invoices: true });

    const cases: { contact: string | null; recipients: string }[] = [
      // Bakker is a recipient only where the invoice names him; the company's own address once.
      {
        contact: named,
        recipients: 'Klant@Voorbeeld.nl,administratie@atelier.nl,klant@voorbeeld.nl,j%C3%B6rg@voorbeeld.nl',
      },
      { contact: null, recipients: 'Klant@Voorbeeld.nl,administratie@atelier.nl,klant@voorbeeld.nl' },
    ];
    for (const { contact, recipients } of cases) {
      const invoice = await createInvoice(contact);
      const before = (await record()).opened.length;
      await ipc('open_invoice_in_mail', { invoiceId: invoice.id });
      const opened = (await record()).opened.slice(before);
      const number = invoice.invoice_number;
      expect(opened.map((o) => o.function)).toEqual(['open_url', 'open_path']);
      expect(opened[0]!.args.url).toBe(`mailto:${recipients}?subject=Factuur%20${number}`);
      const attached = opened[1]!.args.path!;
      expect(path.basename(attached)).toBe(`${number}.pdf`);
      expect(path.dirname(path.dirname(attached))).toBe(path.join(home, 'tmp'));
      expect(path.basename(path.dirname(attached))).toMatch(/^brevaan-mail/);
      expect(existsSync(attached)).toBe(true);
      expect(readFileSync(attached).subarray(0, 5).toString('latin1')).toBe('%PDF-');
      const pdfText = execFileSync('pdftotext', [attached, '-'], { encoding: 'utf8' });
      expect(pdfText.includes('t.a.v. Jörg Bakker')).toBe(contact !== null);
    }
  });
});
