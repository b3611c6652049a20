// Expenses keep their category as text: older ones one of seven built-in
// keys, newer ones the name of a category. These two helpers show such a text
// and find the name under which the category list knows it.
import type { ExpenseCategory } from '../api/expenseCategories';

/** Built-in category key → Dutch label; the labels are the names of the seeded categories. */
export const DEFAULT_CATEGORY_LABELS: Readonly<Record<string, string>> = Object.freeze({
  office: 'Kantoorbenodigdheden',
  travel: 'Reiskosten',
  software: 'Software & Abonnementen',
  marketing: 'Marketing & Advertenties',
  equipment: 'Apparatuur',
  professional_services: 'Professionele diensten',
  other: 'Overig',
});

/** The label of a built-in key, or undefined for any other text (also "toString" and the like). */
export function defaultCategoryLabel(key: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(DEFAULT_CATEGORY_LABELS, key)
    ? DEFAULT_CATEGORY_LABELS[key]
    : undefined;
}

/** A stored category as shown: the label of a built-in key, else the text itself. */
export function categoryDisplayName(stored: string): string {
  return defaultCategoryLabel(stored) ?? stored;
}

/**
 * The name under which `categories` knows a stored category: the text itself
 * when a category has exactly that name, else the label of a built-in key when
 * a category has that name, else the text unchanged (which may match nothing).
 */
export function resolveCategoryName(stored: string, categories: readonly ExpenseCategory[]): string {
  if (categories.some((c) => c.name === stored)) return stored;
  const label = defaultCategoryLabel(stored);
  if (label !== undefined && categories.some((c) => c.name === label)) return label;
  return stored;
}
