// The client of the expense commands: the Expense record, its lines and the sums by category.
// Commands: get_expenses (the list, its newest with the categories, one by id), get_expense_lines, the write
// commands, mark_expense_as_paid and delete_expense. Their rules live in the core, src/commands/expenses.cpp.
import { defineCommands } from './client';
import type { DocumentLine } from './lines';

export interface Expense {
  id: string;
  company_id: string;
  business_id: string | null;
  date: string;
  description: string;
  amount: number;
  vat_amount: number;
  category: string;
  payment_method: string;
  receipt_path: string | null;
  notes: string | null;
  paid_at: string | null;
  created_at: string;
  /** The receipt's file name as the user chose it (receipt_path is the stored copy's). */
  receipt_name: string | null;
  /**
   * Whether its VAT counts as input VAT, as its category said when it was stored or last
   * changed (kept with it by the core; a later category edit changes it not).
   */
  vat_deductible: boolean | null;
}

export interface ExpenseLine extends DocumentLine {
  expense_id: string | null;
}

export const expenseCommands = defineCommands({
  get_expenses: ['limit', 'byCategory', 'expenseId'],
  get_expense_lines: ['expenseId'],
  create_expense_with_lines: ['request'],
  update_expense: ['expense'],
  update_expense_lines: ['expenseId', 'lines'],
  mark_expense_as_paid: ['expenseId', 'paymentDate'],
  delete_expense: ['id'],
});

/** A stored category with the number of its expenses and their sums in cents. */
export interface ExpenseCategorySum {
  category: string;
  count: number;
  amount: number;
  vat_amount: number;
  /** Of vat_amount, what the expenses count as input VAT, each as it was marked. */
  deductible_vat_amount?: number;
}

export const getExpenses = () =>
  expenseCommands.get_expenses.call<Expense[]>({ limit: undefined, byCategory: undefined, expenseId: undefined });
/** One expense as the list shows it, or undefined when it is gone. */
export const getExpense = (expenseId: string) =>
  expenseCommands.get_expenses
    .call<Expense[]>({ limit: undefined, byCategory: undefined, expenseId })
    .then((found) => found[0] as Expense | undefined);
/** The first `count` expenses, newest date first, with every category's sums over all expenses. */
export const getNewestExpensesByCategory = (count: number) =>
  expenseCommands.get_expenses.call<{ expenses: Expense[]; categories: ExpenseCategorySum[] }>({
    limit: count,
    byCategory: true,
    expenseId: undefined,
  });
export const getExpenseLines = (expenseId: string) =>
  expenseCommands.get_expense_lines.call<ExpenseLine[]>({ expenseId });
/** A new expense and its lines in one write; the answer is the stored expense. */
/** A new expense; its deductibility is the core's to mark (from its category now). */
export const createExpenseWithLines = (expense: Omit<Expense, 'vat_deductible'>, lines: ExpenseLine[]) =>
  expenseCommands.create_expense_with_lines.call<Expense>({ request: { expense, lines } });
export const updateExpense = (expense: Expense) => expenseCommands.update_expense.call<null>({ expense });
export const updateExpenseLines = (expenseId: string, lines: ExpenseLine[]) =>
  expenseCommands.update_expense_lines.call<null>({ expenseId, lines });
/** Stamps the payment on `paymentDate` ("YYYY-MM-DD"), without one now. */
export const markExpenseAsPaid = (expenseId: string, paymentDate?: string) =>
  expenseCommands.mark_expense_as_paid.call<null>({ expenseId, paymentDate: paymentDate ?? null });
export const deleteExpense = (id: string) => expenseCommands.delete_expense.call<null>({ id });
