// Records for the expense screens' tests.
import type { Company } from '../api/company';
import type { ExpenseCategory } from '../api/expenseCategories';
import type { Expense } from '../api/expenses';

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
    notes: null,
    paid_at: null,
    created_at: '2026-03-01T10:00:00+00:00',
    ...over,
  };
}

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
