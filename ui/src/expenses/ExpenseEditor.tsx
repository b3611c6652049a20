import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';
import type { Expense } from '../shell/types';

export interface ExpenseEditorProps {
  expense: Expense | null;
  onClose: () => void;
  onSave: () => void;
}

export function ExpenseEditor({ expense, onClose }: ExpenseEditorProps) {
  return <ScreenPlaceholder title={expense ? 'Uitgave bewerken' : 'Nieuwe uitgave'} onBack={onClose} />;
}
