// Search, filter and sort of the relations list.
import type { Business } from '../api/businesses';
import { parseTimestamp } from '../domain/dates';
import type { SortDirection } from '../kit/list/useSortedList';

export type TypeFilter = 'all' | 'customers' | 'suppliers';
export type SortColumn = 'name' | 'kvk_number' | 'created_at' | 'is_active' | 'payment_term' | 'is_customer' | 'is_supplier';

export function matchesSearch(business: Business, search: string): boolean {
  if (search === '') return true;
  const needle = search.toLowerCase();
  if (business.name.toLowerCase().includes(needle)) return true;
  return !!business.kvk_number && business.kvk_number.toLowerCase().includes(needle);
}

export function matchesFilter(business: Business, filter: TypeFilter): boolean {
  if (filter === 'customers') return business.is_customer;
  if (filter === 'suppliers') return business.is_supplier;
  return true;
}

function sortKey(business: Business, column: SortColumn): number | string {
  switch (column) {
    case 'created_at':
      // A text that is no moment sorts as the epoch rather than breaking the order.
      return parseTimestamp(business.created_at) ?? 0;
    case 'payment_term':
      return business.payment_term ?? 0;
    case 'is_active':
    case 'is_customer':
    case 'is_supplier':
      return business[column] ? 1 : 0;
    default:
      return String(business[column] ?? '').toLowerCase();
  }
}

/** A sorted copy; equal relations keep the order they came in. */
export function sortBusinesses(list: Business[], column: SortColumn, direction: SortDirection): Business[] {
  const sign = direction === 'asc' ? 1 : -1;
  return list
    .map((business) => ({ business, key: sortKey(business, column) }))
    .sort((a, b) => (a.key < b.key ? -sign : a.key > b.key ? sign : 0))
    .map((entry) => entry.business);
}

/** Relations created on or after local midnight of the first day of `now`'s month. */
export function newThisMonth(list: Business[], now: Date): number {
  const start = new Date(now.getFullYear(), now.getMonth(), 1).getTime();
  return list.filter((b) => {
    const at = parseTimestamp(b.created_at);
    return at !== null && at >= start;
  }).length;
}
