// Display rules for amounts, numbers and dates, in the company's formatting
// settings. The separators and the currency symbol are user text: they are
// only ever inserted or searched for as plain text, never used in a pattern.
import type { Company, FormattingSettings } from '../api/company';
import { parseTimestamp, toIsoDate } from './dates';

let formattingSettings: FormattingSettings | null = null;

/** Makes the company's settings the ones every screen formats with from now on. */
export function setFormattingSettings(company: Company | FormattingSettings | null): void {
  formattingSettings = company;
}

/** The settings last given to setFormattingSettings, or null before the company is loaded. */
export function getFormattingSettings(): FormattingSettings | null {
  return formattingSettings;
}

const DEFAULT_SYMBOL = '€';
const DEFAULT_THOUSANDS = '.';
const DEFAULT_DECIMAL = ',';

function current(settings: FormattingSettings | null | undefined): FormattingSettings | null {
  return settings ?? formattingSettings;
}

/** Puts `separator` between every group of three digits, counted from the right. */
function groupDigits(integerPart: string, separator: string): string {
  if (separator === '') return integerPart;
  const negative = integerPart.startsWith('-');
  const digits = negative ? integerPart.slice(1) : integerPart;
  if (!/^\d+$/.test(digits)) return integerPart;
  const groups: string[] = [];
  for (let end = digits.length; end > 0; end -= 3) {
    groups.unshift(digits.slice(Math.max(0, end - 3), end));
  }
  return (negative ? '-' : '') + groups.join(separator);
}

/** value.toFixed(decimals) split in its integer and fraction digits; "-0.00" loses its sign. */
function fixedParts(value: number, decimals: number): [string, string] {
  let text = value.toFixed(decimals);
  if (text.startsWith('-') && /^-[0.]+$/.test(text)) text = text.slice(1);
  const dot = text.indexOf('.');
  return dot < 0 ? [text, ''] : [text.slice(0, dot), text.slice(dot + 1)];
}

/**
 * Whole cents as euros and cents, worked out on the digits of the cents, so
 * every amount up to 2^53 − 1 cents prints exactly (cents / 100 in floating
 * point comes out a cent off near the top). A fraction of a cent rounds half
 * away from zero first; nothing left keeps no sign.
 */
function centsParts(cents: number): [string, string] {
  if (!Number.isFinite(cents)) return fixedParts(cents / 100, 2);
  const whole = Math.round(Math.abs(cents));
  const digits = String(whole).padStart(3, '0');
  const integer = digits.slice(0, -2);
  return [cents < 0 && whole !== 0 ? `-${integer}` : integer, digits.slice(-2)];
}

/** Cents as money: "€ 1.234,56" in the defaults, else the company's symbol and separators. */
export function formatMoney(cents: number, settings?: FormattingSettings | null): string {
  const s = current(settings);
  const [integer, fraction] = centsParts(cents);
  const symbol = s ? s.currency_symbol : DEFAULT_SYMBOL;
  const thousands = s ? s.thousands_separator : DEFAULT_THOUSANDS;
  const decimal = s ? s.decimal_separator : DEFAULT_DECIMAL;
  return `${symbol} ${groupDigits(integer, thousands)}${decimal}${fraction}`;
}

/** A percentage with `decimals` decimals and the company's decimal separator, ungrouped: "1059,0%". */
export function formatPercent(value: number, decimals = 1, settings?: FormattingSettings | null): string {
  const s = current(settings);
  const [integer, fraction] = fixedParts(value, decimals);
  const decimal = s ? s.decimal_separator : DEFAULT_DECIMAL;
  return `${decimals === 0 || fraction === '' ? integer : `${integer}${decimal}${fraction}`}%`;
}

/** A number with `decimals` decimals, grouped by three. */
export function formatNumber(
  value: number,
  decimals = 2,
  settings?: FormattingSettings | null,
): string {
  const s = current(settings);
  const [integer, fraction] = fixedParts(value, decimals);
  const thousands = s ? s.thousands_separator : DEFAULT_THOUSANDS;
  const decimal = s ? s.decimal_separator : DEFAULT_DECIMAL;
  const grouped = groupDigits(integer, thousands);
  return decimals === 0 || fraction === '' ? grouped : `${grouped}${decimal}${fraction}`;
}

/**
 * A line's quantity as every screen and the PDF show it: rounded to three
 * decimals (half up on the exact value), at least two shown, the third only
 * when it is not 0 — "1,00", "1,50", "1,125". The core prints it by the same
 * rule; both suites hold to tests/fixtures/quantity_display.json.
 */
export function formatQuantity(value: number, settings?: FormattingSettings | null): string {
  if (!Number.isFinite(value)) return formatNumber(value, 2, settings);
  const shown = formatNumber(value, 3, settings);
  return shown.endsWith('0') ? shown.slice(0, -1) : shown;
}

/**
 * Why a typed number cannot be read as it stands, or null when it can: a
 * thousands separator that is not followed by exactly three digits ("49.95"
 * with Dutch separators) is taken for a decimal mark typed the wrong way, and
 * the text is kept for the user to mend instead of being read a hundred times
 * too large.
 */
export function numberTextProblem(text: string, settings?: FormattingSettings | null): string | null {
  const s = current(settings);
  const thousands = s ? s.thousands_separator : DEFAULT_THOUSANDS;
  const decimal = s ? s.decimal_separator : DEFAULT_DECIMAL;
  if (thousands === '') return null;
  const t = String(text ?? '');
  for (let at = t.indexOf(thousands); at >= 0; at = t.indexOf(thousands, at + thousands.length)) {
    const after = t.slice(at + thousands.length, at + thousands.length + 4);
    if (!/^\d{3}(\D|$)/.test(after)) return decimalHint(decimal);
  }
  return null;
}

function decimalHint(decimal: string): string {
  if (decimal === ',') return 'Gebruik een komma voor decimalen, bijvoorbeeld 49,95.';
  if (decimal === '.') return 'Gebruik een punt voor decimalen, bijvoorbeeld 49.95.';
  return `Gebruik "${decimal}" voor decimalen.`;
}

/**
 * Reads a number the user typed: thousands separators are dropped, the first
 * decimal separator becomes a point, and the leading number is read (NaN when
 * the text does not begin with one, or when numberTextProblem finds a
 * separator out of place).
 */
export function parseNumber(text: string, settings?: FormattingSettings | null): number {
  const s = current(settings);
  const thousands = s ? s.thousands_separator : DEFAULT_THOUSANDS;
  const decimal = s ? s.decimal_separator : DEFAULT_DECIMAL;
  if (numberTextProblem(text, s) !== null) return Number.NaN;
  let t = String(text ?? '');
  if (thousands !== '') t = t.split(thousands).join('');
  if (decimal !== '') {
    const at = t.indexOf(decimal);
    if (at >= 0) t = t.slice(0, at) + '.' + t.slice(at + decimal.length);
  }
  return Number.parseFloat(t);
}

/** The months' Dutch abbreviations, January first, as the charts and period choices show them. */
export const MONTH_ABBREVIATIONS: readonly string[] = Object.freeze([
  'Jan', 'Feb', 'Mrt', 'Apr', 'Mei', 'Jun', 'Jul', 'Aug', 'Sep', 'Okt', 'Nov', 'Dec',
]);

/**
 * A stored date ("YYYY-MM-DD", optionally followed by a time) in the company's
 * date format. The parts are copied as they stand; nothing is converted.
 */
export function formatDate(
  text: string | null | undefined,
  settings?: FormattingSettings | null,
): string {
  if (!text) return '-';
  // The date ends at the "T" of RFC 3339 text or at the blank of SQLite's
  // "YYYY-MM-DD HH:MM:SS". A moment (stored in UTC) shows the day it was
  // where the user is: 23:45 UTC on 17 December is 18 December in Amsterdam.
  const end = text.search(/[T ]/);
  const moment = end < 0 ? null : parseTimestamp(text);
  const datePart = moment !== null ? toIsoDate(new Date(moment)) : end < 0 ? text : text.slice(0, end);
  const parts = datePart.split('-');
  if (parts.length !== 3) return text;
  const [year, month, day] = parts as [string, string, string];
  const s = current(settings);
  if (!s) return `${day}-${month}-${year}`;
  return s.date_format
    .replace('DD', () => day)
    .replace('MM', () => month)
    .replace('YYYY', () => year);
}

/** The same as formatDate, under the name some screens use. */
export function formatDisplayDate(
  text: string | null | undefined,
  settings?: FormattingSettings | null,
): string {
  return formatDate(text, settings);
}

/** Number text in the company's separators (Dutch by default), trailing zeros of the fraction dropped when asked. */
function localNumber(value: number, decimals: number, trimZeros: boolean, s: FormattingSettings | null): string {
  let [integer, fraction] = fixedParts(value, decimals);
  if (trimZeros) fraction = fraction.replace(/0+$/, '');
  const grouped = groupDigits(integer, s ? s.thousands_separator : DEFAULT_THOUSANDS);
  return fraction === '' ? grouped : `${grouped}${s ? s.decimal_separator : DEFAULT_DECIMAL}${fraction}`;
}

/**
 * Short money labels for chart axes, in the company's money format with its
 * space after the symbol: "€ 12,3k", "€ 5,50", "€ 999".
 */
export function formatCompactEuro(euros: number, settings?: FormattingSettings | null): string {
  const s = current(settings);
  const symbol = s ? s.currency_symbol : DEFAULT_SYMBOL;
  const abs = Math.abs(euros);
  if (abs >= 1000) {
    // Nearest tenth of a thousand; a half goes towards plus infinity.
    const tenths = Math.round(euros / 100);
    return `${symbol} ${localNumber(tenths / 10, 1, true, s)}k`;
  }
  if (abs > 0 && abs < 10) return `${symbol} ${localNumber(euros, 2, false, s)}`;
  return `${symbol} ${localNumber(Math.round(euros), 0, false, s)}`;
}

// Right-to-left scripts (Hebrew, Arabic, Syriac, Thaana, NKo and their
// neighbours, presentation forms, the right-to-left blocks beyond the first
// plane) and the explicit direction controls: the same rule as the core's
// PDF markup. Broad on purpose: too wide only adds an isolate.
const TURNS_DIRECTION =
  /[\u0590-\u08FF\u200F\u202A-\u202E\u2066-\u2069\uFB1D-\uFDFF\uFE70-\uFEFF\u{10800}-\u{10FFF}\u{1E800}-\u{1EFFF}]/u;

/**
 * A user value with right-to-left text or a direction control in it, set
 * apart as a bidi isolate (U+2068 FIRST STRONG ISOLATE … U+2069 POP
 * DIRECTIONAL ISOLATE): it takes its direction from its own first strong
 * character and can reorder only itself, so an unterminated right-to-left
 * override in a name cannot turn the text after it around. Any other text
 * comes back unchanged.
 */
export function isolateDirection(text: string): string {
  return TURNS_DIRECTION.test(text) ? `\u2068${text}\u2069` : text;
}

/** A person's name from its parts, leaving out the empty ones; each part its own bidi isolate where it needs one. */
export function joinName(
  first: string | null | undefined,
  middle: string | null | undefined,
  last: string | null | undefined,
): string {
  return [first, middle, last]
    .filter((part): part is string => !!part)
    .map(isolateDirection)
    .join(' ');
}
