// The expense editor's form and the records it turns into: the form of a
// stored or a new expense, its category as the choice offers it, the lines of
// an expense stored without lines, and the expense a save sends. Calls no command.
import type { ExpenseCategory } from '../api/expenseCategories';
import type { Expense, ExpenseLine } from '../api/expenses';
import { resolveCategoryName } from '../domain/categoryLabels';
import { localToday } from '../domain/documentDates';
import { editorLineOf } from '../domain/lineMath';
import type { DocumentTotals, EditorLine } from '../domain/lineMath';
import type { ExpenseForm } from './ExpenseCards';
import { nearestVatRate } from './expenseMath';

export const EXPENSE_FIELDS: (keyof ExpenseForm)[] = ['business_id', 'date', 'category', 'payment_method', 'notes'];

export function formOf(expense: Expense | null): ExpenseForm {
  return {
    business_id: expense?.business_id ?? '',
    date: expense?.date ?? localToday(),
    category: expense?.category ?? 'other',
    payment_method: expense?.payment_method ?? 'bank_transfer',
    notes: expense?.notes ?? '',
  };
}

/**
 * The form with its category as the choice offers it: the name under which
 * the categories know it, else the first category (unchanged when there are none).
 */
export function withKnownCategory(form: ExpenseForm, categories: readonly ExpenseCategory[]): ExpenseForm {
  const resolved = resolveCategoryName(form.category, categories);
  if (categories.some((k) => k.name === resolved)) return { ...form, category: resolved };
  if (categories.length > 0) return { ...form, category: categories[0]!.name };
  return form;
}

export const isPaidExpense = (expense: Expense | null) =>
  expense !== null && expense.paid_at !== null && expense.paid_at !== undefined;

/**
 * The lines the editor shows of `target` (`stored` its stored lines): those,
 * else for an expense stored without lines one line made of its amounts; null
 * for a new expense, whose lines stay as they are.
 */
export function linesOf(target: Expense | null, stored: ExpenseLine[]): EditorLine[] | null {
  if (stored.length > 0) return stored.map(editorLineOf);
  if (!target) return null;
  return [
    {
      description: target.description,
      quantity: 1,
      unit_price_euros: target.amount / 100,
      vat_rate: nearestVatRate(target.amount, target.vat_amount),
    },
  ];
}

/** What a save states of the expense beside its lines. */
export interface ExpenseContent {
  form: ExpenseForm;
  /** The first saved line's description. */
  description: string;
  totals: DocumentTotals;
  receipt: string | null;
  receiptName: string | null;
}

/** The expense a save sends: `stored` with the content put in, or a new one of `companyId` when there is none. */
export function expenseToSave(
  stored: Expense | null,
  companyId: string,
  { form, description, totals, receipt, receiptName }: ExpenseContent,
): Omit<Expense, 'vat_deductible'> {
  const content = {
    business_id: form.business_id === '' ? null : form.business_id,
    date: form.date,
    category: form.category,
    payment_method: form.payment_method,
    description,
    amount: totals.subtotal,
    vat_amount: totals.vatTotal,
    receipt_path: receipt,
    notes: form.notes === '' ? null : form.notes,
    receipt_name: receiptName,
  };
  if (stored) return { ...stored, ...content };
  return { id: '', company_id: companyId, ...content, paid_at: null, created_at: '' };
}
