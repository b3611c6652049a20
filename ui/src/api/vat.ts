// What the VAT page reads of one period: the period's documents with their
// lines, in one call (see get_vat_documents in the core).
import { defineCommands } from './client';
import type { CreditNote, CreditNoteLine } from './creditNotes';
import type { Expense, ExpenseLine } from './expenses';
import type { Invoice, InvoiceLine } from './invoices';

/**
 * The counted invoices, sent credit notes and expenses of a period (and those
 * whose date names no real day), each list newest first; the lines of each,
 * and of every invoice one of the credit notes credits.
 */
export interface VatDocuments {
  invoices: Invoice[];
  invoice_lines: InvoiceLine[];
  credit_notes: CreditNote[];
  credit_note_lines: CreditNoteLine[];
  expenses: Expense[];
  expense_lines: ExpenseLine[];
  /**
   * Per listed invoice and credit note that was sent, the relation's country
   * and VAT number it was sent with: what its sale is classified by.
   */
  printed_parties: PrintedSaleParty[];
}

/** The relation's country and VAT number as a sent document printed them. */
export interface PrintedSaleParty {
  document_id: string;
  business_country: string | null;
  business_vat_number: string | null;
}

export const vatCommands = defineCommands({
  get_vat_documents: ['from', 'to'],
});

/** The documents of `from` to `to` ("YYYY-MM-DD", both included). */
export const getVatDocuments = (from: string, to: string) =>
  vatCommands.get_vat_documents.call<VatDocuments>({ from, to });
