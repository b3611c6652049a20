// The payment steps of a sent invoice: marking it paid on a day asked for, and moving the
// payment date of a paid one. Calls update_invoice_status; the checks of the day are the
// dialog's (kit/PaymentDateDialog.tsx) and the core's, whose refusal is shown.
import type { FormattingSettings } from '../api/company';
import { updateInvoiceStatus } from '../api/invoices';
import type { Invoice } from '../api/invoices';
import { parseDateTime } from '../domain/dates';
import { localToday } from '../domain/documentDates';
import { formatDate, formatMoney } from '../domain/format';
import { confirmedStep } from '../kit/documents/steps';
import { invoiceStanding } from '../kit/invoiceStanding';
import { usePaymentDate } from '../kit/PaymentDateDialog';
import { refusalOr } from '../kit/refusal';
import { PAYMENT_DATE_CORRECTION_TITLE, partlyOpen } from './invoiceActions';

export interface PaymentStepsOptions {
  invoice: Invoice | null;
  locked: boolean;
  settings: FormattingSettings | undefined;
  onError: (text: string) => void;
  /** After the status changed: tells the frame and reads the invoice back. */
  afterPaid: (invoice: Invoice) => Promise<void>;
}

/** `markPaid` and `correctPaymentDate`, and the dialog they ask the day in (to be drawn by the editor). */
export function usePaymentSteps({ invoice, locked, settings, onError, afterPaid }: PaymentStepsOptions) {
  const { askPaymentDate, paymentDialog } = usePaymentDate();

  const markPaid = async () => {
    if (!invoice || !locked || invoice.status === 'paid' || invoiceStanding(invoice).creditedInFull) return;
    const left = partlyOpen(invoice);
    let paidOn: string | null = null;
    const paidNow = await confirmedStep({
      confirm: async () => {
        paidOn = await askPaymentDate({
          title: 'Factuur betaald markeren',
          message:
            'Weet je zeker dat je deze factuur als betaald wilt markeren?' +
            (left === null ? '' : ` Er staat nog ${formatMoney(left, settings)} open.`),
          documentDate: invoice.invoice_date,
          documentDateName: 'factuurdatum',
        });
        return paidOn !== null;
      },
      run: () => updateInvoiceStatus(invoice.id, 'paid', paidOn ?? undefined),
      what: 'mark invoice as paid',
      failed: refusalOr('Fout bij markeren als betaald.'),
      onError,
    });
    if (paidNow) await afterPaid(invoice);
  };

  /** A paid invoice's payment booked on the wrong day: the day asked again, under the same checks. */
  const correctPaymentDate = async () => {
    if (!invoice || invoice.status !== 'paid') return;
    const stored = parseDateTime(invoice.paid_at);
    const storedDay = stored ? localToday(stored) : undefined;
    let paidOn: string | null = null;
    const corrected = await confirmedStep({
      confirm: async () => {
        paidOn = await askPaymentDate({
          title: PAYMENT_DATE_CORRECTION_TITLE,
          message: storedDay
            ? `Nu staat ${formatDate(storedDay, settings)} als betaaldatum. Op welke dag is deze factuur betaald?`
            : 'Op welke dag is deze factuur betaald?',
          documentDate: invoice.invoice_date,
          documentDateName: 'factuurdatum',
          initialDate: storedDay,
          confirmLabel: 'Betaaldatum opslaan',
        });
        return paidOn !== null && paidOn !== storedDay;
      },
      run: () => updateInvoiceStatus(invoice.id, 'paid', paidOn ?? undefined),
      what: 'correct the payment date',
      failed: refusalOr('Fout bij wijzigen van de betaaldatum.'),
      onError,
    });
    if (corrected) await afterPaid(invoice);
  };

  return { markPaid, correctPaymentDate, paymentDialog };
}
