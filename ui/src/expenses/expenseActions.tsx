// The expense editor's action bar: marking paid, deleting and saving, with
// the texts that say why one cannot be used. Calls no command.
import { CircleCheck } from 'lucide-react';
import type { ActionBarAction } from '../kit/ActionBar';
import { deleteAction, saveAction } from '../kit/documents/actions';

export interface ExpenseBar {
  saved: boolean;
  paid: boolean;
  unsaved: boolean;
  /** Why the expense cannot be saved as it stands; null when nothing keeps it. */
  blocked: string | null;
  saving: boolean;
  onMarkPaid: () => void;
  onDelete: () => void;
  onSave: () => void;
}

const NOT_SAVED = 'Sla de uitgave eerst op.';

/** The bar's entries, in their order. */
export function expenseActions({ saved, paid, unsaved, blocked, saving, ...on }: ExpenseBar): ActionBarAction[] {
  return [
    {
      id: 'paid',
      label: paid ? 'Betaald' : 'Markeer betaald',
      icon: <CircleCheck size={16} aria-hidden="true" />,
      variant: 'success',
      disabled: !saved || paid,
      disabledReason: paid ? 'Deze uitgave is al gemarkeerd als betaald.' : NOT_SAVED,
      tooltip: 'Markeren als betaald',
      onClick: on.onMarkPaid,
    },
    deleteAction(!saved, NOT_SAVED, on.onDelete),
    saveAction(
      !paid && unsaved && blocked === null,
      paid ? 'Betaalde uitgaven kunnen niet meer worden bewerkt.' : (blocked ?? 'Geen wijzigingen om op te slaan.'),
      saving,
      on.onSave,
    ),
  ];
}
