// The action bar of the quote editor: each step, whether it can be taken now and why not,
// and which one is the main step. Calls no command: the editor hands in what each button
// does. The status a quote shows is the core's (`effective_status`); what it would refuse on
// leaving, get_issue_refusal's.
import { Archive, ArchiveRestore, CircleCheck, CircleX, FileText, Send } from 'lucide-react';
import type { Offerte } from '../api/offertes';
import type { ActionBarAction } from '../kit/ActionBar';
import { deleteAction, pdfAction, saveAction } from '../kit/documents/actions';
import { unlessRefused } from '../kit/documents/issueRefusal';
import { isArchived, isDeletable } from './offerteList';

export const NOT_SAVED_YET = 'Sla de offerte eerst op.';

export interface QuoteActionsState {
  offerte: Offerte | null;
  /** Stored: the status the core works out; null for a new quote. */
  status: string | null;
  /** New, or a concept: its content may change. */
  editable: boolean;
  /** There is something to save and nothing keeps it from being saved. */
  canSave: boolean;
  /** Why it cannot be saved as it stands; null when nothing keeps it. */
  saveBlocked: string | null;
  /** The core's refusal of sending, exporting or converting this quote. */
  refusal: string | null;
  saving: boolean;
  converting: boolean;
  exporting: boolean;
}

export interface QuoteActionsSteps {
  exportPdf: () => void;
  /** Marks sent, accepted or rejected. */
  changeStatus: (status: 'verstuurd' | 'geaccepteerd' | 'afgewezen') => void;
  openConvert: () => void;
  archive: () => void;
  unarchive: () => void;
  remove: () => void;
  save: () => void;
}

/** The bar's buttons, in their order. */
export function quoteActions(state: QuoteActionsState, steps: QuoteActionsSteps): ActionBarAction[] {
  const { offerte, status, canSave, refusal } = state;
  const isNew = offerte === null;
  const converted = !!offerte?.invoice_id;
  const canConvert = status === 'geaccepteerd' && !converted;
  const primary = canSave ? 'save' : status === 'verstuurd' ? 'accept' : canConvert ? 'convert' : null;
  const archived = offerte !== null && isArchived(offerte);
  return [
    // A quote sent before the core refused it prints as it was sent.
    unlessRefused(
      pdfAction(!isNew, 'Sla de offerte eerst op om een PDF te maken.', state.exporting, steps.exportPdf),
      status === 'concept' ? refusal : null,
    ),
    unlessRefused(
      {
        id: 'send',
        label: 'Markeer als verzonden',
        icon: <Send size={16} aria-hidden="true" />,
        // The three steps of a quote's life show their name only while they can be taken.
        compact: status !== 'concept',
        disabled: status !== 'concept',
        disabledReason: isNew ? NOT_SAVED_YET : 'Alleen mogelijk bij een concept-offerte.',
        tooltip: "Status wijzigen naar 'Verstuurd'",
        onClick: () => steps.changeStatus('verstuurd'),
      },
      refusal,
    ),
    {
      id: 'accept',
      label: 'Accepteren',
      icon: <CircleCheck size={16} aria-hidden="true" />,
      variant: 'success',
      primary: primary === 'accept',
      compact: status !== 'verstuurd',
      disabled: status !== 'verstuurd',
      disabledReason: 'Alleen mogelijk bij een verzonden offerte.',
      tooltip: 'Markeer als geaccepteerd',
      onClick: () => steps.changeStatus('geaccepteerd'),
    },
    {
      id: 'reject',
      label: 'Afwijzen',
      icon: <CircleX size={16} aria-hidden="true" />,
      variant: 'danger',
      compact: true,
      disabled: status !== 'verstuurd' && status !== 'verlopen',
      disabledReason: 'Alleen mogelijk bij een verzonden of verlopen offerte.',
      tooltip: 'Markeer als afgewezen',
      onClick: () => steps.changeStatus('afgewezen'),
    },
    unlessRefused(
      {
        id: 'convert',
        label: converted ? 'Factuur aangemaakt' : 'Naar factuur',
        icon: <FileText size={16} aria-hidden="true" />,
        primary: primary === 'convert',
        compact: !canConvert,
        disabled: !canConvert,
        disabledReason: converted
          ? 'Er is al een factuur aangemaakt voor deze offerte.'
          : 'Alleen mogelijk bij een geaccepteerde offerte.',
        tooltip: 'Omzetten naar factuur',
        loading: state.converting,
        loadingLabel: 'Omzetten...',
        onClick: steps.openConvert,
      },
      canConvert ? refusal : null,
    ),
    archived
      ? {
          id: 'unarchive',
          label: 'Terugzetten uit archief',
          icon: <ArchiveRestore size={16} aria-hidden="true" />,
          compact: true,
          onClick: steps.unarchive,
        }
      : {
          id: 'archive',
          label: 'Archiveren',
          icon: <Archive size={16} aria-hidden="true" />,
          compact: true,
          disabled: isNew,
          disabledReason: NOT_SAVED_YET,
          onClick: steps.archive,
        },
    deleteAction(
      offerte === null || !isDeletable(offerte),
      isNew ? NOT_SAVED_YET : 'Alleen concept-, afgewezen- of verlopen offertes kunnen worden verwijderd.',
      steps.remove,
      { compact: true },
    ),
    saveAction(
      canSave,
      !state.editable ? 'Alleen concept-offertes kunnen worden bewerkt.' : (state.saveBlocked ?? 'Geen wijzigingen om op te slaan.'),
      state.saving,
      steps.save,
      'Opslaan...',
    ),
  ];
}
