// Where an invoice stands on every screen (the list and its counts, its
// editor, the relation page, the dashboard, the VAT return): whether it has
// been issued, the status it shows, whether it still asks to be paid and for
// how much, and how much may still be credited on it. The core decides all
// of it (`standing`, `outstanding`, `creditable` and `issued` in the records
// its lists return); the screens read it here and nowhere else. A record the
// core did not read as a list (the answer to a create, a record made in a
// test) carries none of them: its stored status word stands for itself.
import type { Invoice } from '../api/invoices';
import { INVOICE_STATUS_LABELS } from './constants';
import type { InvoiceStatus, StatusLabel } from './constants';

export interface InvoiceStanding {
  /** The badge: the effective status, or "Gecrediteerd" when credited in full. */
  label: StatusLabel;
  /** Sent or overdue and still asking for money: it can be marked paid. */
  payable: boolean;
  /** What is still to be paid when the core said so; null when it did not. */
  outstanding: number | null;
  /** Sent and nothing left to pay after its credit notes. */
  creditedInFull: boolean;
  /** What a new credit note may still credit (drafts counted), when the core said so; null when it did not. */
  creditable: number | null;
}

/** The word of the core's standing: the effective status, or "credited". */
export type InvoiceStandingWord = InvoiceStatus | 'cancelled' | 'credited';

const CREDITED: StatusLabel = { label: 'Gecrediteerd', tone: 'purple' };

/** The standing the core gave, else the status word the record holds. */
export function standingWord(invoice: Pick<Invoice, 'status' | 'standing'>): string {
  return invoice.standing ?? invoice.status;
}

/** Issued by the core's word, or (without it) sent, paid or overdue by its status or ever stamped so. */
export function invoiceIssued(
  invoice: Pick<Invoice, 'status' | 'issued'> & Partial<Pick<Invoice, 'sent_at' | 'paid_at'>>,
): boolean {
  if (invoice.issued != null) return invoice.issued;
  const s = invoice.status;
  return s === 'sent' || s === 'paid' || s === 'overdue' || invoice.sent_at != null || invoice.paid_at != null;
}

/** Sent or overdue by its standing: it still asks to be paid (one credited in full does not). */
export function invoiceOpen(invoice: Pick<Invoice, 'status' | 'standing'>): boolean {
  const s = standingWord(invoice);
  return s === 'sent' || s === 'overdue';
}

/** The badge of a standing word. */
export function standingLabel(word: string): StatusLabel {
  if (word === 'credited') return CREDITED;
  return INVOICE_STATUS_LABELS[word as InvoiceStatus] ?? { label: word, tone: 'neutral' };
}

export function invoiceStanding(invoice: Invoice): InvoiceStanding {
  const word = standingWord(invoice);
  const open = invoiceOpen(invoice);
  return {
    label: standingLabel(word),
    payable: open,
    outstanding: invoice.outstanding ?? null,
    creditedInFull: word === 'credited',
    creditable: invoice.creditable ?? null,
  };
}
