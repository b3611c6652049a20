// The client of the expense categories: the ExpenseCategory record.
// Commands: get_expense_categories, create_expense_category, update_expense_category, delete_expense_category.
// Their rules live in the core, src/commands/expense_categories.cpp.
import { defineCommands } from './client';

export interface ExpenseCategory {
  id: string;
  company_id: string;
  name: string;
  description: string | null;
  is_vat_deductible: boolean;
  is_active: boolean;
  created_at: string;
}

export const expenseCategoryCommands = defineCommands({
  get_expense_categories: ['companyId', 'includeInactive'],
  create_expense_category: ['category'],
  update_expense_category: ['category'],
  delete_expense_category: ['id'],
});

/** The company's active categories; with `includeInactive` the switched-off ones too. */
export const getExpenseCategories = (companyId: string, options: { includeInactive?: boolean } = {}) =>
  expenseCategoryCommands.get_expense_categories.call<ExpenseCategory[]>({
    companyId,
    includeInactive: options.includeInactive,
  });
export const createExpenseCategory = (category: ExpenseCategory) =>
  expenseCategoryCommands.create_expense_category.call<ExpenseCategory>({ category });
export const updateExpenseCategory = (category: ExpenseCategory) =>
  expenseCategoryCommands.update_expense_category.call<ExpenseCategory>({ category });
export const deleteExpenseCategory = (id: string) =>
  expenseCategoryCommands.delete_expense_category.call<null>({ id });
