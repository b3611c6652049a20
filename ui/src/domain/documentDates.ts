// Calendar arithmetic of the documents on "YYYY-MM-DD" texts: today by the
// user's own clock, the payment terms and the due date each gives. Every step
// counts in whole days of the calendar, so no time zone or change to summer
// time can move a date.
import type { Business } from '../api/businesses';
import type { Company } from '../api/company';
import { parseIsoDate, parseTimestamp, toIsoDate } from './dates';

export type PaymentTerm = '1week' | '2weeks' | '1month' | 'custom';

export const PAYMENT_TERMS: { value: PaymentTerm; label: string }[] = [
  { value: '1week', label: '1 week' },
  { value: '2weeks', label: '2 weken' },
  { value: '1month', label: '1 maand' },
  { value: 'custom', label: 'Aangepast' },
];

const DAY_MS = 86_400_000;

/** Today's date where the user is (not the UTC date), as "YYYY-MM-DD". */
export function localToday(now: Date = new Date()): string {
  return toIsoDate(now);
}

function utcIso(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}

/** The date `days` days after a date; an unreadable date stays as it is. */
export function addDays(date: string, days: number): string {
  const d = parseIsoDate(date);
  return d ? utcIso(Date.UTC(d.year, d.month - 1, d.day + days)) : date;
}

/** The same day number in the next month; a day that month lacks runs over (31 January → 3 March). */
export function addOneMonth(date: string): string {
  const d = parseIsoDate(date);
  return d ? utcIso(Date.UTC(d.year, d.month, d.day)) : date;
}

/** The due date a term gives from an invoice date; "custom" keeps none. */
export function dueDateFor(term: PaymentTerm, invoiceDate: string): string | null {
  switch (term) {
    case '1week':
      return addDays(invoiceDate, 7);
    case '2weeks':
      return addDays(invoiceDate, 14);
    case '1month':
      return addOneMonth(invoiceDate);
    case 'custom':
      return null;
  }
}

/** The term that gives this due date from this invoice date, else "custom". */
export function termOf(invoiceDate: string, dueDate: string): PaymentTerm {
  for (const term of ['1week', '2weeks', '1month'] as const) {
    if (dueDateFor(term, invoiceDate) === dueDate) return term;
  }
  return 'custom';
}

/** The days a new invoice runs: the customer's own term, else the company's default (30 before it is read). */
export function termDaysOf(customer: Business | undefined, company: Company | null): number {
  const own = customer?.payment_term;
  if (own !== null && own !== undefined && Number.isInteger(own) && own >= 0) return own;
  const standard = company?.default_payment_term;
  return standard !== undefined && Number.isInteger(standard) && standard >= 0 ? standard : 30;
}

/** Whole days from one date to another, or null when either is unreadable. */
export function daysBetween(from: string, to: string): number | null {
  const a = parseIsoDate(from);
  const b = parseIsoDate(to);
  if (!a || !b) return null;
  return Math.round((Date.UTC(b.year, b.month - 1, b.day) - Date.UTC(a.year, a.month - 1, a.day)) / DAY_MS);
}

const MONTHS = [
  'januari', 'februari', 'maart', 'april', 'mei', 'juni',
  'juli', 'augustus', 'september', 'oktober', 'november', 'december',
];

/** A moment as the local calendar date written out in Dutch: "15 januari 2026"; null when unreadable. */
export function dutchLongDate(moment: string | null | undefined): string | null {
  const ms = parseTimestamp(moment);
  if (ms === null) return null;
  const d = new Date(ms);
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
}
