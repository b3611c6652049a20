import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import type { FormattingSettings } from '../api/company';
import {
  formatCompactEuro,
  formatDate,
  formatMoney,
  formatNumber,
  formatQuantity,
  isolateDirection,
  joinName,
  numberTextProblem,
  parseNumber,
  setFormattingSettings,
} from './format';

const settings = (over: Partial<FormattingSettings> = {}): FormattingSettings => ({
  currency_symbol: '€',
  thousands_separator: '.',
  decimal_separator: ',',
  date_format: 'DD-MM-YYYY',
  ...over,
});

const US = settings({ currency_symbol: '$', thousands_separator: ',', decimal_separator: '.' });
const NO_GROUPING = settings({ thousands_separator: '' });
const SWISS = settings({ currency_symbol: 'CHF', thousands_separator: "'", decimal_separator: '.' });
const SPACED = settings({ thousands_separator: ' ', decimal_separator: ',' });
// Separators that mean something in a regular expression must still be plain text.
const PATTERN_CHARS = settings({ currency_symbol: '$&', thousands_separator: '*', decimal_separator: '$' });

afterEach(() => setFormattingSettings(null));

describe('formatMoney', () => {
  it.each([
    [123456, undefined, '€ 1.234,56'],
    [-5, undefined, '€ -0,05'],
    [0, undefined, '€ 0,00'],
    [-123456, undefined, '€ -1.234,56'],
    [100000, undefined, '€ 1.000,00'],
    [99, undefined, '€ 0,99'],
    [123456789012, undefined, '€ 1.234.567.890,12'],
    [100000, NO_GROUPING, '€ 1000,00'],
    [123456, US, '$ 1,234.56'],
    [-123456789, US, '$ -1,234,567.89'],
    [123456789, SWISS, "CHF 1'234'567.89"],
    [123456789, SPACED, '€ 1 234 567,89'],
    [123456789, PATTERN_CHARS, '$& 1*234*567$89'],
    // The rounding halves: exact cents never drift, whatever the binary form of cents/100.
    [1005, undefined, '€ 10,05'],
    [1015, undefined, '€ 10,15'],
    [-1005, undefined, '€ -10,05'],
    [29, undefined, '€ 0,29'],
  ])('%s cents with %o gives %s', (cents, s, expected) => {
    expect(formatMoney(cents, s)).toBe(expected);
  });

  // The money cases of the table the core's tests read too (tests/fixtures/line_totals.json).
  const golden = JSON.parse(readFileSync(resolve(__dirname, '../../../tests/fixtures/line_totals.json'), 'utf8')) as {
    money: { case: string; cents: number; thousands_separator: string; decimal_separator: string; amount: string }[];
  };
  it.each(golden.money.map((m) => [m.case, m] as const))('the golden table: %s', (_, m) => {
    const s = settings({ thousands_separator: m.thousands_separator, decimal_separator: m.decimal_separator });
    expect(formatMoney(m.cents, s)).toBe(`€ ${m.amount}`);
  });

  it('rounds a fraction of a cent half away from zero, and nothing left keeps no sign', () => {
    expect([0.5, -0.5, -0.4, 1.5, -1.5].map((c) => formatMoney(c))).toEqual([
      '€ 0,01',
      '€ -0,01',
      '€ 0,00',
      '€ 0,02',
      '€ -0,02',
    ]);
  });

  it('uses the settings last set when none are given', () => {
    expect(formatMoney(100000)).toBe('€ 1.000,00');
    setFormattingSettings(NO_GROUPING);
    expect(formatMoney(100000)).toBe('€ 1000,00');
    expect(formatMoney(100000, US)).toBe('$ 1,000.00');
  });
});

describe('formatNumber', () => {
  it.each([
    [3, 0, undefined, '3'],
    [1234.5, 2, undefined, '1.234,50'],
    [1234567.891, 2, undefined, '1.234.567,89'],
    [-1234.5, 1, undefined, '-1.234,5'],
    [0.5, 0, undefined, '1'],
    [2.5, 0, undefined, '3'],
    [-2.5, 0, undefined, '-3'],
    [0.125, 2, undefined, '0,13'],
    // 1.005 is 1.00499999… in binary: fixed-point rounding gives 1,00.
    [1.005, 2, undefined, '1,00'],
    [-0.001, 2, undefined, '0,00'],
    [1234.5, 2, US, '1,234.50'],
    [1234.5, 2, NO_GROUPING, '1234,50'],
    [1234567, 0, SWISS, "1'234'567"],
    [1234.5, 3, PATTERN_CHARS, '1*234$500'],
  ])('%s with %s decimals and %o gives %s', (value, decimals, s, expected) => {
    expect(formatNumber(value, decimals, s)).toBe(expected);
  });

  it('defaults to two decimals and the settings last set', () => {
    expect(formatNumber(1234.5)).toBe('1.234,50');
    setFormattingSettings(US);
    expect(formatNumber(1234.5)).toBe('1,234.50');
  });
});

describe('parseNumber', () => {
  it.each([
    ['1.234,5', undefined, 1234.5],
    ['1.234', undefined, 1234],
    ['1.234,56', undefined, 1234.56],
    ['1.234.567', undefined, 1234567],
    ['1,5', undefined, 1.5],
    // A point that does not group three digits is no thousands separator: not read at all.
    ['49.95', undefined, NaN],
    ['10.03', undefined, NaN],
    ['1.5', undefined, NaN],
    ['1.2345', undefined, NaN],
    ['1.', undefined, NaN],
    ['1,234.5', undefined, NaN],
    ['12,75', undefined, 12.75],
    ['-3,5', undefined, -3.5],
    ['1,2,3', undefined, 1.2],
    ['12abc', undefined, 12],
    ['  7,5', undefined, 7.5],
    ['abc', undefined, NaN],
    ['', undefined, NaN],
    ['1,234.5', US, 1234.5],
    ['1.5', US, 1.5],
    ['49,95', US, NaN],
    ["1'234.5", SWISS, 1234.5],
    ['1 234,5', SPACED, 1234.5],
    // An empty thousands separator removes nothing.
    ['1234,5', NO_GROUPING, 1234.5],
    // "*" and "$" are plain text, not pattern characters.
    ['1*234$5', PATTERN_CHARS, 1234.5],
    // With "." as decimal separator a "." must not stand for any character.
    ['1,5', settings({ thousands_separator: '', decimal_separator: '.' }), 1],
    // An empty decimal separator turns nothing into a point.
    ['12', settings({ decimal_separator: '' }), 12],
  ])('%j with %o reads %s', (text, s, expected) => {
    expect(parseNumber(text, s)).toBe(expected);
  });

  it('follows the settings last set', () => {
    setFormattingSettings(US);
    expect(parseNumber('1,234.5')).toBe(1234.5);
  });

  it.each([
    ['49.95', undefined, 'Gebruik een komma voor decimalen, bijvoorbeeld 49,95.'],
    ['1.234,56', undefined, null],
    ['49,95', US, 'Gebruik een punt voor decimalen, bijvoorbeeld 49.95.'],
    ['12', NO_GROUPING, null],
  ])('%j with %o: hint %j', (text, s, hint) => {
    expect(numberTextProblem(text, s)).toBe(hint);
  });
});

describe('formatDate', () => {
  it.each([
    ['2025-03-07', undefined, '07-03-2025'],
    ['2025-03-07', settings({ date_format: 'YYYY/MM/DD' }), '2025/03/07'],
    ['2025-03-07T10:15:00Z', undefined, '07-03-2025'],
    ['2025-03-07T10:15:00.123456789+02:00', settings({ date_format: 'YYYY/MM/DD' }), '2025/03/07'],
    // SQLite's own timestamp form has a blank where RFC 3339 has "T".
    ['2025-03-07 10:15:00', undefined, '07-03-2025'],
    ['07-03', undefined, '07-03'],
    ['2025-3-7', undefined, '7-3-2025'],
    ['', undefined, '-'],
    [null, undefined, '-'],
    [undefined, undefined, '-'],
    ['2025-03-07', settings({ date_format: 'MM.DD.YYYY' }), '03.07.2025'],
    // Replacement values are copied as text: "$&" in a part is not a pattern.
    ['$&-$1-$$', settings({ date_format: 'DD/MM/YYYY' }), '$$/$1/$&'],
  ])('%j with %o gives %s', (text, s, expected) => {
    expect(formatDate(text, s)).toBe(expected);
  });

  it('shows a moment on the day it was where the user is, a date as it is', () => {
    const zone = process.env.TZ;
    process.env.TZ = 'Europe/Amsterdam';
    try {
      expect(formatDate('2026-12-17T23:45:00Z')).toBe('18-12-2026');
      expect(formatDate('2026-12-17 23:45:00')).toBe('18-12-2026');
      expect(formatDate('2026-12-31T23:30:00+00:00')).toBe('01-01-2027');
      expect(formatDate('2026-12-17')).toBe('17-12-2026');
    } finally {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
  });

  it('uses the date format last set', () => {
    setFormattingSettings(settings({ date_format: 'YYYY-MM-DD' }));
    expect(formatDate('2025-03-07')).toBe('2025-03-07');
  });
});

describe('formatCompactEuro', () => {
  it.each([
    [12345, '€ 12,3k'],
    [1000, '€ 1k'],
    [2500000, '€ 2.500k'],
    [-1500, '€ -1,5k'],
    [5.5, '€ 5,50'],
    [-0.25, '€ -0,25'],
    [0, '€ 0'],
    [999.4, '€ 999'],
    [12.6, '€ 13'],
    [999.5, '€ 1.000'],
    // Halves go towards plus infinity.
    [1250, '€ 1,3k'],
    [-1250, '€ -1,2k'],
    [-999.5, '€ -999'],
    [10.5, '€ 11'],
    [-10.5, '€ -10'],
    [9.999, '€ 10,00'],
    [10, '€ 10'],
  ])('%s euros gives %s', (euros, expected) => {
    expect(formatCompactEuro(euros)).toBe(expected);
  });

  it("uses the company's symbol and separators", () => {
    setFormattingSettings(US);
    expect(formatCompactEuro(12345)).toBe('$ 12.3k');
    expect(formatCompactEuro(2500000)).toBe('$ 2,500k');
  });
});

describe('joinName', () => {
  it.each([
    ['Jan', 'van der', 'Berg', 'Jan van der Berg'],
    ['Jan', '', 'Berg', 'Jan Berg'],
    ['Jan', null, 'Berg', 'Jan Berg'],
    ['', undefined, 'Berg', 'Berg'],
    ['', '', '', ''],
    // A part that turns the direction is an isolate of its own.
    ['Anna\u202E', 'van', 'Dijk', '\u2068Anna\u202E\u2069 van Dijk'],
  ])('%j %j %j gives %j', (first, middle, last, expected) => {
    expect(joinName(first, middle, last)).toBe(expected);
  });
});

describe('isolateDirection', () => {
  it.each([
    ['Jan de Vries', 'Jan de Vries'],
    ['café € 1.234,56', 'café € 1.234,56'],
    ['', ''],
    ['Klant \u202EB.V.', '\u2068Klant \u202EB.V.\u2069'],
    ['\u05E9\u05DC\u05D5\u05DD 12', '\u2068\u05E9\u05DC\u05D5\u05DD 12\u2069'],
    ['\u0633\u0644\u0627\u0645', '\u2068\u0633\u0644\u0627\u0645\u2069'],
    ['a\u200Fb', '\u2068a\u200Fb\u2069'],
    ['a\u2066b', '\u2068a\u2066b\u2069'],
    ['\u{10900}', '\u2068\u{10900}\u2069'],
  ])('%j gives %j', (text, expected) => {
    expect(isolateDirection(text)).toBe(expected);
  });
});

// The quantity rule the core prints by too (tests/fixtures/quantity_display.json).
describe('formatQuantity', () => {
  const golden = JSON.parse(
    readFileSync(resolve(__dirname, '../../../tests/fixtures/quantity_display.json'), 'utf8'),
  ) as {
    formats: Record<string, { thousands_separator: string; decimal_separator: string }>;
    cases: ({ quantity: number } & Record<string, string | number>)[];
  };
  it.each(
    Object.keys(golden.formats).flatMap((format) => golden.cases.map((c) => [format, c.quantity, String(c[format])] as const)),
  )('%s: %d shows as %s', (format, quantity, shown) => {
    const f = golden.formats[format]!;
    expect(formatQuantity(quantity, settings({ thousands_separator: f.thousands_separator, decimal_separator: f.decimal_separator }))).toBe(shown);
  });
});
