import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Business } from '../api/businesses';
import type { CreditNote, CreditNoteLine } from '../api/creditNotes';
import type { ExpenseCategory } from '../api/expenseCategories';
import type { Expense, ExpenseLine } from '../api/expenses';
import type { Invoice, InvoiceLine } from '../api/invoices';
import { COMPANY } from '../api/testing/records';
import * as records from '../api/testing/records';
import {
  computeVatReturn,
  inVatPeriod,
  korTurnoverCents,
  normalizeCountry,
  roundedVat,
  storedTotalsWarnings,
  vatPeriodRange,
  type VatData,
  type VatPeriod,
  type VatReturn,
} from './vatReturn';

// ---- a small administration to compute over

const Q1_2024: VatPeriod = { year: 2024, type: 'quarter', quarter: 1, month: 2 };

// Sent documents of 2024's first quarter, of no amount unless a case says otherwise.
const business = (id: string, country: string | null, vat_number: string | null = null): Business =>
  records.business({ id, company_id: COMPANY.id, name: `Relatie ${id}`, country, vat_number });

const invoice = (id: string, over: Partial<Invoice> = {}): Invoice =>
  records.invoice({
    id, company_id: COMPANY.id, business_id: 'b', invoice_number: `INV-${id}`, invoice_date: '2024-02-01',
    due_date: '2024-03-01', status: 'sent', subtotal: 0, vat_total: 0, total: 0, ...over,
  });

const creditNote = (id: string, over: Partial<CreditNote> = {}): CreditNote =>
  records.creditNote({
    id, company_id: COMPANY.id, business_id: 'b', original_invoice_id: 'i', credit_note_number: `CN-${id}`,
    credit_note_date: '2024-02-15', status: 'sent', subtotal: 0, vat_total: 0, total: 0, ...over,
  });

const expense = (id: string, over: Partial<Expense> = {}): Expense =>
  records.expense({ id, date: '2024-02-10', amount: 10000, vat_amount: 0, category: 'Kantoor', payment_method: 'card', ...over });

const category = (name: string, is_vat_deductible: boolean): ExpenseCategory =>
  records.category(name, { id: name, is_vat_deductible });

type Line = { description?: string; vat_rate: number; total: number };
const line = (l: Line) => ({
  id: null, description: l.description ?? 'Werk', quantity: 1, unit_price: l.total, vat_rate: l.vat_rate,
  total: l.total, created_at: null,
});
const invoiceLine = (l: Line): InvoiceLine => records.invoiceLine({ ...line(l), invoice_id: null });
const creditLine = (l: Line): CreditNoteLine => records.creditNoteLine({ ...line(l), credit_note_id: null });
const expenseLine = (l: Line): ExpenseLine => records.expenseLine({ ...line(l), expense_id: null });

function data(over: Partial<VatData> = {}): VatData {
  return {
    company: COMPANY, businesses: [], invoices: [], invoice_lines_by_invoice_id: {}, credit_notes: [],
    credit_note_lines_by_credit_note_id: {}, expenses: [], expense_lines_by_expense_id: {},
    expense_categories: [category('Kantoor', true), category('Reiskosten', false)], ...over,
  };
}

/** One invoice of `lines` to one relation, in Q1 2024. */
function oneInvoice(rel: Business, lines: Line[], over: Partial<Invoice> = {}): VatData {
  return data({
    businesses: [rel],
    invoices: [invoice('i', { business_id: rel.id, ...over })],
    invoice_lines_by_invoice_id: { i: lines.map(invoiceLine) },
  });
}

/** The warning codes after the two that are always there. */
const codes = (r: VatReturn) => r.warnings.slice(2).map((w) => w.code);

/** Where the turnover went: the first non-zero section, with its turnover and VAT. */
function placed(r: VatReturn): string {
  const d = r.rubric1_domestic;
  const parts: string[] = [];
  if (d.rate21.contributions.length) parts.push(`1a ${d.rate21.turnover_cents}/${d.rate21.vat_cents}`);
  if (d.rate9.contributions.length) parts.push(`1b ${d.rate9.turnover_cents}/${d.rate9.vat_cents}`);
  if (r.rubric3.eu_services_contributions.length) parts.push(`3b ${r.rubric3.eu_services_reverse_charge_turnover_cents}`);
  if (r.rubric3.non_eu_exports_contributions.length) parts.push(`3a ${r.rubric3.non_eu_exports_turnover_cents}`);
  if (r.unclassified.contributions.length) parts.push(`? ${r.unclassified.turnover_cents}/${r.unclassified.vat_cents}`);
  return parts.join(', ');
}

// ---- periods, countries, rounding

describe('vatPeriodRange', () => {
  it.each([
    [{ year: 2024, type: 'quarter', quarter: 1, month: 7 }, '2024-01-01', '2024-03-31', 'Q1 2024'],
    [{ year: 2025, type: 'quarter', quarter: 4, month: 1 }, '2025-10-01', '2025-12-31', 'Q4 2025'],
    [{ year: 2024, type: 'month', quarter: 3, month: 2 }, '2024-02-01', '2024-02-29', '2024-02'],
    [{ year: 2023, type: 'month', quarter: 1, month: 2 }, '2023-02-01', '2023-02-28', '2023-02'],
    [{ year: 2025, type: 'month', quarter: 1, month: 11 }, '2025-11-01', '2025-11-30', '2025-11'],
    [{ year: 2025, type: 'quarter', quarter: 0, month: 1 }, '2025-01-01', '2025-03-31', 'Q1 2025'],
  ] as const)('%o runs from %s to %s', (period, from, to, label) => {
    expect(vatPeriodRange(period)).toEqual({ from, to, label });
  });

  it('takes the first ten characters of a date, so a time part stays in its day', () => {
    const q1 = vatPeriodRange(Q1_2024);
    expect(inVatPeriod('2024-03-31T23:59', q1)).toBe(true);
    expect(inVatPeriod('2024-01-01', q1)).toBe(true);
    expect(inVatPeriod('2024-04-01', q1)).toBe(false);
    expect(inVatPeriod('2023-12-31T23:59:59+00:00', q1)).toBe(false);
    expect(inVatPeriod('gisteren', q1)).toBe(false);
  });
});

describe('normalizeCountry', () => {
  it.each([
    [null, null], ['', null], ['   ', null],
    ['the netherlands ', 'NL'], ['Nederland', 'NL'], ['nld', 'NL'], ['NL', 'NL'],
    ['GR', 'EL'], ['Greece', 'EL'], ['grc', 'EL'],
    ['deu', 'DE'], ['Deutschland', 'DE'], ['België', 'BE'], [' españa ', 'ES'], ['Österreich', 'AT'],
    ['usa', 'US'], ['UK', 'GB'], ['Noorwegen', 'Noorwegen'], ['Duitsland', 'Duitsland'],
    ['fr', 'FR'], ['xx', 'XX'], ['Fr4', 'Fr4'], ['toString', 'toString'],
  ])('%j → %j', (text, code) => {
    expect(normalizeCountry(text)).toBe(code);
  });
});

// The sales table the core's tests read too (tests/fixtures/sales_vat.json):
// the same country codes, and each line in the rubric the core gives it.
describe('the shared sales table', () => {
  const table = JSON.parse(readFileSync(resolve(__dirname, '../../../tests/fixtures/sales_vat.json'), 'utf8')) as {
    countries: { stored: string | null; code: string | null }[];
    lines: { case: string; country: string | null; vat_number: boolean; rate: number; rubric: string }[];
  };
  it.each(table.countries.map((c) => [c.stored, c.code] as const))('%j → %j', (stored, code) => {
    expect(normalizeCountry(stored)).toBe(code);
  });
  const section: Record<string, string[]> = {
    domestic: ['1a', '1b'], eu_reverse_charge: ['3b'], non_eu_export: ['3a'], unclassified: ['?'],
  };
  it.each(table.lines.map((l) => [l.case, l] as const))('%s', (_, l) => {
    const rel = business('b', l.country, l.vat_number ? 'BTW-1' : null);
    const placedIn = placed(computeVatReturn(oneInvoice(rel, [{ vat_rate: l.rate, total: 1000 }]), Q1_2024)).split(' ')[0];
    expect(section[l.rubric]).toContain(placedIn);
  });
});

describe('roundedVat', () => {
  it.each([
    [1000, 21, 210], [250, 21, 53], [-250, 21, -53], [-5250, 1, -53], [5250, 1, 53],
    [333, 9, 30], [-333, 9, -30], [1000, 0, 0], [-1, 21, 0], [-3, 21, -1], [12345678901, 21, 2592592569],
  ])('%i cents at %i %% → %i', (amount, rate, vat) => {
    expect(roundedVat(amount, rate)).toBe(vat);
  });
});

// The line table the editors' and the core's tests read (tests/fixtures/line_totals.json):
// a Dutch invoice of each line at a rate of the return books the line's own VAT.
describe('the golden line table in the return', () => {
  const golden = JSON.parse(readFileSync(resolve(__dirname, '../../../tests/fixtures/line_totals.json'), 'utf8')) as {
    lines: { case: string; vat_rate: number; total: number; vat: number }[];
  };
  const rubric: Record<number, string> = { 21: '1a', 9: '1b' };
  const booked = golden.lines.filter((l) => rubric[l.vat_rate] !== undefined && l.total !== 0);
  it.each(booked.map((l) => [l.case, l] as const))('%s', (_, l) => {
    const d = oneInvoice(business('b', 'NL'), [{ vat_rate: l.vat_rate, total: l.total }], { vat_total: l.vat });
    expect(placed(computeVatReturn(d, Q1_2024))).toBe(`${rubric[l.vat_rate]} ${l.total}/${l.vat}`);
  });
});

// ---- the rubrics

describe('computeVatReturn: sales lines', () => {
  it.each([
    ['NL at 21 %', business('b', 'NL'), 21, '1a 1000/210', []],
    ['"nederland" at 9 %', business('b', 'nederland'), 9, '1b 1000/90', []],
    ['20.5 % rounds to 21', business('b', 'NL'), 20.5, '1a 1000/210', []],
    ['20.6 % rounds to 21', business('b', 'NL'), 20.6, '1a 1000/210', []],
    ['6 % is not a rate of the return', business('b', 'NL'), 6, '? 1000/60', ['MISSING_VAT_RATE']],
    ['NL at 0 %', business('b', 'NL'), 0, '? 1000/0', ['UNCLASSIFIED_VAT_0']],
    ['EU with VAT number', business('b', 'Belgium', 'BE0123456789'), 0, '3b 1000', []],
    ['EU with an empty VAT number', business('b', 'Belgium', ''), 0, '? 1000/0', ['MISSING_BUSINESS_VAT_NUMBER']],
    ['Greece as GR', business('b', 'GR', 'EL123'), 0, '3b 1000', []],
    ['a Dutch name outside the list counts as export', business('b', 'Duitsland'), 0, '3a 1000', []],
    ['outside the EU', business('b', 'United States'), 0, '3a 1000', []],
    ['foreign at 21 %', business('b', 'DE', 'DE1'), 21, '? 1000/210', ['INCONSISTENT_VAT_RATE_FOR_FOREIGN']],
    ['no country at 21 %', business('b', null), 21, '? 1000/210', ['MISSING_BUSINESS_COUNTRY', 'INCONSISTENT_VAT_RATE_FOR_FOREIGN']],
    ['no country at 0 %', business('b', '  '), 0, '? 1000/0', ['MISSING_BUSINESS_COUNTRY']],
    ['an unknown relation', business('other', 'NL'), 21, '? 1000/210', ['MISSING_BUSINESS_COUNTRY', 'INCONSISTENT_VAT_RATE_FOR_FOREIGN']],
  ])('%s', (_name, rel, rate, where, warningCodes) => {
    const d = oneInvoice(rel, [{ vat_rate: rate, total: 1000 }], { business_id: 'b', vat_total: roundedVat(1000, Math.round(rate)) });
    const r = computeVatReturn(d, Q1_2024);
    expect(placed(r)).toBe(where);
    expect(codes(r)).toEqual(warningCodes);
  });

  // A relation edited after the invoice was sent leaves the filed quarter as
  // it was: the sale keeps the country and VAT number it was sent with.
  it.each([
    ['its VAT number removed', business('b', 'Belgium', null), { business_country: 'BE', business_vat_number: 'BE0123456789' }, '3b 8000', []],
    ['moved to NL', business('b', 'NL', 'BE0123456789'), { business_country: 'Belgium', business_vat_number: 'BE0123456789' }, '3b 8000', []],
    ['sent without a VAT number that it has now', business('b', 'BE', 'BE0123456789'), { business_country: 'BE', business_vat_number: '' }, '? 8000/0', ['MISSING_BUSINESS_VAT_NUMBER']],
    ['no copy: today\'s relation', business('b', 'Belgium', null), null, '? 8000/0', ['MISSING_BUSINESS_VAT_NUMBER']],
  ])('a sent invoice to a relation %s is classified by the parties it was sent with', (_name, rel, copy, where, warningCodes) => {
    const d = oneInvoice(rel, [{ vat_rate: 0, total: 8000 }]);
    if (copy) d.printed_parties_by_document_id = { i: { document_id: 'i', ...copy } };
    const r = computeVatReturn(d, Q1_2024);
    expect(placed(r)).toBe(where);
    expect(codes(r)).toEqual(warningCodes);
    const [sale] = [...r.rubric3.eu_services_contributions, ...r.unclassified.contributions];
    expect(sale?.ref.business_vat_number).toBe(copy ? copy.business_vat_number : null);
  });

  it('classifies a sent credit note by its own copy, not by its invoice\'s or today\'s relation', () => {
    const d = data({
      businesses: [business('b', 'NL')],
      credit_notes: [creditNote('c', { vat_total: 0 })],
      credit_note_lines_by_credit_note_id: { c: [creditLine({ vat_rate: 0, total: 2000 })] },
      printed_parties_by_document_id: {
        c: { document_id: 'c', business_country: 'BE', business_vat_number: 'BE0123456789' },
        i: { document_id: 'i', business_country: 'US', business_vat_number: null },
      },
    });
    const r = computeVatReturn(d, Q1_2024);
    expect(placed(r)).toBe('3b -2000');
    expect(r.rubric3.eu_services_contributions[0]?.ref).toMatchObject({ business_country: 'BE', business_vat_number: 'BE0123456789' });
  });

  it('writes the line, its rate as given and the rounded rate into the texts', () => {
    const r = computeVatReturn(oneInvoice(business('b', 'NL'), [{ description: 'Advies', vat_rate: 6.5, total: 1000 }]), Q1_2024);
    expect(r.warnings[2]?.message).toBe(
      'Factuur INV-i: ongeldig BTW-percentage (6.5%) op regel "Advies" — toegevoegd aan ongeclassificeerd.',
    );
    expect(r.unclassified.contributions[0]).toMatchObject({
      vat_rate: 0, base_cents: 1000, vat_cents: 70, classification: 'Ongeclassificeerd (ongeldig BTW-tarief 7%)',
      ref: { source_type: 'invoice', source_id: 'i', source_number: 'INV-i', business_country: 'NL' },
    });
    // Unclassified VAT is not part of rubric 5.
    expect(r.rubric5).toEqual({ output_vat_cents: 0, input_vat_cents: 0, payable_cents: 0 });
  });

  it('counts sent, paid and overdue invoices dated in the period, not drafts, cancelled ones or other dates', () => {
    const rel = business('b', 'NL');
    const d = data({
      businesses: [rel],
      invoices: [
        invoice('sent', { invoice_date: '2024-01-01' }),
        invoice('paid', { status: 'paid', invoice_date: '2024-03-31T23:59' }),
        invoice('overdue', { status: 'overdue' }),
        invoice('draft', { status: 'draft' }),
        invoice('cancelled', { status: 'cancelled' }),
        invoice('april', { invoice_date: '2024-04-01' }),
        invoice('bad-date', { invoice_date: 'onbekend' }),
      ],
      invoice_lines_by_invoice_id: Object.fromEntries(
        ['sent', 'paid', 'overdue', 'draft', 'cancelled', 'april', 'bad-date'].map((id) => [id, [invoiceLine({ vat_rate: 21, total: 100 })]]),
      ),
    });
    const r = computeVatReturn(d, Q1_2024);
    expect(r.rubric1_domestic.rate21.contributions.map((c) => c.ref.source_id)).toEqual(['sent', 'paid', 'overdue']);
    expect(r.rubric1_domestic.rate21.turnover_cents).toBe(300);
  });

  it.each([
    [210, []], [211, []], [209, []], [212, ['INVOICE_VAT_MISMATCH']], [208, ['INVOICE_VAT_MISMATCH']],
  ])('a stored VAT of %i against 210 computed', (stored, warningCodes) => {
    const r = computeVatReturn(oneInvoice(business('b', 'NL'), [{ vat_rate: 21, total: 1000 }], { vat_total: stored }), Q1_2024);
    expect(codes(r)).toEqual(warningCodes);
    if (warningCodes.length) {
      expect(r.warnings[2]?.message).toBe(`Factuur INV-i: berekende BTW (210ct) wijkt af van opgeslagen BTW (${stored}ct).`);
    }
  });

  it('raises no mismatch for an invoice without lines', () => {
    const r = computeVatReturn(oneInvoice(business('b', 'NL'), [], { vat_total: 999 }), Q1_2024);
    expect(codes(r)).toEqual([]);
  });
});

describe('computeVatReturn: credit notes', () => {
  const nl = business('b', 'NL');
  const withNote = (notes: CreditNote[], lines: Record<string, Line[]>, invoiceLines: Line[] = [{ vat_rate: 21, total: 5000 }]) =>
    data({
      businesses: [nl],
      // The credited invoice lies in an earlier quarter.
      invoices: [invoice('i', { invoice_date: '2023-11-01' })],
      invoice_lines_by_invoice_id: { i: invoiceLines.map(invoiceLine) },
      credit_notes: notes,
      credit_note_lines_by_credit_note_id: Object.fromEntries(
        Object.entries(lines).map(([id, ls]) => [id, ls.map(creditLine)]),
      ),
    });

  it('lowers the rubric of its lines; a draft or a note of another period changes nothing', () => {
    const r = computeVatReturn(
      withNote(
        [
          creditNote('cn', { vat_total: 210 }),
          creditNote('draft', { status: 'draft' }),
          creditNote('later', { credit_note_date: '2024-04-02' }),
        ],
        { cn: [{ description: 'Korting', vat_rate: 21, total: 1000 }], draft: [{ vat_rate: 21, total: 1 }], later: [{ vat_rate: 21, total: 1 }] },
      ),
      Q1_2024,
    );
    expect(placed(r)).toBe('1a -1000/-210');
    expect(r.rubric1_domestic.rate21.contributions[0]).toMatchObject({
      line_description: 'Creditnota CN-cn: Korting',
      ref: { source_type: 'credit_note', source_number: 'CN-cn' },
    });
    expect(r.rubric5).toEqual({ output_vat_cents: -210, input_vat_cents: 0, payable_cents: -210 });
    expect(codes(r)).toEqual([]);
  });

  it('rounds the negative VAT half away from zero, as the positive one', () => {
    const r = computeVatReturn(withNote([creditNote('cn', { vat_total: 53 })], { cn: [{ vat_rate: 21, total: 250 }] }), Q1_2024);
    expect(r.rubric1_domestic.rate21.vat_cents).toBe(-53);
  });

  it.each([
    ['a rate the invoice has', [{ vat_rate: 21, total: 5000 }], 21, []],
    ['a rate the invoice lacks', [{ vat_rate: 21, total: 5000 }], 9, ['CREDIT_NOTE_RATE_NOT_ON_INVOICE']],
    ['an invoice without lines', [], 9, []],
  ])('credits against %s', (_name, invoiceLines, rate, warningCodes) => {
    const vat = roundedVat(1000, rate);
    const r = computeVatReturn(withNote([creditNote('cn', { vat_total: vat })], { cn: [{ vat_rate: rate, total: 1000 }] }, invoiceLines), Q1_2024);
    expect(codes(r)).toEqual(warningCodes);
  });

  it('names the rates of the invoice highest first', () => {
    const r = computeVatReturn(
      withNote([creditNote('cn', { vat_total: 0 })], { cn: [{ description: 'Retour', vat_rate: 0, total: 1000 }] }, [
        { vat_rate: 9, total: 100 }, { vat_rate: 21, total: 100 }, { vat_rate: 20.6, total: 100 },
      ]),
      Q1_2024,
    );
    expect(r.warnings.map((w) => w.code).slice(2)).toEqual(['CREDIT_NOTE_RATE_NOT_ON_INVOICE', 'UNCLASSIFIED_VAT_0']);
    expect(r.warnings[2]?.message).toBe(
      'Creditnota CN-cn: regel "Retour" crediteert tegen 0% BTW, maar dat tarief staat niet op de gecrediteerde factuur (21%, 9%). Controleer het BTW-tarief.',
    );
    expect(r.warnings[3]?.message).toBe(
      'Creditnota CN-cn: 0% BTW binnen NL is niet automatisch te rubriceren (kan o.a. export/ICL/verlegd zijn).',
    );
  });

  it.each([[211, []], [212, ['CREDIT_NOTE_VAT_MISMATCH']]])('a stored VAT of %i against 210 credited', (stored, warningCodes) => {
    const r = computeVatReturn(withNote([creditNote('cn', { vat_total: stored })], { cn: [{ vat_rate: 21, total: 1000 }] }), Q1_2024);
    expect(codes(r)).toEqual(warningCodes);
    if (warningCodes.length) {
      expect(r.warnings[2]?.message).toBe(`Creditnota CN-cn: berekende BTW (210ct) wijkt af van opgeslagen BTW (${stored}ct).`);
    }
  });

  it('gives no missing-country warning for a credit note', () => {
    const d = withNote([creditNote('cn', { vat_total: 0 })], { cn: [{ vat_rate: 0, total: 1000 }] }, []);
    d.businesses = [];
    expect(codes(computeVatReturn(d, Q1_2024))).toEqual([]);
  });
});

describe('computeVatReturn: expenses', () => {
  const withExpense = (e: Expense, lines: Line[] = []) =>
    data({ expenses: [e], expense_lines_by_expense_id: { [e.id]: lines.map(expenseLine) } });

  it.each([
    ['lines in a deductible category', expense('e', { vat_amount: 255 }), [{ vat_rate: 21, total: 1000 }, { vat_rate: 9, total: 500 }], 255, 0, []],
    ['lines 1 cent off', expense('e', { vat_amount: 256 }), [{ vat_rate: 21, total: 1000 }, { vat_rate: 9, total: 500 }], 255, 0, []],
    ['lines 2 cents off', expense('e', { vat_amount: 257 }), [{ vat_rate: 21, total: 1000 }, { vat_rate: 9, total: 500 }], 255, 0, ['EXPENSE_VAT_MISMATCH']],
    ['a category without deduction', expense('e', { category: 'Reiskosten', vat_amount: 2100 }), [{ vat_rate: 21, total: 10000 }], 0, 2100, ['EXPENSE_NONDEDUCTIBLE_WITH_VAT']],
    ['an old category key', expense('e', { category: 'travel', vat_amount: 2100 }), [{ vat_rate: 21, total: 10000 }], 0, 2100, ['EXPENSE_NONDEDUCTIBLE_WITH_VAT']],
    ['an unknown category', expense('e', { category: 'Weg', vat_amount: 210 }), [{ vat_rate: 21, total: 1000 }], 210, 0, ['MISSING_CATEGORY_RULE']],
    // As recorded, whatever the category says since.
    ['recorded non-deductible, its category deductible since', expense('e', { category: 'Kantoor', vat_amount: 2100, vat_deductible: false }), [{ vat_rate: 21, total: 10000 }], 0, 2100, ['EXPENSE_NONDEDUCTIBLE_WITH_VAT']],
    ['recorded deductible, its category no longer', expense('e', { category: 'Reiskosten', vat_amount: 2100, vat_deductible: true }), [{ vat_rate: 21, total: 10000 }], 2100, 0, []],
    ['recorded non-deductible, its category deleted since', expense('e', { category: 'Weg', vat_amount: 210, vat_deductible: false }), [{ vat_rate: 21, total: 1000 }], 0, 210, ['EXPENSE_NONDEDUCTIBLE_WITH_VAT']],
    ['no lines and no VAT', expense('e', { vat_amount: 0 }), [], 0, 0, []],
    ['no lines with VAT', expense('e', { amount: 10000, vat_amount: 2100 }), [], 2100, 0, ['MISSING_VAT_RATE']],
    ['an invalid rate on a line', expense('e', { vat_amount: 60 }), [{ vat_rate: 6, total: 1000 }], 0, 0, ['MISSING_VAT_RATE']],
    ['outside the period', expense('e', { date: '2024-04-01', vat_amount: 2100 }), [], 0, 0, []],
  ])('%s', (_name, e, lines, deductible, nonDeductible, warningCodes) => {
    const r = computeVatReturn(withExpense(e, lines), Q1_2024);
    expect(r.rubric4_input_vat_deductible_cents).toBe(deductible);
    expect(r.rubric4_non_deductible_cents).toBe(nonDeductible);
    expect(r.rubric5.input_vat_cents).toBe(deductible);
    expect(codes(r)).toEqual(warningCodes);
  });

  it('writes the expense, its stored category and the amounts into the texts', () => {
    const r = computeVatReturn(
      withExpense(expense('e', { description: 'Trein', category: 'travel', vat_amount: 2100 }), [{ vat_rate: 21, total: 10000 }]),
      Q1_2024,
    );
    expect(r.warnings[2]?.message).toBe(
      'Uitgave "Trein": categorie "travel" is niet BTW-aftrekbaar — 2100ct BTW wordt niet meegeteld als voorbelasting.',
    );
    expect(r.rubric4_non_deductible_contributions[0]).toMatchObject({
      classification: 'Voorbelasting niet-aftrekbaar (travel)', base_cents: 10000, vat_cents: 2100, vat_rate: 21,
      ref: { source_type: 'expense', source_number: null },
    });
  });

  it('assumes 21 % for an expense without lines', () => {
    const r = computeVatReturn(withExpense(expense('e', { description: 'Lunch', amount: 10000, vat_amount: 2100 })), Q1_2024);
    expect(r.warnings[2]?.message).toBe(
      'Uitgave "Lunch": geen regelopsplitsing — BTW-tarief aangenomen als 21%. Voeg regels toe voor nauwkeurige rubricering.',
    );
    expect(r.rubric4_contributions).toMatchObject([
      { line_description: 'Lunch', vat_rate: 21, base_cents: 10000, vat_cents: 2100, classification: 'Voorbelasting aftrekbaar (geen regels, 21% aangenomen)' },
    ]);
  });

  it('gives a refund when only input VAT is there', () => {
    const r = computeVatReturn(withExpense(expense('e', { vat_amount: 500 }), [{ vat_rate: 21, total: 2381 }]), Q1_2024);
    expect(r.rubric5).toEqual({ output_vat_cents: 0, input_vat_cents: 500, payable_cents: -500 });
  });
});

describe('computeVatReturn: a mixed quarter and KOR', () => {
  const mixed = (is_kor: boolean): VatData =>
    data({
      company: { ...COMPANY, is_kor },
      businesses: [business('nl', 'Nederland'), business('be', 'BE', 'BE0999'), business('us', 'USA')],
      invoices: [
        invoice('a', { business_id: 'nl', vat_total: 2190 }),
        invoice('b', { business_id: 'be', vat_total: 0 }),
        invoice('c', { business_id: 'us', vat_total: 0 }),
      ],
      invoice_lines_by_invoice_id: {
        a: [invoiceLine({ vat_rate: 21, total: 10000 }), invoiceLine({ vat_rate: 9, total: 1000 })],
        b: [invoiceLine({ vat_rate: 0, total: 5000 })],
        c: [invoiceLine({ vat_rate: 0, total: 3000 })],
      },
      credit_notes: [creditNote('cn', { business_id: 'nl', original_invoice_id: 'a', vat_total: 999 })],
      credit_note_lines_by_credit_note_id: { cn: [creditLine({ vat_rate: 21, total: 2000 })] },
      expenses: [expense('e', { vat_amount: 4200 })],
      expense_lines_by_expense_id: { e: [expenseLine({ vat_rate: 21, total: 20000 })] },
    });

  it('sums every rubric and the balance', () => {
    const r = computeVatReturn(mixed(false), Q1_2024);
    expect(placed(r)).toBe('1a 8000/1680, 1b 1000/90, 3b 5000, 3a 3000');
    expect(r.rubric4_input_vat_deductible_cents).toBe(4200);
    expect(r.rubric5).toEqual({ output_vat_cents: 1770, input_vat_cents: 4200, payable_cents: -2430 });
    expect(codes(r)).toEqual(['CREDIT_NOTE_VAT_MISMATCH']);
    expect(r.period).toEqual({ from: '2024-01-01', to: '2024-03-31', label: 'Q1 2024' });
  });

  it('under KOR keeps the turnover but no VAT, no input VAT and no mismatch warnings', () => {
    const r = computeVatReturn(mixed(true), Q1_2024);
    expect(r.kor_enabled).toBe(true);
    expect(r.warnings.map((w) => w.code)).toEqual(['RUBRIC2_NOT_CALCULATED', 'RUBRIC4_NOT_CALCULATED', 'KOR_ENABLED']);
    expect(placed(r)).toBe('1a 8000/0, 1b 1000/0, 3b 5000, 3a 3000');
    expect(r.rubric4_input_vat_deductible_cents).toBe(0);
    expect(r.rubric4_contributions).toEqual([]);
    expect(r.rubric5).toEqual({ output_vat_cents: 0, input_vat_cents: 0, payable_cents: 0 });
  });
});

describe('korTurnoverCents', () => {
  it('counts the calendar year of the invoice and credit-note dates', () => {
    const invoices = [
      invoice('a', { subtotal: 1_000_000, invoice_date: '2024-02-01' }),
      invoice('b', { subtotal: 700_000, status: 'paid', invoice_date: '2024-11-30T10:00' }),
      invoice('c', { subtotal: 5, status: 'draft', invoice_date: '2024-05-01' }),
      invoice('d', { subtotal: 7, status: 'cancelled', invoice_date: '2024-05-01' }),
      invoice('e', { subtotal: 11, invoice_date: '2023-12-31' }),
    ];
    const notes = [
      creditNote('x', { subtotal: 100_000, credit_note_date: '2024-12-01' }),
      creditNote('y', { subtotal: 13, status: 'draft', credit_note_date: '2024-12-01' }),
    ];
    expect(korTurnoverCents(invoices, notes, 2024)).toBe(1_600_000);
    expect(korTurnoverCents(invoices, notes, 2023)).toBe(11);
  });
});

describe('computeVatReturn: documents stored without a real date', () => {
  it.each([
    ['an invoice without a date', { invoices: [invoice('u', { invoice_date: '', subtotal: 1000, vat_total: 210 })] },
      'Factuur INV-u: de factuurdatum (leeg) is geen bestaande datum, dus telt het in geen enkele periode mee. Geef het een echte datum.', 1000, 210],
    ['an invoice dated 31 February', { invoices: [invoice('u', { invoice_date: '2025-02-31', subtotal: 1000, vat_total: 210 })] },
      'Factuur INV-u: de factuurdatum ("2025-02-31") is geen bestaande datum, dus telt het in geen enkele periode mee. Geef het een echte datum.', 1000, 210],
    ['a sent credit note without a date', { credit_notes: [creditNote('u', { credit_note_date: '', subtotal: 500, vat_total: 105 })] },
      'Creditnota CN-u: de creditnotadatum (leeg) is geen bestaande datum, dus telt het in geen enkele periode mee. Geef het een echte datum.', -500, -105],
    ['an expense dated 30 February', { expenses: [expense('u', { date: '2024-02-30', amount: 10000, vat_amount: 2100 })] },
      'Uitgave Uitgave u: de datum ("2024-02-30") is geen bestaande datum, dus telt het in geen enkele periode mee. Geef het een echte datum.', 0, 0],
  ] as const)('%s is listed as unclassified with a warning naming it, in every period', (_, over, message, turnover, vat) => {
    for (const period of [Q1_2024, { year: 2027, type: 'month', quarter: 1, month: 7 } as VatPeriod]) {
      const r = computeVatReturn(data(over as unknown as Partial<VatData>), period);
      expect(r.warnings.filter((w) => w.code === 'UNDATED_DOCUMENT').map((w) => w.message)).toEqual([message]);
      expect(r.unclassified.contributions).toHaveLength(1);
      expect([r.unclassified.turnover_cents, r.unclassified.vat_cents]).toEqual([turnover, vat]);
      expect(r.rubric5.output_vat_cents).toBe(0);
    }
  });

  it('leaves dated documents and drafts without a date alone', () => {
    const r = computeVatReturn(
      data({ invoices: [invoice('d', { status: 'draft', invoice_date: '' }), invoice('ok', { invoice_date: '2024-02-29' })] }),
      Q1_2024,
    );
    expect(r.warnings.some((w) => w.code === 'UNDATED_DOCUMENT')).toBe(false);
  });
});

describe('storedTotalsWarnings', () => {
  // The € 0,01 invoice of a line of € 100,00 at 21 %, stored before the core
  // computed totals from the lines, beside documents whose amounts agree.
  const lineOf = (quantity: number, unit_price: number, vat_rate: number) => ({
    id: null, description: 'Werk', quantity, unit_price, vat_rate, total: quantity * unit_price, created_at: null,
  });
  const d = data({
    invoices: [
      invoice('off', { invoice_number: 'INV-2024-0007', subtotal: 1, vat_total: 0, total: 1 }),
      invoice('right', { subtotal: 10000, vat_total: 2100, total: 12100 }),
      invoice('draft-off', { status: 'draft', subtotal: 1 }),
      invoice('april-off', { invoice_date: '2024-04-02', subtotal: 1 }),
      invoice('no-lines', { subtotal: 500 }),
    ],
    invoice_lines_by_invoice_id: Object.fromEntries(
      ['off', 'right', 'draft-off', 'april-off'].map((id) => [id, [records.invoiceLine({ ...lineOf(1, 10000, 21), invoice_id: id })]]),
    ),
    credit_notes: [creditNote('cn-off', { subtotal: 10000, vat_total: 2000, total: 12000 })],
    credit_note_lines_by_credit_note_id: { 'cn-off': [records.creditNoteLine({ ...lineOf(1, 10000, 21), credit_note_id: 'cn-off' })] },
    expenses: [
      expense('e-right', { amount: 3750, vat_amount: 338 }),
      expense('e-off', { description: 'Papier', amount: 3750, vat_amount: 337 }),
    ],
    expense_lines_by_expense_id: {
      'e-right': [records.expenseLine({ ...lineOf(3, 1250, 9), expense_id: 'e-right' })],
      'e-off': [records.expenseLine({ ...lineOf(3, 1250, 9), expense_id: 'e-off' })],
    },
  });

  it('names each document of the period whose stored amounts are not its lines', () => {
    const w = storedTotalsWarnings(d, Q1_2024);
    expect(w.map((x) => x.ref?.source_id)).toEqual(['off', 'cn-off', 'e-off']);
    expect(w.every((x) => x.code === 'STORED_TOTALS_DIFFER')).toBe(true);
    expect(w[0]?.message).toBe(
      'Factuur INV-2024-0007: opgeslagen bedrag € 0,01 + € 0,00 BTW wijkt af van de regels (€ 100,00 + € 21,00 BTW). Controleer dit document; de aangifte telt de regels.',
    );
    expect(w[1]?.message).toContain('Creditnota CN-cn-off: opgeslagen bedrag € 100,00 + € 20,00 BTW');
    expect(w[2]?.message).toContain('Uitgave "Papier" van 2024-02-10: opgeslagen bedrag € 37,50 + € 3,37 BTW');
  });

  it('leaves the return itself as it was', () => {
    expect(computeVatReturn(d, Q1_2024).warnings.map((x) => x.code)).not.toContain('STORED_TOTALS_DIFFER');
  });

  it('takes the figures the core worked out where the lines hold only what the return reads', () => {
    const bare = (byId: Record<string, { description: string; vat_rate: number; total: number }[]>) =>
      Object.fromEntries(
        Object.entries(byId).map(([id, ls]) => [id, ls.map((l) => ({ description: l.description, vat_rate: l.vat_rate, total: l.total }))]),
      );
    const fromCore = (differing: VatData['differing_totals_by_document']): VatData => ({
      ...d,
      invoice_lines_by_invoice_id: bare(d.invoice_lines_by_invoice_id),
      credit_note_lines_by_credit_note_id: bare(d.credit_note_lines_by_credit_note_id),
      expense_lines_by_expense_id: bare(d.expense_lines_by_expense_id),
      differing_totals_by_document: differing,
    });
    const core = {
      'invoice:off': { subtotal: 10000, vatTotal: 2100 },
      'credit_note:cn-off': { subtotal: 10000, vatTotal: 2100 },
      'expense:e-off': { subtotal: 3750, vatTotal: 338 },
      // The core lists what it read; outside the period or a draft counts no more than here.
      'invoice:april-off': { subtotal: 10000, vatTotal: 2100 },
    };
    expect(storedTotalsWarnings(fromCore(core), Q1_2024)).toEqual(storedTotalsWarnings(d, Q1_2024));
    // Too large to compute; no other document differs, whatever its lines.
    const large = storedTotalsWarnings(fromCore({ 'invoice:right': null }), Q1_2024);
    expect(large.map((x) => x.message)).toEqual([
      'Factuur INV-right: opgeslagen bedrag € 100,00 + € 21,00 BTW wijkt af van de regels (niet uit te rekenen (te groot)). Controleer dit document; de aangifte telt de regels.',
    ]);
    expect(storedTotalsWarnings(fromCore({}), Q1_2024)).toEqual([]);
  });
});
