// The entries every document editor's action bar shares; each editor gives
// the texts that name its own document.
import { FileDown, Save, Send, Trash2 } from 'lucide-react';
import type { LucideIcon } from 'lucide-react';
import type { ActionBarAction } from '../ActionBar';

type Click = () => void;

const entry = (id: string, label: string, Icon: LucideIcon, onClick: Click) => ({
  id,
  label,
  icon: <Icon size={16} aria-hidden="true" />,
  onClick,
});

/** "PDF": made from the stored document only. */
export function pdfAction(saved: boolean, notSaved: string, exporting: boolean, onClick: Click): ActionBarAction {
  return {
    ...entry('pdf', 'PDF', FileDown, onClick),
    tooltip: 'Download als PDF',
    disabled: !saved,
    disabledReason: notSaved,
    loading: exporting,
    loadingLabel: 'PDF maken…',
  };
}

/** "Markeer als verzonden": for a stored draft, the bar's main step while there is nothing to save. */
export function markSentAction(
  draft: boolean,
  canSave: boolean,
  reason: string,
  marking: boolean,
  onClick: Click,
): ActionBarAction {
  return {
    ...entry('sent', 'Markeer als verzonden', Send, onClick),
    tooltip: "Status wijzigen naar 'Verzonden'",
    primary: !canSave && draft,
    disabled: !draft,
    disabledReason: reason,
    loading: marking,
    loadingLabel: 'Bezig...',
  };
}

/** "Verwijderen"; `reason` says why it cannot be used when `disabled`; a `compact` one shows only its icon on narrow windows. */
export function deleteAction(disabled: boolean, reason: string, onClick: Click, { compact = false } = {}): ActionBarAction {
  return { ...entry('delete', 'Verwijderen', Trash2, onClick), variant: 'danger', compact, disabled, disabledReason: reason };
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
    ...entry('save', 'Opslaan', Save, onClick),
    align: 'right',
    primary: canSave,
    disabled: !canSave,
    disabledReason: reason,
    loading: saving,
    loadingLabel,
  };
}
