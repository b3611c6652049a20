// How every quantity and price field reads what the user typed. A Dutch user
// groups thousands with a point, a space or a non-breaking space ("1.500,00",
// "1 500,00"), may paste a euro sign ("€ 85", "€85,00") and leaves blanks
// around; all of that is read. Text that cannot be read as one number, or a
// value the books do not take (a negative price, a quantity of 0), is never
// turned into another number: the field keeps the text and says why.
import type { FormattingSettings } from '../api/company';
import { formatNumber, getFormattingSettings, numberTextProblem } from './format';

/** A price in euros, or a number of units. */
export type NumberKind = 'price' | 'quantity';

export const NEGATIVE_PRICE = 'Een prijs kan niet negatief zijn.';
export const QUANTITY_NOT_POSITIVE = 'Het aantal moet groter dan 0 zijn.';

/** A price is whole cents: "12,345" is refused, never made 12,35 unasked. */
export function priceCentsProblem(example: string): string {
  return `Een prijs is in hele centen: typ hoogstens twee cijfers achter de komma, bijvoorbeeld ${example}.`;
}

export type TypedNumber =
  | { value: number }
  | {
      /** What the field says beside the kept text. */
      problem: string;
      /** The same for the whole form, after "Regel n: ". */
      summary: string;
    };

const DEFAULT_SYMBOL = '€';

function escapeForPattern(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** The text without a leading or trailing currency symbol (the company's, or "€"). */
function withoutSymbol(text: string, settings: FormattingSettings | null): string {
  const symbols = [settings?.currency_symbol.trim() ?? '', DEFAULT_SYMBOL].filter((s) => s !== '');
  for (const symbol of symbols) {
    if (text.startsWith(symbol)) return text.slice(symbol.length).trimStart();
    if (text.endsWith(symbol)) return text.slice(0, -symbol.length).trimEnd();
  }
  return text;
}

/**
 * The number in `text`, digits grouped by three with the company's thousands
 * separator or a blank of any kind, then the decimal separator and digits;
 * null when the text is anything else.
 */
function readDigits(text: string, thousands: string, decimal: string): { value: number; fraction: string } | null {
  const at = decimal === '' ? -1 : text.indexOf(decimal);
  const integer = at < 0 ? text : text.slice(0, at);
  const fraction = at < 0 ? '' : text.slice(at + decimal.length);
  if (!/^\d*$/.test(fraction)) return null;
  const separator = thousands.trim() === '' ? /\s/ : new RegExp(`${escapeForPattern(thousands)}|\\s`);
  const groups = integer.split(separator);
  if (groups.length === 1) {
    if (!/^\d*$/.test(integer) || (integer === '' && fraction === '')) return null;
  } else if (!/^\d{1,3}$/.test(groups[0]!) || groups.slice(1).some((g) => !/^\d{3}$/.test(g))) {
    return null;
  }
  const value = Number(`${groups.join('') || '0'}.${fraction || '0'}`);
  return Number.isFinite(value) ? { value, fraction } : null;
}

/** Why a quantity with a fourth decimal is kept as typed (the core stores three at most). */
export const QUANTITY_DECIMALS = 'Een aantal heeft ten hoogste drie cijfers achter de komma.';

/**
 * Reads a typed quantity or price in the company's number format (the
 * settings given, else those last set). An empty field is 0; a price below 0
 * and a quantity of 0 or less are refused with their Dutch texts.
 */
export function readTypedNumber(text: string, kind: NumberKind, settings?: FormattingSettings | null): TypedNumber {
  const s = settings ?? getFormattingSettings();
  const thousands = s ? s.thousands_separator : '.';
  const decimal = s ? s.decimal_separator : ',';
  const typed = String(text ?? '').trim();

  let rest = typed;
  let negative = false;
  const takeSign = () => {
    if (rest.startsWith('-') || rest.startsWith('+')) {
      negative = rest.startsWith('-');
      rest = rest.slice(1).trimStart();
      return true;
    }
    return false;
  };
  const signed = takeSign();
  if (kind === 'price') rest = withoutSymbol(rest, s);
  if (!signed) takeSign();

  const read = typed === '' ? { value: 0, fraction: '' } : readDigits(rest, thousands, decimal);
  if (read === null) {
    const hint =
      numberTextProblem(typed, s) ??
      (kind === 'price'
        ? `Typ een bedrag, bijvoorbeeld ${formatNumber(1500, 2, s)}.`
        : `Typ een aantal, bijvoorbeeld ${formatNumber(1.5, 1, s)}.`);
    return { problem: hint, summary: `"${typed}" is niet als getal te lezen. ${hint}` };
  }
  const digits = read.value;
  const value = negative && digits !== 0 ? -digits : digits;
  if (kind === 'price' && value < 0) return { problem: NEGATIVE_PRICE, summary: 'een prijs kan niet negatief zijn.' };
  if (kind === 'quantity' && value <= 0) {
    return { problem: QUANTITY_NOT_POSITIVE, summary: 'het aantal moet groter dan 0 zijn.' };
  }
  // A quantity has at most three decimals (what every screen and the PDF show of it).
  if (kind === 'quantity' && /[1-9]/.test(read.fraction.slice(3))) {
    return { problem: QUANTITY_DECIMALS, summary: `"${typed}" heeft meer dan drie cijfers achter de komma. ${QUANTITY_DECIMALS}` };
  }
  // Digits past the cents that are not all zero: the text keeps them and says so.
  if (kind === 'price' && /[1-9]/.test(read.fraction.slice(2))) {
    const example = formatNumber(Math.trunc(digits * 100) / 100, 2, s);
    const problem = priceCentsProblem(example);
    return { problem, summary: `"${typed}" heeft meer dan twee cijfers achter de komma. ${problem}` };
  }
  return { value };
}
