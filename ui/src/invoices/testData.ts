// Records for the invoice and credit-note screens' tests.
import type { Business } from '../api/businesses';
import type { CreditNote } from '../api/creditNotes';
import type { Invoice, InvoiceLine } from '../api/invoices';

export { COMPANY } from '../expenses/testData';

export function invoice(over: Partial<Invoice> & { id: string }): Invoice {
  return {
    company_id: 'comp-1',
    business_id: 'b-1',
    contact_id: null,
    invoice_number: `INV-2026-${over.id}`,
    invoice_date: '2026-03-01',
    due_date: '2026-03-31',
    status: 'draft',
    subtotal: 10000,
    vat_total: 2100,
    total: 12100,
    paid_at: null,
    sent_at: null,
    notes: null,
    created_at: '2026-03-01T10:00:00+00:00',
    ...over,
  };
}

export function creditNote(over: Partial<CreditNote> & { id: string; original_invoice_id: string }): CreditNote {
  return {
    company_id: 'comp-1',
    business_id: 'b-1',
    contact_id: null,
    credit_note_number: `CN-2026-${over.id}`,
    credit_note_date: '2026-03-10',
    status: 'draft',
    subtotal: 1000,
    vat_total: 210,
    total: 1210,
    sent_at: null,
    notes: null,
    created_at: '2026-03-10T10:00:00+00:00',
    ...over,
  };
}

export function invoiceLine(over: Partial<InvoiceLine> = {}): InvoiceLine {
  return {
    id: 'l-1',
    invoice_id: 'i-1',
    description: 'Werk',
    quantity: 1,
    unit_price: 10000,
    vat_rate: 21,
    total: 10000,
    created_at: '2026-03-01T10:00:00+00:00',
    ...over,
  };
}

export function business(id: string, name: string, over: Partial<Business> = {}): Business {
  return {
    id,
    name,
    is_customer: true,
    is_supplier: false,
    is_active: true,
    ...over,
  } as Business;
}
