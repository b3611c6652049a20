import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';
import type { Expense } from '../shell/types';

export interface ExpensesPageProps {
  onEditExpense: (expense: Expense | null) => void;
  onOpenCategories: () => void;
}

export function ExpensesPage(_props: ExpensesPageProps) {
  return <ScreenPlaceholder title="Uitgaven" />;
}
