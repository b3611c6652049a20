// A zone east of UTC, so that the first hour after local midnight is still
// the previous day in UTC. Set before any date is made in this file.
process.env.TZ = 'Europe/Amsterdam';

import { describe, expect, it } from 'vitest';
import { presetDueDate, todayDate, todayPlus30Days } from './offerteDates';

describe('quote dates', () => {
  it('take the local calendar day, not the UTC one, just after local midnight', () => {
    // 00:30 on 10 March in Amsterdam is 23:30 on 9 March in UTC.
    const now = new Date(Date.UTC(2026, 2, 9, 23, 30));
    expect(now.getDate()).toBe(10);
    expect(todayDate(now)).toBe('2026-03-10');
    expect(todayPlus30Days(now)).toBe('2026-04-09');
    expect(presetDueDate('1week', now)).toBe('2026-03-17');
  });

  it.each([
    ['1week', new Date(2026, 11, 28, 15), '2027-01-04'],
    ['2weeks', new Date(2026, 1, 20, 9), '2026-03-06'],
    ['1month', new Date(2026, 0, 15, 9), '2026-02-15'],
    ['1month', new Date(2026, 0, 31, 9), '2026-03-03'],
    ['1month', new Date(2028, 0, 31, 9), '2028-03-02'],
    ['1month', new Date(2026, 11, 31, 9), '2027-01-31'],
    // Across the change to summer time the day count stays whole.
    ['2weeks', new Date(2026, 2, 25, 0, 10), '2026-04-08'],
  ] as const)('%s from %s is %s', (preset, now, expected) => {
    expect(presetDueDate(preset, now)).toBe(expected);
  });

  it('offers no date for a custom choice', () => {
    expect(presetDueDate('custom', new Date(2026, 0, 1))).toBeNull();
  });

  it('runs thirty days on across a month and a year end', () => {
    expect(todayPlus30Days(new Date(2026, 11, 15, 23, 59))).toBe('2027-01-14');
    expect(todayPlus30Days(new Date(2028, 1, 1, 0, 1))).toBe('2028-03-02');
  });
});
