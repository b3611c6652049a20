// The arithmetic of the invoice list: what counts as credited, which rows a
// search and a status filter keep, and their order. Kept apart from the page
// so a list of ten thousand invoices is worked through once per change.
import type { CreditNote } from '../api/creditNotes';
import type { Invoice } from '../api/invoices';
import { standingWord } from '../kit/invoiceStanding';
import type { SortDirection } from '../kit/list/useSortedList';

export type SortKey = 'invoice_number' | 'customer' | 'invoice_date' | 'due_date' | 'total' | 'status';
export type StatusFilter = 'all' | 'draft' | 'sent' | 'paid' | 'overdue';

const STATUS_RANK: Record<string, number> = { draft: 1, sent: 2, overdue: 3, paid: 4, credited: 5, cancelled: 6 };

/** Per invoice id, the sum of the totals of its sent credit notes; drafts never count. */
export function creditedAmounts(creditNotes: readonly CreditNote[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const c of creditNotes) {
    if (c.status !== 'sent') continue;
    out.set(c.original_invoice_id, (out.get(c.original_invoice_id) ?? 0) + c.total);
  }
  return out;
}

/**
 * Counts by the core's standing over every invoice; an overdue invoice counts
 * only as overdue, one credited in full only in all.
 */
export function statusCounts(invoices: readonly Invoice[]) {
  const counts = { all: invoices.length, draft: 0, sent: 0, paid: 0, overdue: 0 };
  for (const i of invoices) {
    const word = standingWord(i);
    if (word === 'draft' || word === 'sent' || word === 'paid' || word === 'overdue') counts[word] += 1;
  }
  return counts;
}

/** A "YYYY-MM-DD" text as a number that orders like the date; an unreadable one as 0. */
function dateKey(text: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text ?? '');
  return m ? Number(m[1]) * 10_000 + Number(m[2]) * 100 + Number(m[3]) : 0;
}

/** A relation's name by its id; undefined for an unknown id. */
export type RelationName = (businessId: string) => string | undefined;

const NO_NAMES: RelationName = () => undefined;

/** The customer's name as a search and the order compare it: lower case, '' when unknown. */
function customerKey(invoice: Invoice, relationName: RelationName): string {
  return (relationName(invoice.business_id) ?? '').toLowerCase();
}

/** Each invoice's value of `key`, worked out once for the whole list. */
function sortKeys(invoices: readonly Invoice[], key: SortKey, relationName: RelationName): number[] | string[] {
  switch (key) {
    case 'customer':
      return invoices.map((i) => customerKey(i, relationName));
    case 'invoice_date':
    case 'due_date':
      return invoices.map((i) => dateKey(i[key]));
    case 'total':
      return invoices.map((i) => i.total ?? 0);
    case 'status':
      return invoices.map((i) => STATUS_RANK[standingWord(i)] ?? 999);
    case 'invoice_number':
      return invoices.map((i) => i.invoice_number.toLowerCase());
  }
}

/** The whole list in one order, with what a search compares beside each invoice. */
export interface SortedInvoices {
  invoices: readonly Invoice[];
  /** The invoice numbers in lower case, in the same order. */
  numbers: readonly string[];
  /** The customers' names in lower case, in the same order. */
  customers: readonly string[];
}

/**
 * Every invoice in the chosen order; equal keys keep the order the list came
 * in (newest invoice date first). A search only filters this order, so it is
 * made once per list and order, not at every key the user types.
 */
export function sortInvoices(
  invoices: readonly Invoice[],
  key: SortKey,
  direction: SortDirection,
  relationName: RelationName = NO_NAMES,
): SortedInvoices {
  const keys = sortKeys(invoices, key, relationName);
  const sign = direction === 'asc' ? 1 : -1;
  const order = invoices.map((_, index) => index);
  order.sort((a, b) => {
    const x = keys[a] as number | string;
    const y = keys[b] as number | string;
    return sign * (x < y ? -1 : x > y ? 1 : 0) || a - b;
  });
  const sorted = order.map((i) => invoices[i] as Invoice);
  return {
    invoices: sorted,
    numbers: sorted.map((i) => i.invoice_number.toLowerCase()),
    customers: sorted.map((i) => customerKey(i, relationName)),
  };
}

/**
 * The invoices of a sorted list that a search and a status filter keep, in
 * its order. The search finds the invoice number or the customer's name.
 */
export function searchInvoices(sorted: SortedInvoices, search: string, status: StatusFilter): Invoice[] {
  const needle = search.trim().toLowerCase();
  const kept: Invoice[] = [];
  sorted.invoices.forEach((invoice, index) => {
    if (
      needle !== '' &&
      !(sorted.numbers[index] as string).includes(needle) &&
      !(sorted.customers[index] as string).includes(needle)
    ) {
      return;
    }
    if (status !== 'all' && standingWord(invoice) !== status) return;
    kept.push(invoice);
  });
  return kept;
}

/**
 * The invoices a search and a status filter keep, in the chosen order. Equal
 * keys keep the order the list came in (newest invoice date first).
 */
export function visibleInvoices(
  invoices: readonly Invoice[],
  search: string,
  status: StatusFilter,
  key: SortKey,
  direction: SortDirection,
  relationName: RelationName = NO_NAMES,
): Invoice[] {
  return searchInvoices(sortInvoices(invoices, key, direction, relationName), search, status);
}

/** The credit notes a search keeps, newest date first. */
export function visibleCreditNotes(
  creditNotes: readonly CreditNote[],
  search: string,
  relationName: (id: string) => string | undefined,
  invoiceNumber: (id: string) => string | undefined,
): CreditNote[] {
  const needle = search.trim().toLowerCase();
  const kept = creditNotes.filter(
    (c) =>
      needle === '' ||
      c.credit_note_number.toLowerCase().includes(needle) ||
      (relationName(c.business_id) ?? '').toLowerCase().includes(needle) ||
      (invoiceNumber(c.original_invoice_id) ?? '').toLowerCase().includes(needle),
  );
  return kept
    .map((c, index) => ({ c, index }))
    .sort((a, b) =>
      a.c.credit_note_date < b.c.credit_note_date ? 1 : a.c.credit_note_date > b.c.credit_note_date ? -1 : a.index - b.index,
    )
    .map((k) => k.c);
}
