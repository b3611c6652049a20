import { describe, expect, it } from 'vitest';
import { addOneMonth, daysBetween, dueDateFor, dutchLongDate, localToday, termOf } from './documentDates';

describe('payment terms', () => {
  it.each([
    ['1week', '2026-03-25', '2026-04-01'],
    ['2weeks', '2026-12-25', '2027-01-08'],
    ['1month', '2026-01-31', '2026-03-03'],
    ['1month', '2028-01-31', '2028-03-02'],
    ['1month', '2026-12-15', '2027-01-15'],
    ['custom', '2026-03-25', null],
  ] as const)('%s from %s falls due on %s', (term, from, due) => {
    expect(dueDateFor(term, from)).toBe(due);
  });

  it.each([
    ['2026-03-01', '2026-03-08', '1week'],
    ['2026-03-01', '2026-03-15', '2weeks'],
    ['2026-03-01', '2026-04-01', '1month'],
    // 30 days is no term of its own.
    ['2026-03-01', '2026-03-31', 'custom'],
  ] as const)('%s → %s is %s', (from, due, term) => {
    expect(termOf(from, due)).toBe(term);
  });

  it('counts whole days across the change to summer time', () => {
    expect(daysBetween('2026-03-25', '2026-04-01')).toBe(7);
    expect(addOneMonth('geen datum')).toBe('geen datum');
    expect(daysBetween('', '2026-04-01')).toBeNull();
  });
});

describe('local dates', () => {
  it('takes today from the local calendar, not the UTC one', () => {
    // 00:30 local time on 1 January: whatever the zone, the local date is 1 January.
    expect(localToday(new Date(2027, 0, 1, 0, 30))).toBe('2027-01-01');
    expect(localToday(new Date(2026, 11, 31, 23, 59))).toBe('2026-12-31');
  });

  it('writes a moment as its local date in Dutch', () => {
    const noonUtc = '2026-01-15T12:00:00+00:00';
    expect(dutchLongDate(noonUtc)).toBe('15 januari 2026');
    expect(dutchLongDate(null)).toBeNull();
  });
});
