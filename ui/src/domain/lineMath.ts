// The arithmetic of document lines (invoices, credit notes, quotes, expenses),
// the same rule as the core's:
//
//   unit price   the price in euros × 100, rounded to whole cents
//   line total   quantity × unit price in cents, rounded
//   line VAT     line total × rate, then ÷ 100, rounded
//   document     subtotal = Σ line totals, VAT = Σ line VAT, total = both
//
// Every rounding is half away from zero (2.5 → 3, −2.5 → −3). An amount that
// is not a number or lies beyond what a double holds exactly
// (±9007199254740991 cents) is refused: the functions answer null and the
// screen shows AMOUNT_TOO_LARGE.
import type { FormattingSettings } from '../api/company';
import type { DocumentLine } from '../api/lines';
import { readTypedNumber } from './typedNumber';

export const AMOUNT_TOO_LARGE = 'Het bedrag is te groot.';

/** The largest amount of cents that is still exact. */
export const MAX_CENTS = Number.MAX_SAFE_INTEGER;

/** Nearest whole number, halves away from zero; never −0. */
export function roundHalfAwayFromZero(value: number): number {
  const rounded = value < 0 ? -Math.round(-value) : Math.round(value);
  return rounded === 0 ? 0 : rounded;
}

/** A rounded amount of cents, or null when it is no number or too large. */
function cents(value: number): number | null {
  if (!Number.isFinite(value)) return null;
  const rounded = roundHalfAwayFromZero(value);
  return Math.abs(rounded) > MAX_CENTS ? null : rounded;
}

/** A price typed in euros as whole cents. */
export function centsOfEuros(euros: number): number | null {
  return cents(euros * 100);
}

export interface LineAmounts {
  total: number;
  vat: number;
}

/** The VAT of a line total in cents: total × rate / 100 (the product first), halves away from zero. */
export function lineVatCents(totalCents: number, vatRate: number): number | null {
  return cents((totalCents * vatRate) / 100);
}

/** A line's total and VAT in cents, from its unit price in cents. */
export function lineAmounts(quantity: number, unitPriceCents: number, vatRate: number): LineAmounts | null {
  if (!Number.isFinite(unitPriceCents) || Math.abs(unitPriceCents) > MAX_CENTS) return null;
  const total = cents(quantity * unitPriceCents);
  if (total === null) return null;
  const vat = lineVatCents(total, vatRate);
  return vat === null ? null : { total, vat };
}

export interface DocumentTotals {
  subtotal: number;
  vatTotal: number;
  total: number;
}

/** The line shape the sums read: the unit price in cents. */
export type PricedLine = Pick<DocumentLine, 'quantity' | 'unit_price' | 'vat_rate'>;

/** Subtotal, VAT total and total of lines; VAT is rounded per line, never on the sum. */
export function documentTotals(lines: readonly PricedLine[]): DocumentTotals | null {
  let subtotal = 0;
  let vatTotal = 0;
  for (const line of lines) {
    const amounts = lineAmounts(line.quantity, line.unit_price, line.vat_rate);
    if (amounts === null) return null;
    subtotal += amounts.total;
    vatTotal += amounts.vat;
    // Checked at every step: a sum once beyond the limit is no longer exact.
    if (Math.abs(subtotal) > MAX_CENTS || Math.abs(vatTotal) > MAX_CENTS) return null;
  }
  const total = subtotal + vatTotal;
  return Math.abs(total) > MAX_CENTS ? null : { subtotal, vatTotal, total };
}

// ---- lines as the editors hold them ----

/** One line in an editor: the unit price in euros as typed, not cents. */
export interface EditorLine {
  id?: string;
  description: string;
  quantity: number;
  /** In euros, as typed; a stored line's `unit_price` is in cents. */
  unit_price_euros: number;
  vat_rate: number;
  /**
   * A quantity or price text that could not be read as typed ("49.95" with
   * Dutch separators) or holds a value the books do not take ("-10,00", a
   * quantity of "0"), kept in its field until the user mends it; the number
   * beside it is then not what the user meant, so the line cannot be saved.
   */
  typed?: Partial<Record<'quantity' | 'unit_price_euros', string>>;
}

/** Editor lines copied one by one, so a snapshot does not follow later edits. */
export const copyEditorLines = (lines: readonly EditorLine[]): EditorLine[] => lines.map((l) => ({ ...l }));

/** Whether two lists of editor lines hold the same lines in the same order. */
export const sameEditorLines = (a: readonly EditorLine[], b: readonly EditorLine[]) => JSON.stringify(a) === JSON.stringify(b);

/** A new, empty line; a company under the small-business scheme (KOR) starts it at 0 %. */
export const newEditorLine = (vatRate = 21): EditorLine => ({ description: '', quantity: 1, unit_price_euros: 0, vat_rate: vatRate });

/** The VAT rate a new line of this company starts at. */
export const newLineRate = (kor: boolean | null | undefined) => (kor ? 0 : 21);

/** The mark of a line that charges VAT while the company is under the KOR: the core refuses to store it. */
export const korRateWarning = (rate: number) =>
  `Je valt onder de KOR-regeling en rekent geen btw: kies 0%. Met ${rate}% kan deze regel niet worden opgeslagen.`;

/** A stored line as an editor holds it: the unit price back in euros. */
export function editorLineOf(line: DocumentLine): EditorLine {
  const out: EditorLine = {
    description: line.description,
    quantity: line.quantity,
    unit_price_euros: line.unit_price / 100,
    vat_rate: line.vat_rate,
  };
  return line.id ? { id: line.id, ...out } : out;
}

/** An editor line priced in cents, as it is stored and summed. */
export function pricedLineOf(line: EditorLine): PricedLine | null {
  const unitPrice = centsOfEuros(line.unit_price_euros);
  return unitPrice === null ? null : { quantity: line.quantity, unit_price: unitPrice, vat_rate: line.vat_rate };
}

export function editorLineAmounts(line: EditorLine): LineAmounts | null {
  const priced = pricedLineOf(line);
  return priced === null ? null : lineAmounts(priced.quantity, priced.unit_price, priced.vat_rate);
}

export function editorTotals(lines: readonly EditorLine[]): DocumentTotals | null {
  const priced: PricedLine[] = [];
  for (const line of lines) {
    const p = pricedLineOf(line);
    if (p === null) return null;
    priced.push(p);
  }
  return documentTotals(priced);
}

/** The fields every stored line takes from its editor line; null when an amount is refused. */
export function lineToStore(line: EditorLine): Omit<DocumentLine, 'id' | 'created_at'> | null {
  const priced = pricedLineOf(line);
  const amounts = priced && lineAmounts(priced.quantity, priced.unit_price, priced.vat_rate);
  if (!priced || !amounts) return null;
  return { description: line.description, ...priced, total: amounts.total };
}

/** A line that carries an amount (counted in the totals) but has no description. */
export function lacksDescription(line: EditorLine): boolean {
  return line.description.trim() === '' && line.quantity > 0 && line.unit_price_euros > 0;
}

/** Whether a quantity or price of the line is still a text that could not be read. */
export function hasUnreadNumber(line: EditorLine): boolean {
  return !!line.typed && Object.values(line.typed).some((t) => t !== undefined);
}

/**
 * What keeps these lines from being stored as they are shown, or null: a line
 * the save would otherwise drop although it counts in the totals, or a number
 * that was not read; with `noLine`, also that no line is worth saving (the
 * text given is the answer then). Saving is refused until it is mended or the
 * line removed.
 */
export function linesProblem(
  lines: readonly EditorLine[],
  settings?: FormattingSettings | null,
  noLine?: string,
): string | null {
  for (const [index, line] of lines.entries()) {
    for (const field of ['quantity', 'unit_price_euros'] as const) {
      const kept = line.typed?.[field];
      if (kept === undefined) continue;
      const read = readTypedNumber(kept, field === 'quantity' ? 'quantity' : 'price', settings);
      // A kept text is never saved as the number beside it, even if it reads now.
      return `Regel ${index + 1}: ${'value' in read ? `"${kept}" is niet als getal te lezen.` : read.summary}`;
    }
    if (lacksDescription(line)) return `Regel ${index + 1} heeft geen omschrijving: vul die in of verwijder de regel.`;
  }
  return noLine !== undefined && !lines.some(isSavableLine) ? noLine : null;
}

/** A line worth saving: a description, a quantity and a unit price. */
export function isSavableLine(line: EditorLine): boolean {
  return line.description.trim() !== '' && line.quantity > 0 && line.unit_price_euros > 0;
}
