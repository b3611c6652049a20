import { describe, expect, it } from 'vitest';
import { parseIsoDate, parseLocalDate, parseTimestamp, toIsoDate } from './dates';

const utc = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0, ms = 0) =>
  Date.UTC(y, mo - 1, d, h, mi, s, ms);

describe('parseTimestamp', () => {
  it.each([
    // SQLite's CURRENT_TIMESTAMP / datetime('now'): UTC, a blank between date and time.
    ['2025-03-07 10:15:30', utc(2025, 3, 7, 10, 15, 30)],
    ['2025-03-07T10:15:30Z', utc(2025, 3, 7, 10, 15, 30)],
    ['2025-03-07T10:15:30.123Z', utc(2025, 3, 7, 10, 15, 30, 123)],
    ['2025-03-07T10:15:30.123456Z', utc(2025, 3, 7, 10, 15, 30, 123)],
    ['2025-03-07T10:15:30.123456789Z', utc(2025, 3, 7, 10, 15, 30, 123)],
    ['2025-03-07T10:15:30.999999999Z', utc(2025, 3, 7, 10, 15, 30, 999)],
    ['2025-03-07T10:15:30.5Z', utc(2025, 3, 7, 10, 15, 30, 500)],
    ['2025-03-07T10:15:30+02:00', utc(2025, 3, 7, 8, 15, 30)],
    ['2025-03-07T00:15:30.250-05:30', utc(2025, 3, 7, 5, 45, 30, 250)],
    ['2025-03-07t10:15:30z', utc(2025, 3, 7, 10, 15, 30)],
    ['2025-03-07T10:15:30', utc(2025, 3, 7, 10, 15, 30)],
    ['2024-02-29', utc(2024, 2, 29)],
    ['2024-12-31T23:59:60Z', utc(2024, 12, 31, 23, 59, 59)],
  ])('%s', (text, expected) => {
    expect(parseTimestamp(text)).toBe(expected);
  });

  it.each([
    '',
    null,
    undefined,
    'gisteren',
    '2025-02-29',
    '2025-13-01',
    '2025-03-07T24:00:00Z',
    '2025-03-07T10:60:00Z',
    '2025-03-07T10:15Z',
    '2025-03-07T10:15:30.Z',
    '2025-03-07T10:15:30.1234567890Z',
    '2025-03-07T10:15:30+25:00',
    '2025-3-7',
    ' 2025-03-07',
  ])('refuses %j', (text) => {
    expect(parseTimestamp(text)).toBeNull();
  });
});

describe('calendar dates', () => {
  it('reads a date as local midnight and writes it back unchanged', () => {
    const d = parseLocalDate('2025-03-07')!;
    expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()]).toEqual([2025, 2, 7, 0]);
    expect(toIsoDate(d)).toBe('2025-03-07');
  });

  it.each(['2025-02-30', '2025-00-10', '2025-03-07T00:00:00Z', ''])('refuses %j', (text) => {
    expect(parseIsoDate(text)).toBeNull();
    expect(parseLocalDate(text)).toBeNull();
  });
});
