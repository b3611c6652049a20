// The dates a quote starts with and the due dates offered when it becomes an
// invoice: the documents' own calendar (domain/documentDates), counted from
// today by the user's clock — just after midnight it is already the new day
// here, whatever the UTC date still is.
import { PAYMENT_TERMS, addDays, dueDateFor, localToday, termOf } from '../domain/documentDates';
import type { PaymentTerm } from '../domain/documentDates';

export type DuePreset = PaymentTerm;

export const DUE_PRESETS = PAYMENT_TERMS;

/** Today, "YYYY-MM-DD". */
export const todayDate = localToday;

/** Thirty days after today: the last day a new quote is valid. */
export function todayPlus30Days(now: Date = new Date()): string {
  return addDays(localToday(now), 30);
}

/** The due date of a preset counted from today; "custom" has none. */
export function presetDueDate(preset: DuePreset, now: Date = new Date()): string | null {
  return dueDateFor(preset, localToday(now));
}

/**
 * Where the conversion dialog starts: the due date a new invoice of today
 * would get from its term in days (the customer's, else the company's), with
 * the preset that gives it, or "custom" when none does.
 */
export function conversionDue(termDays: number, now: Date = new Date()): { preset: DuePreset; dueDate: string } {
  const today = localToday(now);
  const dueDate = addDays(today, termDays);
  return { preset: termOf(today, dueDate), dueDate };
}
