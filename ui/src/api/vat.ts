// What the VAT page reads of one period: the period's documents with their
// lines, in one call (see get_vat_documents in the core).
import { defineCommands } from './client';
import type { CreditNote, CreditNoteLine } from './creditNotes';
import type { Expense, ExpenseLine } from './expenses';
import type { Invoice, InvoiceLine } from './invoices';
import type { DocumentLine } from './lines';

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

/** Of an invoice, what the return reads. */
export type VatInvoice = Pick<
  Invoice,
  'id' | 'business_id' | 'invoice_number' | 'invoice_date' | 'status' | 'subtotal' | 'vat_total' | 'issued'
>;
/** Of a credit note, what the return reads. */
export type VatCreditNote = Pick<
  CreditNote,
  'id' | 'business_id' | 'original_invoice_id' | 'credit_note_number' | 'credit_note_date' | 'status' | 'subtotal' | 'vat_total'
>;
/** Of an expense, what the return reads. */
export type VatExpense = Pick<
  Expense,
  'id' | 'business_id' | 'date' | 'description' | 'category' | 'amount' | 'vat_amount' | 'vat_deductible'
>;
/** Of a line, what the return reads. */
export type VatLine = Pick<DocumentLine, 'description' | 'vat_rate' | 'total'>;

/**
 * A listed document whose stored subtotal and VAT are not what its lines add
 * up to: the lines' figures by the line rule, null when too large to compute.
 */
export interface DifferingTotals {
  source_type: 'invoice' | 'credit_note' | 'expense';
  document_id: string;
  subtotal: number | null;
  vat_total: number | null;
}

/**
 * The same documents as `VatDocuments` as the return reads them: only the
 * fields it uses, each document's lines under its id, and the documents whose
 * stored amounts differ from their lines, worked out by the core.
 */
export interface VatReturnDocuments {
  invoices: VatInvoice[];
  invoice_lines_by_invoice_id: Record<string, VatLine[]>;
  credit_notes: VatCreditNote[];
  credit_note_lines_by_credit_note_id: Record<string, VatLine[]>;
  expenses: VatExpense[];
  expense_lines_by_expense_id: Record<string, VatLine[]>;
  printed_parties: PrintedSaleParty[];
  differing_totals: DifferingTotals[];
}

export const vatCommands = defineCommands({
  get_vat_documents: ['from', 'to', 'forReturn'],
});

/** The documents of `from` to `to` ("YYYY-MM-DD", both included), as whole records. */
export const getVatDocuments = (from: string, to: string) =>
  vatCommands.get_vat_documents.call<VatDocuments>({ from, to, forReturn: undefined });

/**
 * The same documents as the return reads them. A core without that form
 * answers the whole records, which read as well.
 */
export const getVatReturnDocuments = (from: string, to: string) =>
  vatCommands.get_vat_documents.call<VatReturnDocuments | VatDocuments>({ from, to, forReturn: true });
