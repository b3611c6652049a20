// The choices of the invoice-appearance page: the six layouts with their
// default colours, the PDF fonts, the logo alignments and the colour check.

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
}

export const INVOICE_FONT_OPTIONS: readonly InvoiceFontOption[] = [
  { id: 'default', name: 'Standaard' },
  { id: 'roboto', name: 'Roboto' },
  { id: 'newsreader', name: 'Newsreader' },
  { id: 'recursive', name: 'Recursive' },
  { id: 'ibm-plex-sans', name: 'IBM Plex Sans' },
  { id: 'ibm-plex-serif', name: 'IBM Plex Serif' },
  { id: 'source-sans-3', name: 'Source Sans 3' },
  { id: 'source-serif-4', name: 'Source Serif 4' },
];

export function isFontId(value: unknown): value is FontId {
  return INVOICE_FONT_OPTIONS.some((f) => f.id === value);
}

export function fontById(id: FontId): InvoiceFontOption {
  return INVOICE_FONT_OPTIONS.find((f) => f.id === id) ?? INVOICE_FONT_OPTIONS[0]!;
}

/** What the page says while the chosen font is not in the font cache. */
export function fontMissingText(font: FontId): string {
  return (
    `Het lettertype ${fontById(font).name} is nog niet beschikbaar op deze computer. ` +
    'Tot het is opgehaald, gebruikt de PDF het standaardlettertype, zoals het voorbeeld laat zien. ' +
    'Het wordt opgehaald bij Opslaan; daarvoor is een internetverbinding nodig.'
  );
}

export type LogoAlignment = 'left' | 'center' | 'right';

export function toAlignment(value: unknown): LogoAlignment {
  return value === 'center' || value === 'right' ? value : 'left';
}

/** "#" and exactly six hexadecimal digits; "#abc" does not count. */
export function isHexColor(text: unknown): text is string {
  return typeof text === 'string' && /^#[0-9a-fA-F]{6}$/.test(text);
}

export function validColorOr(text: unknown, fallback: string): string {
  return isHexColor(text) ? text : fallback;
}
