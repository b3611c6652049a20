import { describe, expect, it } from 'vitest';
import type { Business } from '../api/businesses';
import type { BusinessContact } from '../api/contacts';
import type { Invoice } from '../api/invoices';
import type { Offerte } from '../api/offertes';
import { frameReducer, initialFrameState, screenName, visibleOverlay } from './frameState';
import type { FrameAction, FrameState } from './frameState';

const invoice = { id: 'i1', invoice_number: 'F-1' } as Invoice;
const offerte = { id: 'o1', offerte_number: 'OFF2025-1' } as Offerte;
const business = { id: 'b1', name: 'Acme' } as Business;
const contact = { id: 'p1', first_name: 'Jan', last_name: 'Berg' } as BusinessContact;

const run = (...actions: FrameAction[]): FrameState =>
  actions.reduce(frameReducer, initialFrameState());

describe('overlay order and screen names', () => {
  it.each([
    ['nothing open', [], null, 'dashboard'],
    ['a page', [{ type: 'navigate', page: 'vat' }], null, 'vat'],
    ['invoice editor over a page', [{ type: 'navigate', page: 'vat' }, { type: 'openInvoiceEditor', invoice: null }], 'invoice_editor', 'invoice_editor'],
    ['quote editor wins over the invoice editor', [{ type: 'openInvoiceEditor', invoice }, { type: 'openOfferteEditor', offerte: null }], 'offerte_editor', 'offerte_editor'],
    ['credit note wins over the invoice editor', [{ type: 'openInvoiceEditor', invoice }, { type: 'openCreditNote', creditNote: {} as never }], 'credit_note_editor', 'credit_note_editor'],
    ['invoice editor wins over the appearance screen', [{ type: 'openCustomization' }, { type: 'openInvoiceEditor', invoice: null }], 'invoice_editor', 'invoice_editor'],
    ['expense editor wins over categories', [{ type: 'openCategories' }, { type: 'openExpenseEditor', expense: null }], 'expense_editor', 'expense_editor'],
    ['relation editor in front of its detail', [{ type: 'openBusinessDetail', business }, { type: 'openBusinessEditor', business }], 'business_editor', 'business_editor'],
    ['contact detail in front of the relation detail', [{ type: 'openBusinessDetail', business }, { type: 'viewContact', contact, business }], 'contact_detail', 'contact_detail'],
    ['contact editor in front of the contact detail', [{ type: 'openBusinessDetail', business }, { type: 'viewContact', contact, business }, { type: 'editContact', contact, businessId: 'b1' }], 'contact_editor', 'contact_editor'],
  ] as [string, FrameAction[], string | null, string][])('%s', (_, actions, overlay, screen) => {
    const s = run(...actions);
    expect(visibleOverlay(s)).toBe(overlay);
    expect(screenName(s, false, false)).toBe(screen);
  });

  it('names a detail whose records are missing by its flag, and shows the page instead', () => {
    // The contact detail closed with its relation detail gone: only the flag remains.
    const s = run(
      { type: 'openBusinessDetail', business },
      { type: 'viewContact', contact, business },
      { type: 'businessDetailClosed' },
    );
    expect(visibleOverlay(s)).toBeNull();
    expect(screenName(s, false, false)).toBe('contact_detail');
  });

  it.each([
    [true, false, null],
    [true, true, null],
    [false, true, 'onboarding'],
    [false, false, 'invoice_editor'],
  ])('loading %s, onboarding %s: %s', (loading, onboarding, expected) => {
    const s = run({ type: 'openInvoiceEditor', invoice: null });
    expect(screenName(s, loading, onboarding)).toBe(expected);
  });
});

describe('editor callbacks', () => {
  it('an invoice editor opened from the dashboard and closed shows the dashboard, invoices reloaded', () => {
    const s = run({ type: 'openInvoiceEditor', invoice }, { type: 'invoiceEditorClosed' });
    expect(s.page).toBe('dashboard');
    expect(visibleOverlay(s)).toBeNull();
    expect(s.invoiceEditor.invoice).toBeNull();
    expect(s.reload).toEqual({ businesses: 0, offertes: 0, invoices: 1, expenses: 0 });
  });

  it('a converted quote raises the quotes counter twice and opens the new invoice on the invoices page', () => {
    const s = run(
      { type: 'navigate', page: 'dashboard' },
      { type: 'openOfferteEditor', offerte },
      { type: 'offerteEditorSaved' },
      { type: 'offerteEditorClosed' },
      { type: 'offerteConverted', invoice },
    );
    expect(s.reload.offertes).toBe(2);
    expect(s.page).toBe('invoices');
    expect(visibleOverlay(s)).toBe('invoice_editor');
    expect(s.invoiceEditor.invoice).toBe(invoice);
  });

  it('a new quote makes the quotes page current, so closing it shows that page', () => {
    const s = run({ type: 'openOfferteEditor', offerte: null }, { type: 'offerteEditorClosed' });
    expect(s.page).toBe('offertes');
    expect(visibleOverlay(s)).toBeNull();
  });

  it('opening the source quote replaces the invoice editor', () => {
    const s = run({ type: 'openInvoiceEditor', invoice }, { type: 'sourceOfferteOpened', offerte });
    expect(s.invoiceEditor).toEqual({ open: false, invoice: null });
    expect(s.offerteEditor).toEqual({ open: true, offerte });
    expect(s.page).toBe('offertes');
    expect(s.reload.invoices).toBe(0);
  });

  it('making a credit note closes the invoice editor and holds the original with its lines', () => {
    const lines = [{ description: 'x' }] as never[];
    const s = run({ type: 'openInvoiceEditor', invoice }, { type: 'creditNoteRequested', invoice, lines });
    expect(s.invoiceEditor.open).toBe(false);
    expect(s.creditNoteEditor).toEqual({ open: true, creditNote: null, original: { invoice, lines } });

    const closed = frameReducer(s, { type: 'creditNoteEditorClosed' });
    expect(closed.creditNoteEditor).toEqual({ open: false, creditNote: null, original: null });
    expect(closed.reload.invoices).toBe(1);
  });

  it('leaving a credit note for its invoice drops it without a reload', () => {
    const s = run({ type: 'openCreditNote', creditNote: {} as never }, { type: 'creditNoteEditorLeftForInvoice' });
    expect(s.creditNoteEditor.open).toBe(false);
    expect(s.reload.invoices).toBe(0);
  });

  it.each([
    ['expense editor closed', [{ type: 'openExpenseEditor', expense: null }, { type: 'expenseEditorClosed' }], { expenses: 0 }],
    ['expense saved', [{ type: 'openExpenseEditor', expense: null }, { type: 'expenseEditorSaved' }], { expenses: 1 }],
    ['invoice saved keeps its editor', [{ type: 'openInvoiceEditor', invoice }, { type: 'invoiceEditorSaved' }], { invoices: 1 }],
    ['credit note saved', [{ type: 'openCreditNote', creditNote: {} as never }, { type: 'creditNoteEditorSaved' }], { invoices: 1 }],
  ] as [string, FrameAction[], Partial<FrameState['reload']>][])('%s', (_, actions, counters) => {
    expect(run(...actions).reload).toMatchObject(counters);
  });

  it('expense editor stays open after saving', () => {
    expect(run({ type: 'openExpenseEditor', expense: null }, { type: 'expenseEditorSaved' }).expenseEditor.open).toBe(true);
  });
});

describe('relations and contacts', () => {
  it('a relation saved from the editor opened from its detail shows the saved relation in the detail over the relations page', () => {
    const saved = { ...business, name: 'Nieuwe naam' };
    const s = run(
      { type: 'navigate', page: 'dashboard' },
      { type: 'openBusinessDetail', business },
      { type: 'openBusinessEditor', business },
      { type: 'businessEditorSaved', business: saved },
    );
    expect(s.page).toBe('businesses');
    expect(s.reload.businesses).toBe(1);
    expect(visibleOverlay(s)).toBe('business_detail');
    expect(s.detailBusiness).toBe(saved);
  });

  it('another relation saved leaves the detail view with its own', () => {
    const s = run(
      { type: 'openBusinessDetail', business },
      { type: 'openBusinessEditor', business: null },
      { type: 'businessEditorSaved', business: { ...business, id: 'b2', name: 'Ander' } },
    );
    expect(s.detailBusiness).toBe(business);
  });

  it('a saved contact hands both detail views fresh copies and closes the editor', () => {
    const before = run(
      { type: 'openBusinessDetail', business },
      { type: 'viewContact', contact, business },
      { type: 'contactDetailEdit', contact },
    );
    expect(before.contactEditor).toEqual({ open: true, contact, businessId: 'b1' });

    const s = frameReducer(before, { type: 'contactEditorSaved' });
    expect(s.contactEditor).toEqual({ open: false, contact: null, businessId: '' });
    expect(s.detailBusiness).toEqual(business);
    expect(s.detailBusiness).not.toBe(business);
    expect(s.detailContact).toEqual(contact);
    expect(s.detailContact).not.toBe(contact);
    expect(visibleOverlay(s)).toBe('contact_detail');
  });

  it('a deleted contact refreshes the relation detail', () => {
    const s = run(
      { type: 'openBusinessDetail', business },
      { type: 'viewContact', contact, business },
      { type: 'contactDeleted' },
      { type: 'contactDetailClosed' },
    );
    expect(s.detailBusiness).toEqual(business);
    expect(s.detailBusiness).not.toBe(business);
    expect(visibleOverlay(s)).toBe('business_detail');
  });

  it('adding a contact opens an empty editor for the relation', () => {
    const s = run({ type: 'openBusinessDetail', business }, { type: 'addContact', businessId: 'b1' });
    expect(s.contactEditor).toEqual({ open: true, contact: null, businessId: 'b1' });
    expect(frameReducer(s, { type: 'contactEditorClosed' }).contactEditor.businessId).toBe('');
  });
});
