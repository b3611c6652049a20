import { describe, expect, it } from 'vitest';
import { invoice } from '../api/testing/records';
import { searchInvoices, sortInvoices, statusCounts } from './invoiceList';
import type { SortKey, StatusFilter } from './invoiceList';

// As the core lists them: newest invoice date first. Two share a date and a
// total, one date cannot be read.
const LIST = [
  invoice({ id: 'a', invoice_number: 'INV-2026-0004', invoice_date: '2026-03-01', status: 'sent', total: 500 }),
  invoice({ id: 'b', invoice_number: 'inv-2026-0003', invoice_date: '2026-02-01', status: 'paid', total: 900 }),
  invoice({ id: 'c', invoice_number: 'INV-2026-0002', invoice_date: '2026-02-01', status: 'draft', total: 500 }),
  invoice({ id: 'd', invoice_number: 'INV-2025-0009', invoice_date: '2025-12-31', status: 'overdue', total: 100 }),
  invoice({ id: 'e', invoice_number: 'X-1', invoice_date: 'ooit', status: 'paid', total: 700 }),
];

describe('sorting once and searching the sorted list', () => {
  const cases: [SortKey, 'asc' | 'desc', string, StatusFilter, string][] = [
    // Equal keys keep the list's order, in either direction.
    ['invoice_date', 'desc', '', 'all', 'a b c d e'],
    ['invoice_date', 'asc', '', 'all', 'e d b c a'],
    ['total', 'asc', '', 'all', 'd a c e b'],
    ['total', 'desc', '', 'all', 'b e a c d'],
    ['status', 'asc', '', 'all', 'c a d b e'],
    // Numbers compare without regard to case.
    ['invoice_number', 'asc', '', 'all', 'd c b a e'],
    // A search matches any part of the number in any case, in the sorted order.
    ['invoice_number', 'asc', 'inv-2026', 'all', 'c b a'],
    ['total', 'desc', '2026-000', 'all', 'b a c'],
    ['invoice_date', 'desc', 'INV', 'paid', 'b'],
    ['invoice_date', 'asc', '', 'paid', 'e b'],
    ['invoice_date', 'desc', 'geen', 'all', ''],
  ];
  it.each(cases)('by %s %s, search "%s", status %s', (key, direction, search, status, want) => {
    const sorted = sortInvoices(LIST, key, direction);
    expect(searchInvoices(sorted, search, status).map((i) => i.id).join(' ')).toBe(want);
  });

  it('leaves the list it was given as it was', () => {
    const before = LIST.map((i) => i.id).join(' ');
    sortInvoices(LIST, 'total', 'asc');
    expect(LIST.map((i) => i.id).join(' ')).toBe(before);
  });
});

// The core's standing decides: an invoice credited in full is neither sent
// nor overdue, in the counts of the cards and in the status filter alike.
describe('the standing the core gives', () => {
  const list = [
    invoice({ id: 'full', status: 'sent', standing: 'credited', outstanding: 0 }),
    invoice({ id: 'late', status: 'overdue', standing: 'overdue', outstanding: 12100 }),
    invoice({ id: 'open', status: 'sent', standing: 'sent', outstanding: 12100 }),
    invoice({ id: 'paid', status: 'paid', standing: 'paid', outstanding: 0 }),
  ];

  it('counts each invoice by it', () => {
    expect(statusCounts(list)).toEqual({ all: 4, draft: 0, sent: 1, paid: 1, overdue: 1 });
  });

  it.each([
    ['sent', 'open'],
    ['overdue', 'late'],
    ['all', 'full late open paid'],
  ] as [StatusFilter, string][])('keeps by it under the filter %s', (status, want) => {
    const sorted = sortInvoices(list, 'invoice_number', 'asc');
    expect(searchInvoices(sorted, '', status).map((i) => i.id).join(' ')).toBe(want);
  });
});
