// The credit-note editor's action bar: PDF, marking sent, deleting and
// saving, with the texts that say why one cannot be used. Calls no command.
import type { ActionBarAction } from '../kit/ActionBar';
import { deleteAction, markSentAction, pdfAction, saveAction } from '../kit/documents/actions';
import { OVER_LIMIT_TITLE } from './creditLimit';

export interface CreditNoteBar {
  saved: boolean;
  draft: boolean;
  readOnly: boolean;
  /** Whether saving can be used now. */
  canSave: boolean;
  overLimit: boolean;
  /** Why the credit note cannot be saved as it stands; null when nothing keeps it. */
  blocked: string | null;
  exporting: boolean;
  marking: boolean;
  saving: boolean;
  onPdf: () => void;
  onMarkSent: () => void;
  onDelete: () => void;
  onSave: () => void;
}

const NOT_SAVED = 'Sla de creditnota eerst op.';

/** The bar's entries, in their order. */
export function creditNoteActions(bar: CreditNoteBar): ActionBarAction[] {
  const { saved, readOnly } = bar;
  return [
    pdfAction(saved, 'Sla de creditnota eerst op om een PDF te maken.', bar.exporting, bar.onPdf),
    markSentAction(
      bar.draft,
      bar.canSave,
      saved ? 'Deze creditnota is al gemarkeerd als verzonden.' : NOT_SAVED,
      bar.marking,
      bar.onMarkSent,
    ),
    deleteAction(!saved || readOnly, saved ? "Verzonden creditnota's kunnen niet worden verwijderd." : NOT_SAVED, bar.onDelete),
    saveAction(
      bar.canSave,
      readOnly
        ? "Verzonden creditnota's kunnen niet meer worden bewerkt."
        : bar.overLimit
          ? OVER_LIMIT_TITLE
          : (bar.blocked ?? 'Geen wijzigingen om op te slaan.'),
      bar.saving,
      bar.onSave,
    ),
  ];
}
