// Marking a document paid asks the day it was paid: today unless the user
// picks another, never before the document's own date and never after today.
// Correcting the day of a paid one asks the same way, from the stored day.
// The core refuses the same days with the same texts.
import { useCallback, useState } from 'react';
import type { ReactNode } from 'react';
import { localToday } from '../domain/documentDates';
import { DateField, dateProblem } from './DateField';
import { INPUT_CLASS } from './Field';
import { Modal } from './Modal';

export const PAYMENT_DATE_IN_FUTURE = 'De betaaldatum kan niet in de toekomst liggen.';

/** "De betaaldatum kan niet voor de factuurdatum liggen." */
export const paymentDateBefore = (documentDateName: string) =>
  `De betaaldatum kan niet voor de ${documentDateName} liggen.`;

export interface PaymentQuestion {
  title: string;
  message: string;
  /** The document's own date ("YYYY-MM-DD"): no payment before it. */
  documentDate: string;
  /** That date's name in a sentence: "factuurdatum", "uitgavedatum". */
  documentDateName: string;
  /** The day the field starts at: today unless given (the stored day, when correcting it). */
  initialDate?: string;
  /** The confirming button: "Markeer betaald" unless given. */
  confirmLabel?: string;
}

/** Why `date` cannot be the payment date, or null. "YYYY-MM-DD" texts order as their days. */
export function paymentDateProblem(date: string, question: PaymentQuestion, today = localToday()): string | null {
  const problem = dateProblem(date);
  if (problem) return problem;
  if (date > today) return PAYMENT_DATE_IN_FUTURE;
  if (dateProblem(question.documentDate) === null && date < question.documentDate) {
    return paymentDateBefore(question.documentDateName);
  }
  return null;
}

function PaymentDateDialog({ question, onDone }: { question: PaymentQuestion; onDone: (date: string | null) => void }) {
  const [date, setDate] = useState(() => question.initialDate ?? localToday());
  const problem = paymentDateProblem(date, question);
  // The date field names a missing or impossible day itself.
  const rangeProblem = dateProblem(date) === null ? problem : null;
  return (
    <Modal title={question.title} onClose={() => onDone(null)}>
      <p className="mb-4 text-sm text-text-secondary">{question.message}</p>
      <label htmlFor="payment-date" className="mb-1 block text-sm font-medium text-text-primary">
        Betaaldatum
      </label>
      <div className="w-44">
        <DateField id="payment-date" className={INPUT_CLASS} value={date} onChange={setDate} />
      </div>
      {rangeProblem && (
        <p className="mt-1 text-xs text-danger" role="alert" data-payment-date-problem>
          {rangeProblem}
        </p>
      )}
      <div className="mt-6 flex justify-end gap-2">
        <button type="button" className="btn-secondary" onClick={() => onDone(null)}>
          Annuleren
        </button>
        <button
          type="button"
          className="btn-primary"
          disabled={problem !== null}
          title={problem ?? undefined}
          onClick={() => onDone(date)}
        >
          {question.confirmLabel ?? 'Markeer betaald'}
        </button>
      </div>
    </Modal>
  );
}

/**
 * The payment-date question of a screen: `askPaymentDate` opens the dialog
 * and resolves with the chosen day, or null when the user cancels; the
 * screen renders `paymentDialog`.
 */
export function usePaymentDate(): { askPaymentDate: (q: PaymentQuestion) => Promise<string | null>; paymentDialog: ReactNode } {
  const [pending, setPending] = useState<{ question: PaymentQuestion; resolve: (d: string | null) => void } | null>(null);
  const askPaymentDate = useCallback(
    (question: PaymentQuestion) => new Promise<string | null>((resolve) => setPending({ question, resolve })),
    [],
  );
  const paymentDialog = pending ? (
    <PaymentDateDialog
      question={pending.question}
      onDone={(date) => {
        setPending(null);
        pending.resolve(date);
      }}
    />
  ) : null;
  return { askPaymentDate, paymentDialog };
}
