// The figures of the relation detail view, worked out from the relation's own
// invoices, credit notes and contact persons.
import type { BusinessContact } from '../api/contacts';
import type { CreditNote } from '../api/creditNotes';
import type { Invoice } from '../api/invoices';
import { parseTimestamp } from '../domain/dates';
import { invoiceOpen, invoiceStanding } from '../kit/invoiceStanding';

export interface YearFigures {
  thisYear: number;
  lastYear: number;
  /** Percentage change of this year against last year. */
  change: number;
}

interface Bounds {
  from: number;
  to: number;
}

const within = (date: string, b: Bounds) => {
  const at = parseTimestamp(date);
  return at !== null && at >= b.from && at <= b.to;
};

function invoicedIn(invoices: Invoice[], creditNotes: CreditNote[], b: Bounds): number {
  let sum = 0;
  for (const i of invoices) {
    if (i.status !== 'draft' && i.status !== 'cancelled' && within(i.invoice_date, b)) sum += i.total;
  }
  for (const c of creditNotes) {
    if (c.status === 'sent' && within(c.credit_note_date, b)) sum -= c.total;
  }
  return sum;
}

/** Invoiced this year (no upper bound) and last year, the year bounds in local time. */
export function yearFigures(invoices: Invoice[], creditNotes: CreditNote[], now: Date): YearFigures {
  const year = now.getFullYear();
  const thisYear = invoicedIn(invoices, creditNotes, {
    from: new Date(year, 0, 1).getTime(),
    to: Number.POSITIVE_INFINITY,
  });
  const lastYear = invoicedIn(invoices, creditNotes, {
    from: new Date(year - 1, 0, 1).getTime(),
    to: new Date(year - 1, 11, 31, 23, 59, 59).getTime(),
  });
  let change = 0;
  if (lastYear > 0) change = ((thisYear - lastYear) / lastYear) * 100;
  else if (thisYear > 0) change = 100;
  return { thisYear, lastYear, change };
}

export interface Outstanding {
  balance: number;
  openCount: number;
}

/**
 * The sent and overdue invoices and what they still ask together: each one's
 * outstanding amount as the core gives it (invoiceStanding), its total where
 * the core gave none.
 */
export function outstanding(invoices: Invoice[]): Outstanding {
  const open = invoices.filter(invoiceOpen);
  const balance = open.reduce((sum, i) => sum + (invoiceStanding(i).outstanding ?? i.total), 0);
  return { balance, openCount: open.length };
}

export function primaryContact(contacts: BusinessContact[]): BusinessContact | null {
  return contacts.find((c) => c.is_primary) ?? contacts[0] ?? null;
}

/** The newest `count` invoices by invoice date; equal dates keep their order. */
export function latestInvoices(invoices: Invoice[], count = 5): Invoice[] {
  return invoices
    .map((invoice) => ({ invoice, at: parseTimestamp(invoice.invoice_date) ?? 0 }))
    .sort((a, b) => b.at - a.at)
    .slice(0, count)
    .map((entry) => entry.invoice);
}

export function initials(contact: Pick<BusinessContact, 'first_name' | 'last_name'>): string {
  const text = `${contact.first_name?.charAt(0) ?? ''}${contact.last_name?.charAt(0) ?? ''}`.toUpperCase();
  return text === '' ? '?' : text;
}
