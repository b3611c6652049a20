// The lines of many documents of one kind in one call (the VAT page reads a
// period's lines this way: three calls instead of one per document).
import { defineCommands } from './client';
import type { CreditNoteLine } from './creditNotes';
import type { ExpenseLine } from './expenses';
import type { InvoiceLine } from './invoices';

export const documentLineCommands = defineCommands({
  get_document_lines: ['kind', 'ids'],
});

export interface DocumentLinesOf {
  invoice: InvoiceLine;
  credit_note: CreditNoteLine;
  expense: ExpenseLine;
}

/** Every line of the documents `ids`, each document's lines together, oldest first. */
export const getDocumentLines = <K extends keyof DocumentLinesOf>(kind: K, ids: readonly string[]) =>
  documentLineCommands.get_document_lines.call<DocumentLinesOf[K][]>({ kind, ids });
