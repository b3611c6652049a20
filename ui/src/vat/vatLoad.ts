// Reading what the VAT return is computed from. The lists come whole; lines
// are read only for the documents a period needs, one call per document kind,
// and kept, so a period that was seen before costs nothing.
import { getBusinesses } from '../api/businesses';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import { getCreditNotes } from '../api/creditNotes';
import type { CreditNote, CreditNoteLine } from '../api/creditNotes';
import { getDocumentLines } from '../api/documentLines';
import type { DocumentLinesOf } from '../api/documentLines';
import { getExpenseCategories } from '../api/expenseCategories';
import type { ExpenseCategory } from '../api/expenseCategories';
import { getExpenses } from '../api/expenses';
import type { Expense, ExpenseLine } from '../api/expenses';
import { getInvoices } from '../api/invoices';
import type { Invoice, InvoiceLine } from '../api/invoices';
import type { VatData, VatLineNeeds } from './vatReturn';

export interface VatLists {
  company: Company;
  businesses: Business[];
  invoices: Invoice[];
  credit_notes: CreditNote[];
  expenses: Expense[];
  expense_categories: ExpenseCategory[];
}

export interface VatLines {
  invoice_lines_by_invoice_id: Record<string, InvoiceLine[]>;
  credit_note_lines_by_credit_note_id: Record<string, CreditNoteLine[]>;
  expense_lines_by_expense_id: Record<string, ExpenseLine[]>;
}

export const noLines = (): VatLines => ({
  invoice_lines_by_invoice_id: {},
  credit_note_lines_by_credit_note_id: {},
  expense_lines_by_expense_id: {},
});

/**
 * The company and every relation, invoice, credit note, expense and category,
 * switched-off relations and categories included, so no document loses its
 * country or its deduction rule.
 */
export async function loadVatLists(): Promise<VatLists> {
  const [company, businesses, invoices, credit_notes, expenses] = await Promise.all([
    getCompany(),
    getBusinesses({ includeInactive: true }),
    getInvoices(),
    getCreditNotes(),
    getExpenses(),
  ]);
  const expense_categories = await getExpenseCategories(company.id, { includeInactive: true });
  return { company, businesses, invoices, credit_notes, expenses, expense_categories };
}

/** The most ids one call carries, far below the bridge's limit on a request. */
export const IDS_PER_CALL = 2000;

/** The lines of `ids` read in calls of at most IDS_PER_CALL ids, by document id (an id without lines gets []). */
async function linesById<K extends keyof DocumentLinesOf>(
  kind: K,
  ids: readonly string[],
  parentOf: (line: DocumentLinesOf[K]) => string | null,
): Promise<Record<string, DocumentLinesOf[K][]>> {
  const out: Record<string, DocumentLinesOf[K][]> = {};
  const calls: Promise<DocumentLinesOf[K][]>[] = [];
  for (let at = 0; at < ids.length; at += IDS_PER_CALL) calls.push(getDocumentLines(kind, ids.slice(at, at + IDS_PER_CALL)));
  for (const id of ids) out[id] = [];
  for (const lines of await Promise.all(calls)) {
    for (const line of lines) {
      const parent = parentOf(line);
      if (parent !== null && parent in out) out[parent]?.push(line);
    }
  }
  return out;
}

/** The lines of `needs` that `have` lacks, added to a copy of `have`: one call per document kind. */
export async function loadVatLines(needs: VatLineNeeds, have: VatLines): Promise<VatLines> {
  const missing = (ids: readonly string[], known: Record<string, unknown>) => ids.filter((id) => !(id in known));
  const [invoices, creditNotes, expenses] = await Promise.all([
    linesById('invoice', missing(needs.invoiceIds, have.invoice_lines_by_invoice_id), (l) => l.invoice_id),
    linesById('credit_note', missing(needs.creditNoteIds, have.credit_note_lines_by_credit_note_id), (l) => l.credit_note_id),
    linesById('expense', missing(needs.expenseIds, have.expense_lines_by_expense_id), (l) => l.expense_id),
  ]);
  return {
    invoice_lines_by_invoice_id: { ...have.invoice_lines_by_invoice_id, ...invoices },
    credit_note_lines_by_credit_note_id: { ...have.credit_note_lines_by_credit_note_id, ...creditNotes },
    expense_lines_by_expense_id: { ...have.expense_lines_by_expense_id, ...expenses },
  };
}

export function vatData(lists: VatLists, lines: VatLines): VatData {
  return { ...lists, ...lines };
}
