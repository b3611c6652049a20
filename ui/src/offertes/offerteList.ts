// What the quote list shows of the quotes it loaded: the rows that pass the
// search and the status filter, in the chosen order, and the counters.
import type { Offerte } from '../api/offertes';
import { parseTimestamp } from '../domain/dates';
import type { SortDirection } from '../kit/list/useSortedList';

export type StatusFilter =
  | 'all'
  | 'concept'
  | 'verstuurd'
  | 'geaccepteerd'
  | 'afgewezen'
  | 'verlopen'
  | 'archived';

export type SortColumn = 'offerte_number' | 'subject' | 'offerte_date' | 'valid_until' | 'total' | 'effective_status';
export type Direction = SortDirection;

/** The effective statuses a quote may be deleted in (the core keeps the same rule). */
export const DELETABLE_OFFERTE_STATUSES: readonly string[] = ['concept', 'afgewezen', 'verlopen'];

export const isDeletable = (offerte: Pick<Offerte, 'effective_status'>) =>
  DELETABLE_OFFERTE_STATUSES.includes(offerte.effective_status);

export const isArchived = (offerte: Pick<Offerte, 'archived_at'>) =>
  offerte.archived_at !== null && offerte.archived_at !== undefined && offerte.archived_at !== '';

function compareBy(column: SortColumn, a: Offerte, b: Offerte): number {
  if (column === 'offerte_date' || column === 'valid_until') {
    const x = parseTimestamp(a[column]);
    const y = parseTimestamp(b[column]);
    return x === null || y === null ? 0 : x - y;
  }
  if (column === 'total') return a.total - b.total;
  const x = String(a[column] ?? '').toLowerCase();
  const y = String(b[column] ?? '').toLowerCase();
  return x < y ? -1 : x > y ? 1 : 0;
}

/** The quotes that pass search and filter, sorted; equal rows keep the order they came in. */
export function visibleOffertes(
  offertes: readonly Offerte[],
  search: string,
  filter: StatusFilter,
  column: SortColumn,
  direction: Direction,
): Offerte[] {
  const needle = search.toLowerCase();
  const shown = offertes.filter((o) => {
    const matches =
      needle === '' ||
      o.offerte_number.toLowerCase().includes(needle) ||
      (o.subject ?? '').toLowerCase().includes(needle);
    if (!matches) return false;
    if (filter === 'archived') return isArchived(o);
    if (isArchived(o)) return false;
    return filter === 'all' || o.effective_status === filter;
  });
  const sign = direction === 'asc' ? 1 : -1;
  // Array.prototype.sort is stable.
  return shown.sort((a, b) => sign * compareBy(column, a, b));
}

export interface OfferteCounts {
  total: number;
  concept: number;
  verstuurd: number;
  geaccepteerd: number;
  verlopen: number;
}

/** The counters over every quote that is not archived, whatever the search or filter. */
export function offerteCounts(offertes: readonly Offerte[]): OfferteCounts {
  const counts: OfferteCounts = { total: 0, concept: 0, verstuurd: 0, geaccepteerd: 0, verlopen: 0 };
  for (const o of offertes) {
    if (isArchived(o)) continue;
    counts.total += 1;
    const status = o.effective_status;
    if (status === 'concept' || status === 'verstuurd' || status === 'geaccepteerd' || status === 'verlopen') {
      counts[status] += 1;
    }
  }
  return counts;
}
