// The client of the credit-note commands: the CreditNote record and its lines.
// Commands: get_credit_notes (the list, its newest, a relation's, an invoice's), the line, write, check, status and
// delete commands. Their rules live in the core, src/commands/credit_notes.cpp. The credit note's PDF is pdfExport.ts's,
// exported here too for the credit-note screens.
import { defineCommands } from './client';
import type { DocumentLine } from './lines';
import { recordFeature } from './telemetry';

export interface CreditNote {
  id: string;
  company_id: string;
  business_id: string;
  contact_id: string | null;
  original_invoice_id: string;
  credit_note_number: string;
  credit_note_date: string;
  status: string;
  subtotal: number;
  vat_total: number;
  total: number;
  sent_at: string | null;
  notes: string | null;
  created_at: string;
}

export interface CreditNoteLine extends DocumentLine {
  credit_note_id: string | null;
}

/** What a credit-note editor holds before saving; only three fields are sent. */
export interface CreditNoteDraft {
  original_invoice_id: string;
  credit_note_date: string;
  notes: string | null;
  [extra: string]: unknown;
}

export const creditNoteCommands = defineCommands({
  get_credit_notes: ['limit', 'withInvoiceNumbers', 'businessId', 'invoiceId'],
  get_credit_note_lines: ['creditNoteId'],
  create_credit_note_with_lines: ['request'],
  update_credit_note: ['request'],
  update_credit_note_lines: ['creditNoteId', 'lines'],
  check_credit_note: ['invoiceId', 'creditNoteId', 'creditNoteDate', 'lines'],
  update_credit_note_status: ['creditNoteId', 'status'],
  delete_credit_note: ['id'],
});

export const getCreditNotes = () =>
  creditNoteCommands.get_credit_notes.call<CreditNote[]>({
    limit: undefined,
    withInvoiceNumbers: undefined,
    businessId: undefined,
    invoiceId: undefined,
  });

/** One relation's credit notes, in the same order. */
export const getRelationCreditNotes = (businessId: string) =>
  creditNoteCommands.get_credit_notes.call<CreditNote[]>({
    limit: undefined,
    withInvoiceNumbers: undefined,
    businessId,
    invoiceId: undefined,
  });

/** The credit notes of one invoice, drafts included, in the same order. */
export const getInvoiceCreditNotes = (invoiceId: string) =>
  creditNoteCommands.get_credit_notes.call<CreditNote[]>({
    limit: undefined,
    withInvoiceNumbers: undefined,
    businessId: undefined,
    invoiceId,
  });

export interface CreditNotesWithInvoiceNumbers {
  credit_notes: CreditNote[];
  /** The number of every invoice a credit note credits, by the invoice's id. */
  invoice_numbers: Record<string, string>;
}

/**
 * Every credit note (the newest `count` when given) with the numbers of the
 * invoices they credit, without reading every invoice.
 */
export const getCreditNotesWithInvoiceNumbers = (count?: number) =>
  creditNoteCommands.get_credit_notes.call<CreditNotesWithInvoiceNumbers>({
    limit: count,
    withInvoiceNumbers: true,
    businessId: undefined,
    invoiceId: undefined,
  });
export const getCreditNoteLines = (creditNoteId: string) =>
  creditNoteCommands.get_credit_note_lines.call<CreditNoteLine[]>({ creditNoteId });

export async function createCreditNoteWithLines(
  draft: CreditNoteDraft,
  lines: CreditNoteLine[],
): Promise<CreditNote> {
  const request = {
    original_invoice_id: draft.original_invoice_id,
    credit_note_date: draft.credit_note_date,
    notes: draft.notes,
    lines,
  };
  const creditNote = await creditNoteCommands.create_credit_note_with_lines.call<CreditNote>({ request });
  recordFeature('credit_note_created');
  return creditNote;
}

export const updateCreditNote = (id: string, credit_note_date: string, notes: string | null) =>
  creditNoteCommands.update_credit_note.call<null>({ request: { id, credit_note_date, notes } });
export const updateCreditNoteLines = (creditNoteId: string, lines: CreditNoteLine[]) =>
  creditNoteCommands.update_credit_note_lines.call<null>({ creditNoteId, lines });
/**
 * Fails with the refusal saving this content would meet, and writes nothing:
 * a new credit note on the invoice `invoiceId`, or the stored draft
 * `creditNoteId` given this date and these lines. Resolves when the save would pass.
 */
export const checkCreditNote = (
  which: { invoiceId: string } | { creditNoteId: string },
  creditNoteDate: string,
  lines: CreditNoteLine[],
) =>
  creditNoteCommands.check_credit_note.call<null>({
    invoiceId: 'invoiceId' in which ? which.invoiceId : undefined,
    creditNoteId: 'creditNoteId' in which ? which.creditNoteId : undefined,
    creditNoteDate,
    lines,
  });
export const updateCreditNoteStatus = (creditNoteId: string, status: string) =>
  creditNoteCommands.update_credit_note_status.call<null>({ creditNoteId, status });
export const deleteCreditNote = (id: string) => creditNoteCommands.delete_credit_note.call<null>({ id });

export { exportCreditNotePdf } from './pdfExport';
