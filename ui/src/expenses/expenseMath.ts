// What the expense screens know of payment methods and rates. The line
// amounts follow the one rule of every document line (domain/lineMath.ts).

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
