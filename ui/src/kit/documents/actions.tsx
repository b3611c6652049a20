// The entries every document editor's action bar shares; each editor gives
// the texts that name its own document.
import { FileDown, Save, Send, Trash2 } from 'lucide-react';
import type { ActionBarAction } from '../ActionBar';

type Click = () => void;

/** "PDF": made from the stored document only. */
export function pdfAction(saved: boolean, notSaved: string, exporting: boolean, onClick: Click): ActionBarAction {
  return {
    id: 'pdf',
    label: 'PDF',
    icon: <FileDown size={16} aria-hidden="true" />,
    tooltip: 'Download als PDF',
    disabled: !saved,
    disabledReason: notSaved,
    loading: exporting,
    loadingLabel: 'PDF maken…',
    onClick,
  };
}

/** "Markeer als verzonden": for a stored draft, the bar's main step while there is nothing to save. */
export function markSentAction(draft: boolean, canSave: boolean, reason: string, marking: boolean, onClick: Click): ActionBarAction {
  return {
    id: 'sent',
    label: 'Markeer als verzonden',
    icon: <Send size={16} aria-hidden="true" />,
    tooltip: "Status wijzigen naar 'Verzonden'",
    primary: !canSave && draft,
    disabled: !draft,
    disabledReason: reason,
    loading: marking,
    loadingLabel: 'Bezig...',
    onClick,
  };
}

/** "Verwijderen"; `reason` says why it cannot be used when `disabled`; a `compact` one shows only its icon on narrow windows. */
export function deleteAction(
  disabled: boolean,
  reason: string,
  onClick: Click,
  { compact = false }: { compact?: boolean } = {},
): ActionBarAction {
  return {
    id: 'delete',
    label: 'Verwijderen',
    icon: <Trash2 size={16} aria-hidden="true" />,
    variant: 'danger',
    compact,
    disabled,
    disabledReason: reason,
    onClick,
  };
}

/** "Opslaan", on the right: the main step whenever it can be used. */
export function saveAction(
  canSave: boolean,
  reason: string,
  saving: boolean,
  onClick: Click,
  loadingLabel?: string,
): ActionBarAction {
  return {
    id: 'save',
    label: 'Opslaan',
    icon: <Save size={16} aria-hidden="true" />,
    align: 'right',
    primary: canSave,
    disabled: !canSave,
    disabledReason: reason,
    loading: saving,
    loadingLabel,
    onClick,
  };
}
