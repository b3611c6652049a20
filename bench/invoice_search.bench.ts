// The invoice list's search at 100,000 invoices (ten years of 10,000): the
// work of the page for the first key typed into the unfiltered list, and for
// the key after it. "before" is the page's former path, kept here beside the
// current one: each key filtered the whole list and sorted what it kept,
// comparing dates through a pattern at every comparison; now the list is
// sorted once when it arrives (or its order changes) and each key only
// filters that order.
import { bench, describe } from 'vitest';
import type { Invoice } from '../ui/src/api/invoices';
import { searchInvoices, sortInvoices } from '../ui/src/invoices/invoiceList';

const N = 100_000;
const invoices: Invoice[] = [];
for (let i = 0; i < N; i++) {
  const year = 2025 - Math.floor(i / 10_000);
  const date = `${year}-${String(12 - (Math.floor(i / 800) % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}`;
  invoices.push({
    id: `i${i}`, company_id: 'c', business_id: `b${i % 200}`, contact_id: null,
    invoice_number: `INV-${year}-${String((i % 10_000) + 1).padStart(4, '0')}`, invoice_date: date, due_date: date,
    status: i % 3 ? 'paid' : 'sent', subtotal: 100000, vat_total: 21000, total: 121000 + (i % 97), paid_at: null,
    sent_at: null, notes: null, created_at: '',
  });
}

// The former path, as the page ran it at every key.
function dateKey(text: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text ?? '');
  return m ? Number(m[1]) * 10_000 + Number(m[2]) * 100 + Number(m[3]) : 0;
}
function formerVisible(list: readonly Invoice[], search: string): Invoice[] {
  const needle = search.toLowerCase();
  const kept: { invoice: Invoice; index: number }[] = [];
  list.forEach((invoice, index) => {
    if (!invoice.invoice_number.toLowerCase().includes(needle)) return;
    kept.push({ invoice, index });
  });
  kept.sort((a, b) => -(dateKey(a.invoice.invoice_date) - dateKey(b.invoice.invoice_date)) || a.index - b.index);
  return kept.map((k) => k.invoice);
}

// The user types "2024-0042": the first key and the one after it.
const FIRST = '2';
const NEXT = '20';
const sorted = sortInvoices(invoices, 'invoice_date', 'desc');

describe('invoice search, 100,000 invoices', () => {
  bench('before: first key', () => void formerVisible(invoices, FIRST), { iterations: 3, time: 0 });
  bench('before: next key', () => void formerVisible(invoices, NEXT), { iterations: 3, time: 0 });
  bench('now: first key', () => void searchInvoices(sorted, FIRST, 'all'), { iterations: 10, time: 0 });
  bench('now: next key', () => void searchInvoices(sorted, NEXT, 'all'), { iterations: 10, time: 0 });
  // What the list's arrival (or a new order) costs once, before any search.
  bench('now: sorting the list once', () => void sortInvoices(invoices, 'invoice_date', 'desc'), {
    iterations: 3,
    time: 0,
  });
});
