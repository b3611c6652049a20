// Reading what the VAT return is computed from. The company, the relations and
// the categories are read once; the documents of a period with their lines in
// one call for that period, so a quarter costs the same however many years
// are kept.
import { getBusinesses } from '../api/businesses';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import { getExpenseCategories } from '../api/expenseCategories';
import type { ExpenseCategory } from '../api/expenseCategories';
import { getVatReturnDocuments } from '../api/vat';
import type { VatDocuments } from '../api/vat';
import type { LinesFigures, VatData, VatPeriod, VatPeriodRange } from './vatReturn';
import { vatPeriodRange } from './vatReturn';

export interface VatBasis {
  company: Company;
  businesses: Business[];
  expense_categories: ExpenseCategory[];
}

export type VatPeriodDocuments = Omit<VatData, keyof VatBasis>;

/**
 * The company and every relation and category, switched-off ones included,
 * so no document loses its country or its deduction rule.
 */
export async function loadVatBasis(): Promise<VatBasis> {
  const [company, businesses] = await Promise.all([getCompany(), getBusinesses({ includeInactive: true })]);
  const expense_categories = await getExpenseCategories(company.id, { includeInactive: true });
  return { company, businesses, expense_categories };
}

/**
 * The days to read for `period`: the period itself, or under the small-business
 * scheme its whole year, whose turnover the page weighs against the limit
 * (such a year holds little).
 */
export function vatReadRange(period: VatPeriod, kor: boolean): Pick<VatPeriodRange, 'from' | 'to'> {
  return kor ? { from: `${period.year}-01-01`, to: `${period.year}-12-31` } : vatPeriodRange(period);
}

function byParent<L>(lines: readonly L[], parentOf: (line: L) => string | null): Record<string, L[]> {
  const out: Record<string, L[]> = {};
  for (const line of lines) {
    const parent = parentOf(line);
    if (parent !== null) (out[parent] ??= []).push(line);
  }
  return out;
}

/** The documents of `range` with their lines, by document id. */
export async function loadVatPeriod(range: Pick<VatPeriodRange, 'from' | 'to'>): Promise<VatPeriodDocuments> {
  const d = await getVatReturnDocuments(range.from, range.to);
  const printed_parties_by_document_id = Object.fromEntries((d.printed_parties ?? []).map((p) => [p.document_id, p]));
  if ('invoice_lines' in d) return wholeRecords(d, printed_parties_by_document_id);
  const differing_totals_by_document: Record<string, LinesFigures> = {};
  for (const t of d.differing_totals) {
    differing_totals_by_document[`${t.source_type}:${t.document_id}`] =
      t.subtotal === null || t.vat_total === null ? null : { subtotal: t.subtotal, vatTotal: t.vat_total };
  }
  return {
    invoices: d.invoices,
    invoice_lines_by_invoice_id: d.invoice_lines_by_invoice_id,
    credit_notes: d.credit_notes,
    credit_note_lines_by_credit_note_id: d.credit_note_lines_by_credit_note_id,
    expenses: d.expenses,
    expense_lines_by_expense_id: d.expense_lines_by_expense_id,
    printed_parties_by_document_id,
    differing_totals_by_document,
  };
}

/** A core's answer of whole records: the lines sorted to their documents here. */
function wholeRecords(
  d: VatDocuments,
  printed_parties_by_document_id: VatPeriodDocuments['printed_parties_by_document_id'],
): VatPeriodDocuments {
  return {
    invoices: d.invoices,
    invoice_lines_by_invoice_id: byParent(d.invoice_lines, (l) => l.invoice_id),
    credit_notes: d.credit_notes,
    credit_note_lines_by_credit_note_id: byParent(d.credit_note_lines, (l) => l.credit_note_id),
    expenses: d.expenses,
    expense_lines_by_expense_id: byParent(d.expense_lines, (l) => l.expense_id),
    printed_parties_by_document_id,
  };
}

export function vatData(basis: VatBasis, documents: VatPeriodDocuments): VatData {
  return { ...basis, ...documents };
}
