// The client of the company profile: the Company record, its formatting settings, the preview.
// Commands: get_company (read once for all who ask at start), update_company; the preview, render_invoice_preview,
// is pdfExport.ts's, exported here too for the settings screen.
// Their rules live in the core, src/commands/company.cpp; the contract test holds the keys to its table.
import { defineCommands } from './client';
import { sharedRead } from './sharedRead';

export interface Company {
  id: string;
  name: string;
  trade_name: string | null;
  legal_form: string;
  address: string;
  country: string;
  kvk_number: string | null;
  vat_number: string | null;
  iban: string | null;
  bic: string | null;
  default_payment_term: number;
  is_kor: boolean;
  logo_path: string | null;
  email: string | null;
  phone: string | null;
  date_format: string;
  currency: string;
  currency_symbol: string;
  decimal_separator: string;
  thousands_separator: string;
  primary_color: string | null;
  secondary_color: string | null;
  accent_color: string | null;
  invoice_template: string | null;
  hide_company_name_in_invoice: boolean;
  invoice_font: string | null;
  logo_size: number | null;
  logo_alignment: string | null;
  created_at: string;
}

/** The four company fields the display formatting reads. */
export type FormattingSettings = Pick<
  Company,
  'currency_symbol' | 'thousands_separator' | 'decimal_separator' | 'date_format'
>;

/** The appearance page's sample invoice, drawn by the typesetter as its PDF would be. */
export interface InvoicePreview {
  /** A data: address of the pages as one SVG picture. */
  image: string;
  pages: number;
  /** False while the chosen font is not in the font cache: the picture, like a PDF made now, uses the default faces. */
  font_available: boolean;
}

export const companyCommands = defineCommands({
  get_company: [],
  update_company: ['company'],
});

export const getCompany = () => companyCommands.get_company.call<Company>();
/** The company as the start reads it: one call for the frame and the first screen together. */
export const getCompanyAtStart = () => sharedRead('get_company', getCompany);
export const updateCompany = (company: Company) => companyCommands.update_company.call<null>({ company });
export { renderInvoicePreview } from './pdfExport';
