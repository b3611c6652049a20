// The dates a quote starts with and the due dates offered when it becomes an
// invoice. All of them are calendar days of the user's own clock: just after
// midnight it is already the new day here, whatever the UTC date still is.
import { toIsoDate } from '../kit/dates';

export type DuePreset = '1week' | '2weeks' | '1month' | 'custom';

export const DUE_PRESETS: { value: DuePreset; label: string }[] = [
  { value: '1week', label: '1 week' },
  { value: '2weeks', label: '2 weken' },
  { value: '1month', label: '1 maand' },
  { value: 'custom', label: 'Aangepast' },
];

const localDay = (now: Date) => new Date(now.getFullYear(), now.getMonth(), now.getDate());

/** Today, "YYYY-MM-DD". */
export function todayDate(now: Date = new Date()): string {
  return toIsoDate(now);
}

/** Thirty days after today: the last day a new quote is valid. */
export function todayPlus30Days(now: Date = new Date()): string {
  const day = localDay(now);
  day.setDate(day.getDate() + 30);
  return toIsoDate(day);
}

/**
 * The due date of a preset: a week, two weeks or one calendar month from
 * today. A day the next month lacks runs over into the month after it
 * (31 January gives 3 March, or 2 March in a leap year). "custom" has none.
 */
export function presetDueDate(preset: DuePreset, now: Date = new Date()): string | null {
  const day = localDay(now);
  if (preset === '1week') day.setDate(day.getDate() + 7);
  else if (preset === '2weeks') day.setDate(day.getDate() + 14);
  else if (preset === '1month') day.setMonth(day.getMonth() + 1);
  else return null;
  return toIsoDate(day);
}
