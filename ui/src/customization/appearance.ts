// The choices of the invoice-appearance page: the six layouts with their
// default colours, the PDF fonts with what the preview asks of the web-font
// service, the colour check, and the sample invoice every preview shows.

export interface InvoiceColors {
  primary: string;
  secondary: string;
  accent: string;
}

/** The colours of the "modern" layout, also the PDF's own defaults. */
export const DEFAULT_INVOICE_COLORS: InvoiceColors = {
  primary: '#3b82f6',
  secondary: '#1e293b',
  accent: '#10b981',
};

/** The preview's due date lies 14 days after its invoice date. */
export const PREVIEW_DUE_OFFSET_MS = 1_209_600_000;

export type TemplateId = 'modern' | 'classic' | 'bold' | 'studio' | 'minimal' | 'footer';

export interface InvoiceTemplate {
  id: TemplateId;
  name: string;
  description: string;
  colors: InvoiceColors;
}

export const INVOICE_TEMPLATES: readonly InvoiceTemplate[] = [
  {
    id: 'modern',
    name: 'Modern',
    description: 'Schone header met logo links, moderne uitstraling',
    colors: { primary: '#3b82f6', secondary: '#1e293b', accent: '#10b981' },
  },
  {
    id: 'classic',
    name: 'Klassiek',
    description: 'Traditionele layout met gecentreerd logo en kaders',
    colors: { primary: '#1e40af', secondary: '#374151', accent: '#059669' },
  },
  {
    id: 'bold',
    name: 'Opvallend',
    description: 'Zijbalk design met prominent logo en levendige kleuren',
    colors: { primary: '#7c3aed', secondary: '#1f2937', accent: '#f59e0b' },
  },
  {
    id: 'studio',
    name: 'Studio',
    description: 'Elegant paars design met diagonale accenten en afgeronde hoeken',
    colors: { primary: '#6B46C1', secondary: '#1e293b', accent: '#A78BFA' },
  },
  {
    id: 'minimal',
    name: 'Minimaal',
    description: 'Strak zwart-wit ontwerp met Item/Quantity/Price/Amount en golf-footer',
    colors: { primary: '#171717', secondary: '#404040', accent: '#737373' },
  },
  {
    id: 'footer',
    name: 'Voettekst',
    description: 'Eenvoudige layout met adres- en contactgegevens in de voettekst',
    colors: { primary: '#0f766e', secondary: '#1f2937', accent: '#0d9488' },
  },
];

export function isTemplateId(value: unknown): value is TemplateId {
  return INVOICE_TEMPLATES.some((t) => t.id === value);
}

export function templateById(id: TemplateId): InvoiceTemplate {
  return INVOICE_TEMPLATES.find((t) => t.id === id) ?? INVOICE_TEMPLATES[0]!;
}

export type FontId =
  | 'default'
  | 'roboto'
  | 'newsreader'
  | 'recursive'
  | 'ibm-plex-sans'
  | 'ibm-plex-serif'
  | 'source-sans-3'
  | 'source-serif-4';

export interface InvoiceFontOption {
  id: FontId;
  name: string;
  /** The CSS family the preview asks for; none for the page's own font. */
  previewFontFamily: string | null;
  /** The family and styles of the web-font stylesheet request; none for no stylesheet. */
  stylesheetQuery: string | null;
}

export const INVOICE_FONT_OPTIONS: readonly InvoiceFontOption[] = [
  { id: 'default', name: 'Standaard', previewFontFamily: null, stylesheetQuery: null },
  {
    id: 'roboto',
    name: 'Roboto',
    previewFontFamily: "'Roboto', sans-serif",
    stylesheetQuery: 'Roboto:wght@400;500;700',
  },
  {
    id: 'newsreader',
    name: 'Newsreader',
    previewFontFamily: "'Newsreader', serif",
    stylesheetQuery: 'Newsreader:opsz,wght@16..72,200..800',
  },
  {
    id: 'recursive',
    name: 'Recursive',
    previewFontFamily: "'Recursive', sans-serif",
    stylesheetQuery: 'Recursive:slnt,wght,CASL,CRSV,MONO@0,300..1000,0..1,0..1,0..1',
  },
  {
    id: 'ibm-plex-sans',
    name: 'IBM Plex Sans',
    previewFontFamily: "'IBM Plex Sans', sans-serif",
    stylesheetQuery: 'IBM+Plex+Sans:wght@400;500;600;700',
  },
  {
    id: 'ibm-plex-serif',
    name: 'IBM Plex Serif',
    previewFontFamily: "'IBM Plex Serif', serif",
    stylesheetQuery: 'IBM+Plex+Serif:wght@400;500;600;700',
  },
  {
    id: 'source-sans-3',
    name: 'Source Sans 3',
    previewFontFamily: "'Source Sans 3', sans-serif",
    stylesheetQuery: 'Source+Sans+3:wght@400;500;600;700',
  },
  {
    id: 'source-serif-4',
    name: 'Source Serif 4',
    previewFontFamily: "'Source Serif 4', serif",
    stylesheetQuery: 'Source+Serif+4:opsz,wght@8..60,400;8..60,600;8..60,700',
  },
];

export function isFontId(value: unknown): value is FontId {
  return INVOICE_FONT_OPTIONS.some((f) => f.id === value);
}

export function fontById(id: FontId): InvoiceFontOption {
  return INVOICE_FONT_OPTIONS.find((f) => f.id === id) ?? INVOICE_FONT_OPTIONS[0]!;
}

/**
 * The web-font service the preview's stylesheets come from. The window's
 * content policy admits no outside style sheets or fonts, so in the program
 * the request is refused and the preview shows the family only where it is
 * installed, else the generic serif or sans-serif family of its stack.
 */
export const PREVIEW_FONT_SERVICE = 'https://fonts.googleapis.com';

/** The stylesheet address of one font, or null for a font without one. */
export function previewFontStylesheet(id: FontId, service: string = PREVIEW_FONT_SERVICE): string | null {
  const query = fontById(id).stylesheetQuery;
  return query === null ? null : `${service}/css2?family=${query}&display=swap`;
}

/** "#" and exactly six hexadecimal digits; "#abc" does not count. */
export function isHexColor(text: unknown): text is string {
  return typeof text === 'string' && /^#[0-9a-fA-F]{6}$/.test(text);
}

export function validColorOr(text: unknown, fallback: string): string {
  return isHexColor(text) ? text : fallback;
}

export interface SampleLine {
  description: string;
  quantity: number;
  unit_price: number;
  vat_rate: number;
  total: number;
}

export interface VatRow {
  rate: number;
  /** The amount the rate is charged on: the sum of its lines' totals. */
  base: number;
  amount: number;
}

/** Rounds half away from zero, as the core rounds a line's VAT. */
function roundHalfAway(value: number): number {
  return Math.sign(value) * Math.round(Math.abs(value));
}

/**
 * VAT per rate, rates ascending, as the PDF sums it: lines are grouped by
 * their own rate to the hundredth (5,5 % is not 6 %); each line's VAT is its
 * total × rate / 100 rounded to whole cents (halves away from zero), summed.
 */
export function vatRows(lines: readonly SampleLine[]): VatRow[] {
  const byRate = new Map<number, { base: number; amount: number }>();
  for (const line of lines) {
    const key = Math.round(line.vat_rate * 100);
    const slot = byRate.get(key) ?? { base: 0, amount: 0 };
    slot.base += line.total;
    slot.amount += roundHalfAway((line.vat_rate * line.total) / 100);
    byRate.set(key, slot);
  }
  return [...byRate.entries()]
    .sort(([a], [b]) => a - b)
    .map(([key, { base, amount }]) => ({ rate: key / 100, base, amount }));
}

/** A VAT rate as the PDF prints it: to the hundredth, with a decimal comma ("5,5", "9", "21"). */
export function vatRateText(rate: number): string {
  const key = Math.round(rate * 100);
  const magnitude = Math.abs(key);
  const fraction = magnitude % 100;
  let out = `${key < 0 ? '-' : ''}${Math.floor(magnitude / 100)}`;
  if (fraction !== 0) out += `,${Math.floor(fraction / 10)}${fraction % 10 !== 0 ? fraction % 10 : ''}`;
  return out;
}

/**
 * The number the core gives the first invoice made at a moment: "INV-", the
 * moment's UTC year, "-" and a sequence of four digits.
 */
export function sampleInvoiceNumber(moment: string): string {
  return `INV-${new Date(moment).getUTCFullYear()}-0001`;
}

const SAMPLE_LINES: readonly SampleLine[] = [
  { description: 'Consultancy werkzaamheden', quantity: 8, unit_price: 8500, vat_rate: 21, total: 68000 },
  { description: 'Reiskostenvergoeding', quantity: 1, unit_price: 2500, vat_rate: 9, total: 2500 },
  { description: 'Software licentie (Jaarlijks)', quantity: 1, unit_price: 15000, vat_rate: 21, total: 15000 },
];

export const SAMPLE_VAT_ROWS: readonly VatRow[] = vatRows(SAMPLE_LINES);

const SAMPLE_SUBTOTAL = SAMPLE_LINES.reduce((sum, line) => sum + line.total, 0);

/**
 * The document every preview shows, filled as an invoice made on the
 * invoice screen is exported: two rates, so the totals show a row per rate;
 * no contact person (that screen never names one); the relation's address
 * is its one stored line. The number depends on the preview's invoice date
 * (`sampleInvoiceNumber`).
 */
export const SAMPLE_INVOICE = {
  lines: SAMPLE_LINES,
  subtotal: SAMPLE_SUBTOTAL,
  total: SAMPLE_SUBTOTAL + SAMPLE_VAT_ROWS.reduce((sum, row) => sum + row.amount, 0),
  customer: {
    name: 'Voorbeeld Klant B.V.',
    address: 'Kerkstraat 1, 1234 AB Amsterdam',
    vat_number: 'NL123456789B01',
  },
} as const;

/** The vendor's web address in the credit line under every document. */
export const VENDOR_WEB_ADDRESS = 'www.brevaan.nl';

export const SAMPLE_NOTES = 'Dit is een voorbeeld factuur. Bedankt voor uw vertrouwen in onze diensten.';
