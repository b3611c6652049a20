// The tests' records: each record's fields written once, with plain defaults a
// test overrides where its case needs something else.
import type { Business } from '../businesses';
import type { Company } from '../company';
import type { BusinessContact } from '../contacts';
import type { CreditNote, CreditNoteLine } from '../creditNotes';
import type { ExpenseCategory } from '../expenseCategories';
import type { Expense, ExpenseLine } from '../expenses';
import type { Invoice, InvoiceLine } from '../invoices';
import type { DocumentLine } from '../lines';
import type { Offerte, OfferteLine } from '../offertes';

export const COMPANY: Company = {
  id: 'comp-1',
  name: 'Studio Vos',
  trade_name: null,
  legal_form: 'sole_proprietor',
  address: 'Kerkstraat 1, 1234 AB Utrecht',
  country: 'Nederland',
  kvk_number: null,
  vat_number: null,
  iban: null,
  bic: null,
  default_payment_term: 30,
  is_kor: false,
  logo_path: null,
  email: null,
  phone: null,
  date_format: 'DD-MM-YYYY',
  currency: 'EUR',
  currency_symbol: '€',
  decimal_separator: ',',
  thousands_separator: '.',
  primary_color: '#000000',
  secondary_color: '#000000',
  accent_color: '#000000',
  invoice_template: null,
  hide_company_name_in_invoice: false,
  invoice_font: null,
  logo_size: null,
  logo_alignment: null,
  created_at: '2026-01-01T00:00:00+00:00',
};

/** A relation: an active customer "Acme" in the Netherlands. */
export function business(over: Partial<Business> = {}): Business {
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

export function contact(over: Partial<BusinessContact> = {}): BusinessContact {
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

/**
 * A concept invoice of 121,00, numbered after its id. Its standing, what may
 * still be credited and whether it was issued follow what it is given as
 * the core's lists would say them, unless given themselves.
 */
export function invoice(over: Partial<Invoice> = {}): Invoice {
  const id = over.id ?? 'i1';
  return { ...asListed(invoiceRecord(id, over)), ...over };
}

/**
 * An invoice as a fake core's list gives it after a status change: its
 * standing and whether it was issued follow its status word and moments
 * again; what may be credited stays what it was once issued, else its total
 * (its credit notes are the test's own).
 */
export function asListed(base: Invoice): Invoice {
  const open = base.status === 'sent' || base.status === 'overdue';
  const issued = open || base.status === 'paid' || base.sent_at != null || base.paid_at != null;
  return {
    ...base,
    standing: open && base.total > 0 && base.outstanding === 0 ? 'credited' : base.status,
    creditable: !issued ? 0 : base.issued === true && base.creditable != null ? base.creditable : base.total,
    issued,
  };
}

function invoiceRecord(id: string, over: Partial<Invoice>): Invoice {
  return {
    id,
    company_id: 'comp-1',
    business_id: 'b-1',
    contact_id: null,
    invoice_number: `INV-2026-${id}`,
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
    outstanding: null,
    standing: null,
    creditable: null,
    issued: null,
    ...over,
  };
}

/** A concept credit note of 12,10 on invoice i1, numbered after its id. */
export function creditNote(over: Partial<CreditNote> = {}): CreditNote {
  const id = over.id ?? 'cn1';
  return {
    id,
    company_id: 'comp-1',
    business_id: 'b-1',
    contact_id: null,
    original_invoice_id: 'i1',
    credit_note_number: `CN-2026-${id}`,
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

/** A stored expense of 10,00 with 2,10 VAT, described after its id. */
export function expense(over: Partial<Expense> & { id: string }): Expense {
  return {
    company_id: COMPANY.id,
    business_id: null,
    date: '2026-03-01',
    description: `Uitgave ${over.id}`,
    amount: 1000,
    vat_amount: 210,
    category: 'Overig',
    payment_method: 'bank_transfer',
    receipt_path: null,
    receipt_name: null,
    notes: null,
    paid_at: null,
    created_at: '2026-03-01T10:00:00+00:00',
    vat_deductible: null,
    ...over,
  };
}

/** An active expense category whose VAT is deductible. */
export function category(name: string, over: Partial<ExpenseCategory> = {}): ExpenseCategory {
  return {
    id: `cat-${name}`,
    company_id: COMPANY.id,
    name,
    description: null,
    is_vat_deductible: true,
    is_active: true,
    created_at: '2026-01-01 00:00:00',
    ...over,
  };
}

/** A stored quote: a concept of 121,00 unless the test says otherwise. */
export function quote(fields: Partial<Offerte> = {}): Offerte {
  const id = fields.id ?? 'q1';
  return {
    id,
    company_id: 'c1',
    business_id: 'b1',
    contact_id: null,
    offerte_number: 'OFF-2026-001',
    offerte_date: '2026-03-01',
    valid_until: '2026-03-31',
    status: 'concept',
    effective_status: 'concept',
    subject: 'Website',
    intro_text: 'Inleiding',
    outro_text: 'Afsluiting',
    subtotal: 10000,
    vat_total: 2100,
    total: 12100,
    invoice_id: null,
    notes: null,
    archived_at: null,
    created_at: '2026-03-01T09:00:00+00:00',
    updated_at: '2026-03-01T09:00:00+00:00',
    ...fields,
  };
}

/** The fields every kind of document line has: one "Werk" at 100,00 and 21 %. */
export function documentLine(over: Partial<DocumentLine> = {}): DocumentLine {
  return {
    id: 'l-1',
    description: 'Werk',
    quantity: 1,
    unit_price: 10000,
    vat_rate: 21,
    total: 10000,
    created_at: '2026-03-01T10:00:00+00:00',
    ...over,
  };
}

export const invoiceLine = (over: Partial<InvoiceLine> = {}): InvoiceLine => ({
  invoice_id: 'i-1',
  ...documentLine(over),
});

export const creditNoteLine = (over: Partial<CreditNoteLine> = {}): CreditNoteLine => ({
  credit_note_id: 'cn1',
  ...documentLine(over),
});

export const expenseLine = (over: Partial<ExpenseLine> = {}): ExpenseLine => ({
  expense_id: 'e1',
  ...documentLine(over),
});

export const quoteLine = (over: Partial<OfferteLine> = {}): OfferteLine => ({
  offerte_id: 'q1',
  ...documentLine({ id: 'l1', description: 'Ontwerp', quantity: 2, unit_price: 5000, created_at: '2026-03-01T09:00:00+00:00' }),
  ...over,
});
