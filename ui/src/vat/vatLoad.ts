// Reading what the VAT return is computed from. The lists come whole; lines
// are read only for the documents a period needs, a bounded number of calls
// at a time, and kept, so a period that was seen before costs nothing.
import { getBusinesses } from '../api/businesses';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import { getCreditNoteLines, getCreditNotes } from '../api/creditNotes';
import type { CreditNote, CreditNoteLine } from '../api/creditNotes';
import { getExpenseCategories } from '../api/expenseCategories';
import type { ExpenseCategory } from '../api/expenseCategories';
import { getExpenseLines, getExpenses } from '../api/expenses';
import type { Expense, ExpenseLine } from '../api/expenses';
import { getInvoiceLines, getInvoices } from '../api/invoices';
import type { Invoice, InvoiceLine } from '../api/invoices';
import type { VatData, VatLineNeeds } from './vatReturn';

/** How many line reads are under way at once. */
export const LINE_READS_AT_ONCE = 16;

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

/** Runs `work` over `items` with at most `limit` under way; fails at the first failure. */
async function eachBounded<T>(items: readonly T[], limit: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  let failed = false;
  const worker = async () => {
    while (!failed && next < items.length) {
      const item = items[next++] as T;
      try {
        await work(item);
      } catch (e) {
        failed = true;
        throw e;
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
}

/** The lines of `needs` that `have` lacks, added to a copy of `have`. */
export async function loadVatLines(needs: VatLineNeeds, have: VatLines, limit = LINE_READS_AT_ONCE): Promise<VatLines> {
  const out: VatLines = {
    invoice_lines_by_invoice_id: { ...have.invoice_lines_by_invoice_id },
    credit_note_lines_by_credit_note_id: { ...have.credit_note_lines_by_credit_note_id },
    expense_lines_by_expense_id: { ...have.expense_lines_by_expense_id },
  };
  type Read = () => Promise<void>;
  const reads: Read[] = [
    ...needs.invoiceIds
      .filter((id) => !(id in out.invoice_lines_by_invoice_id))
      .map((id): Read => async () => {
        out.invoice_lines_by_invoice_id[id] = await getInvoiceLines(id);
      }),
    ...needs.creditNoteIds
      .filter((id) => !(id in out.credit_note_lines_by_credit_note_id))
      .map((id): Read => async () => {
        out.credit_note_lines_by_credit_note_id[id] = await getCreditNoteLines(id);
      }),
    ...needs.expenseIds
      .filter((id) => !(id in out.expense_lines_by_expense_id))
      .map((id): Read => async () => {
        out.expense_lines_by_expense_id[id] = await getExpenseLines(id);
      }),
  ];
  await eachBounded(reads, limit, (read) => read());
  return out;
}

export function vatData(lists: VatLists, lines: VatLines): VatData {
  return { ...lists, ...lines };
}
