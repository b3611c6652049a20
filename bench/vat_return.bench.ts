// The VAT return of one quarter over ten years of an active practice: 2,000
// invoices a year with 10 lines each, 5,000 credit notes and 20,000 expenses,
// every line at hand (the most the page can hold).
import { bench, describe } from 'vitest';
import type { VatData, VatPeriod } from '../ui/src/vat/vatReturn';
import { computeVatReturn } from '../ui/src/vat/vatReturn';

const FIRST_YEAR = 2016;
const YEARS = 10;
const COUNTRIES = ['NL', 'Nederland', 'BE', 'Duitsland', 'USA', null];

function build(): VatData {
  const d: VatData = {
    company: { id: 'c', is_kor: false } as VatData['company'],
    businesses: [],
    invoices: [],
    invoice_lines_by_invoice_id: {},
    credit_notes: [],
    credit_note_lines_by_credit_note_id: {},
    expenses: [],
    expense_lines_by_expense_id: {},
    expense_categories: ['Software', 'Reiskosten', 'Kantoor'].map((name, i) => ({
      id: name, company_id: 'c', name, description: null, is_vat_deductible: i !== 1, is_active: true, created_at: '',
    })),
  };
  for (let b = 0; b < 200; b++) {
    d.businesses.push({ id: `b${b}`, country: COUNTRIES[b % COUNTRIES.length] ?? null, vat_number: b % 2 ? 'X1' : null } as VatData['businesses'][number]);
  }
  const date = (y: number, k: number) => `${FIRST_YEAR + y}-${String(1 + (k % 12)).padStart(2, '0')}-${String(1 + (k % 28)).padStart(2, '0')}`;
  const line = (k: number) => ({ id: null, description: 'Werk', quantity: 1, unit_price: 10000, vat_rate: k % 3 ? 21 : 9, total: 10000, created_at: null });
  for (let y = 0; y < YEARS; y++) {
    for (let k = 0; k < 2000; k++) {
      const id = `i${y}-${k}`;
      d.invoices.push({
        id, company_id: 'c', business_id: `b${k % 200}`, contact_id: null, invoice_number: `INV-${id}`,
        invoice_date: date(y, k), due_date: date(y, k), status: k % 10 ? 'paid' : 'draft', subtotal: 100000,
        vat_total: 17000, total: 117000, paid_at: null, sent_at: null, notes: null, created_at: '',
      });
      d.invoice_lines_by_invoice_id[id] = Array.from({ length: 10 }, (_, l) => ({ ...line(l), invoice_id: id }));
    }
  }
  for (let n = 0; n < 5000; n++) {
    const y = n % YEARS;
    const id = `cn${n}`;
    d.credit_notes.push({
      id, company_id: 'c', business_id: `b${n % 200}`, contact_id: null, original_invoice_id: `i${y}-${(n * 7) % 2000}`,
      credit_note_number: `CN-${n}`, credit_note_date: date(y, n), status: 'sent', subtotal: 20000, vat_total: 4200,
      total: 24200, sent_at: null, notes: null, created_at: '',
    });
    d.credit_note_lines_by_credit_note_id[id] = [0, 1].map((l) => ({ ...line(1), credit_note_id: id, description: `r${l}` }));
  }
  for (let e = 0; e < 20000; e++) {
    const id = `e${e}`;
    d.expenses.push({
      id, company_id: 'c', business_id: null, date: date(e % YEARS, e), description: 'Uitgave', amount: 5000,
      vat_amount: 1050, category: ['Software', 'Reiskosten', 'Kantoor', 'travel'][e % 4] ?? 'Software',
      payment_method: 'card', receipt_path: null, notes: null, paid_at: null, created_at: '',
    });
    d.expense_lines_by_expense_id[id] = [{ id: null, expense_id: id, description: 'x', quantity: 1, unit_price: 5000, vat_rate: 21, total: 5000, created_at: null }];
  }
  return d;
}

const data = build();
const quarter: VatPeriod = { year: FIRST_YEAR + YEARS - 1, type: 'quarter', quarter: 2, month: 4 };

describe('VAT return, one quarter of ten years', () => {
  bench('computeVatReturn', () => {
    computeVatReturn(data, quarter);
  });
});
