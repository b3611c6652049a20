// The action bar of the invoice editor: each step, whether it can be taken now and why not.
// Calls no command: the editor hands in what each button does. Where an invoice stands is
// the core's (kit/invoiceStanding.ts); what it would refuse on leaving, get_issue_refusal's.
import { CalendarCheck, CircleCheck, FileMinus } from 'lucide-react';
import type { FormattingSettings } from '../api/company';
import type { Invoice } from '../api/invoices';
import { formatMoney } from '../domain/format';
import type { ActionBarAction } from '../kit/ActionBar';
import { deleteAction, markSentAction, pdfAction, saveAction } from '../kit/documents/actions';
import { unlessRefused } from '../kit/documents/issueRefusal';
import { invoiceStanding } from '../kit/invoiceStanding';

/** The action and question that move a paid invoice's payment date. */
export const PAYMENT_DATE_CORRECTION_TITLE = 'Betaaldatum wijzigen';

export const NOTHING_TO_CREDIT =
  "Er valt niets meer te crediteren: de creditnota's (concepten meegeteld) dekken het hele factuurbedrag.";

/** What a sent invoice still asks when its credit notes took part of it; null when it asks its total or nothing. */
export function partlyOpen(invoice: Invoice): number | null {
  const { payable, outstanding } = invoiceStanding(invoice);
  return payable && outstanding !== null && outstanding > 0 && outstanding < invoice.total ? outstanding : null;
}

export interface InvoiceActionsState {
  invoice: Invoice | null;
  /** Sent or paid: the core refuses every change to its content. */
  locked: boolean;
  /** There is something to save and nothing keeps it from being saved. */
  canSave: boolean;
  /** Why it cannot be saved as it stands; null when nothing keeps it. */
  saveBlocked: string | null;
  /** The core's refusal of sending or exporting this draft. */
  refusal: string | null;
  saving: boolean;
  marking: boolean;
  exporting: boolean;
  settings: FormattingSettings | undefined;
}

export interface InvoiceActionsSteps {
  exportPdf: () => void;
  markSent: () => void;
  markPaid: () => void;
  correctPaymentDate: () => void;
  startCreditNote: () => void;
  remove: () => void;
  save: () => void;
}

/** The bar's buttons, in their order. */
export function invoiceActions(state: InvoiceActionsState, steps: InvoiceActionsSteps): ActionBarAction[] {
  const { invoice, locked, canSave, saveBlocked, refusal, settings } = state;
  const stored = invoice !== null;
  const isDraft = stored && invoice.status === 'draft';
  const paid = invoice?.status === 'paid';
  const standing = invoice ? invoiceStanding(invoice) : null;
  const creditedInFull = standing?.creditedInFull ?? false;
  const left = invoice ? partlyOpen(invoice) : null;
  const remaining = left === null ? '' : ` (nog ${formatMoney(left, settings)} open)`;
  // Nothing left to credit, drafts counted: a new credit note would be refused at once.
  const nothingToCredit = locked && standing?.creditable === 0;
  const notSaved = 'Sla de factuur eerst op.';
  const sentReason = stored ? 'Deze factuur is al gemarkeerd als verzonden.' : notSaved;
  return [
    unlessRefused(pdfAction(stored, 'Sla de factuur eerst op om een PDF te maken.', state.exporting, steps.exportPdf), refusal),
    markSentAction(isDraft && refusal === null, canSave, refusal ?? sentReason, state.marking, steps.markSent),
    {
      id: 'paid',
      label: paid ? 'Betaald' : left === null ? 'Markeer betaald' : `Markeer betaald (${formatMoney(left, settings)})`,
      icon: <CircleCheck size={16} aria-hidden="true" />,
      variant: 'success',
      tooltip: `Markeren als betaald${remaining}`,
      disabled: !locked || paid || creditedInFull,
      disabledReason: paid
        ? 'Deze factuur is al gemarkeerd als betaald.'
        : creditedInFull
          ? 'Deze factuur is volledig gecrediteerd; er staat niets meer open.'
          : 'Alleen mogelijk bij een verzonden factuur.',
      onClick: steps.markPaid,
    },
    ...(paid
      ? [
          {
            id: 'paymentDate',
            label: PAYMENT_DATE_CORRECTION_TITLE,
            icon: <CalendarCheck size={16} aria-hidden="true" />,
            tooltip: 'De dag van de betaling corrigeren',
            compact: true,
            onClick: steps.correctPaymentDate,
          } satisfies ActionBarAction,
        ]
      : []),
    {
      id: 'credit',
      label: 'Creditnota maken',
      icon: <FileMinus size={16} aria-hidden="true" />,
      tooltip: 'Maak een creditnota voor (een deel van) deze factuur',
      compact: true,
      disabled: !locked || nothingToCredit,
      disabledReason: nothingToCredit ? NOTHING_TO_CREDIT : 'Alleen mogelijk bij een verzonden factuur.',
      onClick: steps.startCreditNote,
    },
    deleteAction(!stored || locked, stored ? 'Verzonden facturen kunnen niet worden verwijderd.' : notSaved, steps.remove, {
      compact: true,
    }),
    saveAction(
      canSave,
      locked ? 'Verzonden facturen kunnen niet meer worden bewerkt.' : (saveBlocked ?? 'Geen wijzigingen om op te slaan.'),
      state.saving,
      steps.save,
    ),
  ];
}
