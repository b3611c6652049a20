import { defineCommands } from './client';
import type { DocumentLine } from './lines';

export interface Invoice {
  id: string;
  company_id: string;
  business_id: string;
  contact_id: string | null;
  invoice_number: string;
  invoice_date: string;
  due_date: string;
  status: string;
  subtotal: number;
  vat_total: number;
  total: number;
  paid_at: string | null;
  sent_at: string | null;
  notes: string | null;
  created_at: string;
}

export interface InvoiceLine extends DocumentLine {
  invoice_id: string | null;
}

export const invoiceCommands = defineCommands({
  get_invoices: [],
  get_invoice_lines: ['invoiceId'],
  export_invoice_pdf: ['invoiceId', 'path'],
});

export const getInvoices = () => invoiceCommands.get_invoices.call<Invoice[]>();
export const getInvoiceLines = (invoiceId: string) =>
  invoiceCommands.get_invoice_lines.call<InvoiceLine[]>({ invoiceId });
/** Writes the invoice's PDF at `path`; resolves with that path. The screen records the feature. */
export const exportInvoicePdf = (invoiceId: string, path: string) =>
  invoiceCommands.export_invoice_pdf.call<string>({ invoiceId, path });
