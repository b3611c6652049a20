// Where an invoice stands on every screen (the list, its editor, the
// dashboard, the VAT return): whether it has been issued, the status it
// shows and whether it still asks to be paid. The core decides what is still
// to be paid (`outstanding` in its lists); the screens follow it here and
// nowhere else.
import type { Invoice } from '../api/invoices';
import { INVOICE_STATUS_LABELS } from '../kit/constants';
import type { InvoiceStatus, StatusLabel } from '../kit/constants';

export interface InvoiceStanding {
  /** The badge: the effective status, or "Gecrediteerd" when credited in full. */
  label: StatusLabel;
  /** Sent or overdue and still asking for money: it can be marked paid. */
  payable: boolean;
  /** What is still to be paid when the core said so; null when it did not. */
  outstanding: number | null;
  /** Sent, its total above 0, and nothing left to pay after its credit notes. */
  creditedInFull: boolean;
}

/**
 * Sent, paid or overdue by its status word: issued, so in the VAT return
 * (draft and cancelled are not).
 */
export function issuedStatus(status: string): boolean {
  return status === 'sent' || status === 'paid' || status === 'overdue';
}

/**
 * Issued by its status, or ever stamped sent or paid whatever its status word
 * says now: its content is final (the core refuses every change to it).
 */
export function invoiceIssued(invoice: Invoice): boolean {
  return issuedStatus(invoice.status) || invoice.sent_at != null || invoice.paid_at != null;
}

/** Sent or overdue by its status word: it still asks to be paid, unless credited in full. */
export function openStatus(status: string): boolean {
  return status === 'sent' || status === 'overdue';
}

const CREDITED: StatusLabel = { label: 'Gecrediteerd', tone: 'purple' };

export function invoiceStanding(invoice: Invoice): InvoiceStanding {
  const open = openStatus(invoice.status);
  const outstanding = invoice.outstanding ?? null;
  const creditedInFull = open && outstanding === 0 && invoice.total > 0;
  const label =
    INVOICE_STATUS_LABELS[invoice.status as InvoiceStatus] ?? { label: invoice.status, tone: 'neutral' };
  return {
    label: creditedInFull ? CREDITED : label,
    payable: open && !creditedInFull,
    outstanding,
    creditedInFull,
  };
}
