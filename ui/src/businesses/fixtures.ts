// Records for the relation and contact screens' tests.
import type { Business } from '../api/businesses';
import type { BusinessContact } from '../api/contacts';
import type { CreditNote } from '../api/creditNotes';
import type { Invoice } from '../api/invoices';

export function relation(over: Partial<Business> = {}): Business {
  return {
    id: 'b1',
    company_id: 'c1',
    name: 'Acme',
    trade_name: null,
    legal_form: null,
    address: null,
    country: 'NL',
    vat_number: null,
    kvk_number: null,
    website: null,
    email: null,
    phone: null,
    payment_term: 30,
    is_customer: true,
    is_supplier: false,
    notes: null,
    is_active: true,
    created_at: '2026-01-10T09:00:00+00:00',
    ...over,
  };
}

export function contactPerson(over: Partial<BusinessContact> = {}): BusinessContact {
  return {
    id: 'p1',
    business_id: 'b1',
    gender: null,
    first_name: 'Jan',
    middle_name: null,
    last_name: 'Jansen',
    role: null,
    email: null,
    phone: null,
    is_primary: false,
    receives_invoices: false,
    notes: null,
    created_at: '2026-01-10T09:00:00+00:00',
    ...over,
  };
}

export function invoice(over: Partial<Invoice> = {}): Invoice {
  return {
    id: 'i1',
    company_id: 'c1',
    business_id: 'b1',
    contact_id: null,
    invoice_number: 'F-2026-001',
    invoice_date: '2026-02-01',
    due_date: '2026-03-03',
    status: 'sent',
    subtotal: 0,
    vat_total: 0,
    total: 0,
    paid_at: null,
    sent_at: null,
    notes: null,
    created_at: '2026-02-01T09:00:00+00:00',
    ...over,
  };
}

export function creditNote(over: Partial<CreditNote> = {}): CreditNote {
  return {
    id: 'cn1',
    company_id: 'c1',
    business_id: 'b1',
    contact_id: null,
    original_invoice_id: 'i1',
    credit_note_number: 'C-2026-001',
    credit_note_date: '2026-02-10',
    status: 'sent',
    subtotal: 0,
    vat_total: 0,
    total: 0,
    sent_at: null,
    notes: null,
    created_at: '2026-02-10T09:00:00+00:00',
    ...over,
  };
}
