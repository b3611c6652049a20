// How much one credit note may credit, and what the editor says when it asks
// for more. The core judges the limit (an invoice's `creditable` in the
// records its lists return: its total less every credit note on it, drafts
// included) and refuses a save that goes over it; the editor only adds back
// the credit note's own stored amount, which must not count against itself.
// Pure: no command, no widget.
import type { Company } from '../api/company';
import type { Invoice } from '../api/invoices';
import { formatMoney } from '../domain/format';

/**
 * What the credit note whose stored total is `ownStored` (0 for a new one)
 * may credit on `invoice`; null when the record does not carry the core's word.
 */
export function creditRoom(invoice: Pick<Invoice, 'creditable'> | null, ownStored: number): number | null {
  if (invoice?.creditable == null) return null;
  return invoice.creditable + ownStored;
}

/** The save button's reason while the lines ask for more than may be credited. */
export const OVER_LIMIT_TITLE = 'Het bedrag is hoger dan wat er nog te crediteren valt op deze factuur.';

/** The editor's refusal of a total above the room left on invoice `number`. */
export const overLimitText = (total: number, room: number, number: string, settings?: Company) =>
  `Het totaal van deze creditnota (${formatMoney(total, settings)}) is hoger dan wat er nog te crediteren valt op factuur ${number} (${formatMoney(room, settings)}).`;
