// Amounts of an expense as the editor computes them, in whole cents. The
// native side stores what it is sent and recomputes nothing.

/** Payment-method word → label, in the order the editor offers them. */
export const PAYMENT_METHOD_LABELS: Readonly<Record<string, string>> = Object.freeze({
  bank_transfer: 'Bankoverschrijving',
  card: 'Pinpas/Creditcard',
  cash: 'Contant',
  other: 'Overig',
});

export function paymentMethodLabel(method: string): string {
  return Object.prototype.hasOwnProperty.call(PAYMENT_METHOD_LABELS, method)
    ? (PAYMENT_METHOD_LABELS[method] as string)
    : method;
}

/** One line as the editor holds it: the unit price in euros, not cents. */
export interface EditorLine {
  id?: string;
  description: string;
  quantity: number;
  unit_price: number;
  vat_rate: number;
}

export interface ExpenseTotals {
  subtotal: number;
  vatTotal: number;
  total: number;
}

/** Nearest whole number, halves up; NaN and infinities give 0 so no cent count is ever NaN. */
export function roundHalfUp(value: number): number {
  if (!Number.isFinite(value)) return 0;
  return Math.round(value);
}

/** Net cents of a line: quantity × unit price × 100, rounded once. */
export function lineNetCents(line: Pick<EditorLine, 'quantity' | 'unit_price'>): number {
  return roundHalfUp(line.quantity * line.unit_price * 100);
}

/** VAT cents of a line, rounded per line. */
export function lineVatCents(line: Pick<EditorLine, 'quantity' | 'unit_price' | 'vat_rate'>): number {
  return roundHalfUp((lineNetCents(line) * line.vat_rate) / 100);
}

export function computeExpenseTotals(lines: readonly EditorLine[]): ExpenseTotals {
  let subtotal = 0;
  let vatTotal = 0;
  for (const line of lines) {
    subtotal += lineNetCents(line);
    vatTotal += lineVatCents(line);
  }
  return { subtotal, vatTotal, total: subtotal + vatTotal };
}

/**
 * The rate (0, 9 or 21) nearest to the VAT share of an expense stored without
 * lines; the share is 0 unless both amounts are above 0, a tie goes to the lower rate.
 */
export function nearestVatRate(amount: number, vatAmount: number): number {
  const share = amount > 0 && vatAmount > 0 ? (vatAmount / amount) * 100 : 0;
  let best = 0;
  for (const rate of [9, 21]) {
    if (Math.abs(share - rate) < Math.abs(share - best)) best = rate;
  }
  return best;
}

/** A line worth saving: a description, a quantity and a unit price. */
export function isSavableLine(line: EditorLine): boolean {
  return line.description.trim() !== '' && line.quantity > 0 && line.unit_price > 0;
}
