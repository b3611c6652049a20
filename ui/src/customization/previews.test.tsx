import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Company } from '../api/company';
import {
  INVOICE_TEMPLATES,
  SAMPLE_INVOICE,
  SAMPLE_VAT_ROWS,
  isHexColor,
  previewFontStylesheet,
  sampleInvoiceNumber,
  validColorOr,
  vatRateText,
  vatRows,
} from './appearance';
import type { TemplateId } from './appearance';
import { InvoicePreview } from './previews';
import type { PreviewProps } from './previews';

afterEach(cleanup);

const COMPANY = {
  id: 'c',
  name: 'Bakkerij Zoet',
  address: 'Molenweg 4, 3512 AB Utrecht',
  phone: '030 123 4567',
  email: 'info@zoet.nl',
  kvk_number: '87654321',
  vat_number: 'NL999999999B01',
  iban: 'NL02RABO0123456789',
  bic: 'RABONL2U',
  default_payment_term: 30,
  is_kor: false,
  date_format: 'YYYY-MM-DD',
  currency_symbol: '$',
  decimal_separator: '.',
  thousands_separator: ',',
} as unknown as Company;

const PROPS: PreviewProps = {
  company: COMPANY,
  colors: { primary: '#ff6347', secondary: '#008080', accent: '#ffd700' },
  logo: null,
  logoSize: 60,
  logoAlignment: 'left',
  hideCompanyName: false,
  dates: { today: '2026-03-02T10:00:00.000Z', dueDate: '2026-03-16T10:00:00.000Z' },
};

function sheet(template: TemplateId, props: Partial<PreviewProps> = {}) {
  const { getByTestId } = render(<InvoicePreview template={template} fontFamily={null} {...PROPS} {...props} />);
  return getByTestId('invoice-preview');
}

/** Every colour used by an element's inline style in the sheet. */
function coloursUsed(root: HTMLElement): Set<string> {
  const used = new Set<string>();
  for (const el of [root, ...root.querySelectorAll<HTMLElement>('*')]) {
    for (const value of [el.style.color, el.style.background, el.style.backgroundColor, el.style.backgroundImage, el.style.borderTopColor]) {
      if (value) used.add(value);
    }
  }
  return used;
}

const TEMPLATES = INVOICE_TEMPLATES.map((t) => t.id);

describe('the six previews', () => {
  it.each(TEMPLATES)('%s shows the sample in the company’s own formatting and colours', (template) => {
    const root = sheet(template, { logo: 'data:image/png;base64,AAAA' });
    const text = root.textContent!;
    expect(text).toContain('FACTUUR');
    expect(text).toContain('Voorbeeld Klant B.V.');
    expect(text).toContain('Bakkerij Zoet');
    // Amounts and dates follow the company's settings, with a blank after the symbol.
    expect(text).toContain('$ 1,031.55');
    expect(text).toContain('$ 680.00');
    expect(text).toContain('2026-03-02');
    expect(root.style.color).toBe('rgb(0, 128, 128)');
    const colours = [...coloursUsed(root)];
    expect(colours).toContain('rgb(255, 99, 71)');
    // The accent, as itself or as a tint of it.
    expect(colours.some((c) => c.includes('255, 215, 0'))).toBe(true);
  });

  it.each(TEMPLATES)('%s hides the company name but keeps its details', (template) => {
    const text = sheet(template, { hideCompanyName: true }).textContent!;
    expect(text).not.toContain('Bakkerij Zoet');
    expect(text).toContain('Molenweg 4, 3512 AB Utrecht');
  });

  it.each([
    ['modern', ['Betalingstermijn', '30 dagen', 'Opmerkingen:', 'IBAN: NL02RABO0123456789', 'BIC: RABONL2U']],
    ['classic', ['Betalingstermijn:', '30 dagen', 'Opmerkingen:', 'Van:']],
    ['bold', ['Betalingstermijn', 'Opmerkingen:', 'Factureren aan:']],
    ['footer', ['FACTUREREN AAN', 'KvK: 87654321', 'IBAN: NL02RABO0123456789']],
    ['studio', ['Subtotaal:', 'BTW nr.: NL999999999B01', 'Kenmerk: INV-2026-0001']],
    ['minimal', ['Nr. INV-2026-0001', 'Je logo', 'Bankoverschrijving – NL02RABO0123456789', 'Opmerking: Hartelijk dank voor uw opdracht!']],
  ] as [TemplateId, string[]][])('%s carries the texts of its layout', (template, texts) => {
    const text = sheet(template).textContent!;
    for (const t of texts) expect(text).toContain(t);
  });

  it.each([
    ['footer', false],
    ['studio', false],
    ['minimal', false],
    ['modern', true],
    ['classic', true],
    ['bold', true],
  ] as [TemplateId, boolean][])('%s shows the notes box: %s', (template, shown) => {
    expect(sheet(template).textContent!.includes('Dit is een voorbeeld factuur.')).toBe(shown);
  });

  it('closes with the KOR sentence for a company under the scheme, the thank-you sentence otherwise', () => {
    expect(sheet('modern', { company: { ...COMPANY, is_kor: true } }).textContent).toContain(
      'Vrijgesteld van btw op grond van de kleineondernemersregeling (KOR)',
    );
    cleanup();
    expect(sheet('footer').textContent).toContain('Hartelijk dank voor uw opdracht · Gemaakt met www.brevaan.nl');
  });

  it('draws the logo at most logoSize pixels high, and the studio badge puts it after the details when aligned right', () => {
    const logo = 'data:image/png;base64,AAAA';
    const root = sheet('modern', { logo, logoSize: 85 });
    expect(root.querySelector('img')!.style.maxHeight).toBe('85px');
    cleanup();
    const studio = sheet('studio', { logo, logoAlignment: 'right' });
    const row = studio.querySelector('[data-header-band] > div')!;
    expect(row.lastElementChild!.hasAttribute('data-logo-badge')).toBe(true);
    cleanup();
    const left = sheet('studio', { logo, logoAlignment: 'left' });
    expect(left.querySelector('[data-header-band] > div')!.firstElementChild!.hasAttribute('data-logo-badge')).toBe(true);
  });

  it('a studio sheet has rounded corners, the others none; a chosen font is the sheet’s family', () => {
    expect(sheet('studio').style.borderRadius).toBe('12px');
    cleanup();
    expect(sheet('classic').style.borderRadius).toBe('');
    cleanup();
    const { getByTestId } = render(
      <InvoicePreview template="modern" fontFamily="'Roboto', sans-serif" {...PROPS} />,
    );
    expect(getByTestId('invoice-preview').style.fontFamily).toBe('"Roboto", sans-serif');
  });
});

/** Each table row of the lines, as description → the cell under "BTW". */
function ratesByLine(root: HTMLElement): Record<string, string> {
  const table = root.querySelector('table')!;
  const head = [...table.querySelectorAll('thead th')].map((th) => th.textContent);
  const rateColumn = head.indexOf('BTW');
  const descriptionColumn = head.indexOf('Omschrijving');
  expect(rateColumn, `a BTW column in ${head.join(' | ')}`).toBeGreaterThanOrEqual(0);
  const rates: Record<string, string> = {};
  for (const row of table.querySelectorAll('tbody tr')) {
    const cells = [...row.querySelectorAll('td')].map((td) => td.textContent!);
    rates[cells[descriptionColumn]!] = cells[rateColumn]!;
  }
  return rates;
}

describe('the sample as the exported invoice shows it', () => {
  it.each(TEMPLATES)('%s numbers it as the core does, names no contact and gives the address on one line', (template) => {
    const root = sheet(template);
    const text = root.textContent!;
    expect(text).toContain('INV-2026-0001');
    expect(text.replace(/INV-2026-0001/g, '')).not.toContain('2026-0001');
    expect(text).not.toContain('t.a.v.');
    const address = [...root.querySelectorAll('div')].filter((el) => el.textContent === 'Kerkstraat 1, 1234 AB Amsterdam');
    expect(address).toHaveLength(1);
    cleanup();
    // The number's year is the invoice moment's year in UTC.
    expect(sheet(template, { dates: { today: '2027-05-01T10:00:00.000Z', dueDate: '2027-05-15T10:00:00.000Z' } }).textContent).toContain(
      'INV-2027-0001',
    );
  });

  it.each(TEMPLATES)('%s prints a row per rate with its base and VAT, lowest rate first', (template) => {
    const text = sheet(template).textContent!;
    const nine = text.indexOf('BTW 9% over\u00a0$ 25.00:\u00a0$ 2.25');
    const twentyOne = text.indexOf('BTW 21% over\u00a0$ 830.00:\u00a0$ 174.30');
    expect(nine).toBeGreaterThanOrEqual(0);
    expect(twentyOne).toBeGreaterThan(nine);
  });

  it.each(TEMPLATES)('%s shows each line’s own rate in a BTW column', (template) => {
    expect(ratesByLine(sheet(template))).toEqual({
      'Consultancy werkzaamheden': '21%',
      Reiskostenvergoeding: '9%',
      'Software licentie (Jaarlijks)': '21%',
    });
  });

  it.each([
    ['2026-03-02T10:00:00.000Z', 'INV-2026-0001'],
    // Just after midnight in Amsterdam on New Year's day it is still the old year in UTC.
    ['2027-01-01T00:30:00.000+01:00', 'INV-2026-0001'],
  ])('a sample made at %s is numbered %s', (moment, number) => {
    expect(sampleInvoiceNumber(moment)).toBe(number);
  });
});

describe('colour check and sample figures', () => {
  it.each([
    ['#3b82f6', true],
    ['#ABCDEF', true],
    ['#abc', false],
    ['3b82f6', false],
    ['#3b82f6 ', false],
    ['#3b82f60', false],
    ['#gggggg', false],
    ['red', false],
    [null, false],
  ])('isHexColor(%j) is %s', (text, expected) => {
    expect(isHexColor(text)).toBe(expected);
    expect(validColorOr(text, '#000000')).toBe(expected ? text : '#000000');
  });

  it('the sample VAT is summed per rate with its base, each line rounded half away from zero', () => {
    expect(SAMPLE_VAT_ROWS).toEqual([
      { rate: 9, base: 2500, amount: 225 },
      { rate: 21, base: 83000, amount: 17430 },
    ]);
    expect(SAMPLE_INVOICE.subtotal).toBe(85500);
    expect(SAMPLE_INVOICE.total).toBe(85500 + 225 + 17430);
    const line = (vat_rate: number, total: number) => ({ description: 'x', quantity: 1, unit_price: total, vat_rate, total });
    expect(vatRows([line(21, 50), line(9, 50), line(21, 150), line(5.5, 10), line(6, 10)])).toEqual([
      { rate: 5.5, base: 10, amount: 1 },
      { rate: 6, base: 10, amount: 1 },
      { rate: 9, base: 50, amount: 5 },
      { rate: 21, base: 200, amount: 43 },
    ]);
    expect(vatRows([line(21, -50)])).toEqual([{ rate: 21, base: -50, amount: -11 }]);
  });

  it.each([
    [21, '21'],
    [9, '9'],
    [0, '0'],
    [5.5, '5,5'],
    [5.25, '5,25'],
    [12.5049, '12,5'],
    [-9, '-9'],
  ])('the rate %s prints as "%s"', (rate, text) => {
    expect(vatRateText(rate)).toBe(text);
  });

  it('a font without a stylesheet has no address; the others ask the service for their family and styles', () => {
    expect(previewFontStylesheet('default')).toBeNull();
    expect(previewFontStylesheet('recursive', 'https://fonts.example')).toBe(
      'https://fonts.example/css2?family=Recursive:slnt,wght,CASL,CRSV,MONO@0,300..1000,0..1,0..1,0..1&display=swap',
    );
    expect(previewFontStylesheet('newsreader', 'https://fonts.example')).toBe(
      'https://fonts.example/css2?family=Newsreader:opsz,wght@16..72,200..800&display=swap',
    );
  });
});
