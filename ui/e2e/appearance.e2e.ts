// The invoice-appearance page in Debian's Chromium against the real core: the
// preview is the typesetter's picture of the sample invoice and follows a
// layout and a colour as they are chosen; a layout, a colour and a font are
// saved through brevaan-devserver, and the invoice PDF exported afterwards is
// set in that layout and colour (read back with poppler's pdftotext and
// pdftoppm). The font download goes to a closed loopback port, so the save
// must still succeed, the page says the font is not there yet and the PDF
// falls back. Nothing the page does leaves the machine. Then
// the mail hand-off of an invoice: the mailto: address the core hands to the
// shell's opener, as the devserver records it.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fontMissingText } from '../src/customization/appearance';
import { sqlRows } from './database';
import { missingTools, openSession, testHook, testRecord } from './devserver';
import type { Session } from './devserver';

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

/** An RGB picture of one PDF page: pdftoppm's PPM (P6) read by hand. */
function renderPage(pdf: string, dpi: number): { width: number; height: number; at(x: number, y: number): number[] } {
  const ppm = execFileSync('pdftoppm', ['-r', String(dpi), '-f', '1', '-l', '1', pdf]);
  const header = ppm.subarray(0, 64).toString('latin1');
  const match = header.match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  if (!match) throw new Error(`not a PPM picture: ${JSON.stringify(header.slice(0, 20))}`);
  const width = Number(match[1]);
  const height = Number(match[2]);
  const offset = match[0].length;
  return {
    width,
    height,
    at(x, y) {
      const i = offset + (Math.floor(y) * width + Math.floor(x)) * 3;
      return [ppm[i]!, ppm[i + 1]!, ppm[i + 2]!];
    },
  };
}

/** The colour of the preview picture at a fraction of its width and height, as the page draws it. */
async function previewPixel(page: Page, fx: number, fy: number): Promise<number[]> {
  return page.getByAltText('Voorbeeld van de factuur').evaluate(
    async (img: HTMLImageElement, [x, y]) => {
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = 210;
      canvas.height = 297;
      const g = canvas.getContext('2d')!;
      g.drawImage(img, 0, 0, img.naturalWidth, (img.naturalWidth * 297) / 210, 0, 0, 210, 297);
      return [...g.getImageData(Math.floor(210 * x!), Math.floor(297 * y!), 1, 1).data.slice(0, 3)];
    },
    [fx, fy],
  );
}

describe.skipIf(missing !== null)('invoice appearance and mail hand-off through brevaan-devserver', () => {
  let session: Session | undefined;
  let home: string;
  let url: string;
  let page: Page;
  let dataDir: string;
  let devserverErr = '';
  let pageErrors: string[] = [];
  const outsideRequests: string[] = [];

  /** Calls a command of the core with the devserver's token, as the page's bridge does. */
  async function ipc<T>(cmd: string, args: object): Promise<T> {
    const res = await testHook(url, `/__ipc/${cmd}`, args);
    const answer = (await res.json()) as { ok?: T; err?: unknown };
    if ('err' in answer) throw new Error(`${cmd}: ${JSON.stringify(answer.err)}`);
    return answer.ok as T;
  }

  const record = () => testRecord(url);

  function companyRow(): { [key: string]: unknown } {
    return sqlRows(
      dataDir,
      'SELECT invoice_template, primary_color, secondary_color, accent_color, invoice_font, logo_size, logo_alignment FROM companies',
    )[0]!;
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
    session = await openSession({
      name: 'appearance',
      viewport: { width: 1600, height: 1000 },
      onboard: false,
      // The private temporary folder of the core's mail hand-off lies in here too.
      prepareHome: (home) => {
        const tmp = path.join(home, 'tmp');
        mkdirSync(tmp);
        return { TMPDIR: tmp };
      },
      // Nothing may leave the machine: any request to another host is noted and refused.
      preparePage: (page) =>
        page.route('**/*', (route) => {
          const target = new URL(route.request().url());
          if (target.hostname === '127.0.0.1') return route.continue();
          outsideRequests.push(route.request().url());
          return route.abort();
        }),
    });
    ({ home, url, page, dataDir, pageErrors } = session);
    session.child.stderr.on('data', (chunk: Buffer) => (devserverErr += chunk.toString()));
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

  afterAll(() => session?.close());

  it('a layout, a colour and a font saved on the page are what the exported PDF shows', async () => {
    await page.reload();
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: WAIT });
    await page.getByRole('button', { name: 'Facturen', exact: true }).click();
    await page.getByRole('button', { name: 'Opmaak', exact: true }).click();
    await page.getByRole('heading', { name: 'Factuur Opmaak' }).waitFor({ timeout: WAIT });

    // The modern layout's header band across the top, in its primary colour (#3b82f6) darkened as
    // little as its white text needs to read at 4.5:1.
    await expect.poll(() => previewPixel(page, 0.5, 0.02), { timeout: WAIT }).toEqual([52, 115, 218]);
    await page.getByLabel('Kies een sjabloon').selectOption('bold');
    // The bold layout's side column, in the bold default (#7c3aed), the right-hand part white.
    await expect.poll(() => previewPixel(page, 0.05, 0.5), { timeout: WAIT }).toEqual([124, 58, 237]);
    expect(await previewPixel(page, 0.9, 0.97)).toEqual([255, 255, 255]);
    await page.getByLabel('Primaire Kleur', { exact: true }).fill('#d81b60');
    await expect.poll(() => previewPixel(page, 0.05, 0.5), { timeout: WAIT }).toEqual([216, 27, 96]);
    await page.getByLabel('Lettertype').selectOption('roboto');
    // The font is not in the cache: the page says so and what the PDF uses meanwhile.
    const notice = page.getByRole('note');
    await notice.waitFor({ timeout: WAIT });
    expect(await notice.textContent()).toBe(fontMissingText('roboto'));
    await page.getByRole('button', { name: 'Opslaan' }).click();
    // The font repository is a closed loopback port: the download fails, the save does not,
    // and the page still says the font is missing.
    await page.getByText('Opgeslagen').waitFor({ timeout: WAIT });
    expect(await notice.textContent()).toBe(fontMissingText('roboto'));

    expect(companyRow()).toEqual({
      invoice_template: 'bold',
      primary_color: '#d81b60',
      secondary_color: '#1f2937',
      accent_color: '#f59e0b',
      invoice_font: 'roboto',
      logo_size: 60,
      logo_alignment: 'left',
    });
    // No stylesheet or font of an outside address: nothing was asked of another host, nothing refused.
    expect(
      await page.evaluate(() =>
        [...document.querySelectorAll<HTMLLinkElement>('link[href]')]
          .map((l) => l.href)
          .filter((href) => new URL(href).hostname !== location.hostname),
      ),
    ).toEqual([]);
    expect(outsideRequests).toEqual([]);
    expect(pageErrors).toEqual([]);

    const invoice = await createInvoice(null);
    const pdf = path.join(home, 'factuur.pdf');
    await ipc('export_invoice_pdf', { invoiceId: invoice.id, path: pdf });
    expect(readFileSync(pdf).subarray(0, 5).toString('latin1')).toBe('%PDF-');

    // Line breaks as blanks: the side column wraps the company name.
    const text = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    expect(text).toContain(invoice.invoice_number);
    expect(text).toContain('Atelier Noord');
    expect(text).toContain('Klant & Zonen B.V.');
    // The bold layout: the date labels stand without a colon, the total box holds the label.
    expect(text).toContain('Factuurdatum ');
    expect(text).not.toContain('Factuurdatum:');
    expect(text).toContain('Totaal (incl. BTW):');

    // The side column, a third of the page wide and the whole page high, is the saved primary colour;
    // the right-hand part of the page stays white.
    const picture = renderPage(pdf, 30);
    for (const [fx, fy] of [
      [0.05, 0.5],
      [0.3, 0.95],
      [0.15, 0.02],
    ] as const) {
      const [r, g, b] = picture.at(picture.width * fx, picture.height * fy);
      expect([r, g, b], `pixel at ${fx}, ${fy}`).toEqual([216, 27, 96]);
    }
    expect(picture.at(picture.width * 0.9, picture.height * 0.97)).toEqual([255, 255, 255]);
    // The font could not be fetched: the core said so and set the page in its fallback font.
    expect(devserverErr).toContain("[pdf] font 'roboto' unavailable, falling back to system fonts");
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
