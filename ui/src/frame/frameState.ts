// What the frame holds besides the start road: the current page, the editors
// and detail views that may lie in front of it, and the reload counters of
// the list pages. Every change is one action, so the frame's rules can be
// read (and checked) in one place.
import type { Business } from '../api/businesses';
import type { BusinessContact } from '../api/contacts';
import type { CreditNote } from '../api/creditNotes';
import type { Expense } from '../api/expenses';
import type { Invoice, InvoiceLine } from '../api/invoices';
import type { Offerte } from '../api/offertes';
import type { PageId } from './navigation';

export type ListPage = 'businesses' | 'offertes' | 'invoices' | 'expenses';

export interface OriginalInvoice {
  invoice: Invoice;
  lines: InvoiceLine[];
}

export interface FrameState {
  page: PageId;
  offerteEditor: { open: boolean; offerte: Offerte | null };
  creditNoteEditor: {
    open: boolean;
    creditNote: CreditNote | null;
    original: OriginalInvoice | null;
  };
  invoiceEditor: { open: boolean; invoice: Invoice | null };
  customizationOpen: boolean;
  expenseEditor: { open: boolean; expense: Expense | null };
  categoriesOpen: boolean;
  businessEditor: { open: boolean; business: Business | null };
  /** The contact editor's contact (null: a new one) and the relation it belongs to ("" when none). */
  contactEditor: { open: boolean; contact: BusinessContact | null; businessId: string };
  contactDetailOpen: boolean;
  businessDetailOpen: boolean;
  /** The relation the detail views show, and the contact of the contact detail. */
  detailBusiness: Business | null;
  detailContact: BusinessContact | null;
  reload: Record<ListPage, number>;
}

export function initialFrameState(): FrameState {
  return {
    page: 'dashboard',
    offerteEditor: { open: false, offerte: null },
    creditNoteEditor: { open: false, creditNote: null, original: null },
    invoiceEditor: { open: false, invoice: null },
    customizationOpen: false,
    expenseEditor: { open: false, expense: null },
    categoriesOpen: false,
    businessEditor: { open: false, business: null },
    contactEditor: { open: false, contact: null, businessId: '' },
    contactDetailOpen: false,
    businessDetailOpen: false,
    detailBusiness: null,
    detailContact: null,
    reload: { businesses: 0, offertes: 0, invoices: 0, expenses: 0 },
  };
}

export type FrameAction =
  | { type: 'navigate'; page: PageId }
  | { type: 'reloadList'; page: ListPage }
  | { type: 'openInvoiceEditor'; invoice: Invoice | null }
  | { type: 'openOfferteEditor'; offerte: Offerte | null }
  | { type: 'openExpenseEditor'; expense: Expense | null }
  | { type: 'openBusinessEditor'; business: Business | null }
  | { type: 'invoiceEditorClosed' }
  | { type: 'invoiceEditorSaved' }
  | { type: 'sourceOfferteOpened'; offerte: Offerte }
  | { type: 'creditNoteRequested'; invoice: Invoice; lines: InvoiceLine[] }
  | { type: 'openCreditNote'; creditNote: CreditNote }
  | { type: 'creditNoteEditorClosed' }
  | { type: 'creditNoteEditorSaved' }
  | { type: 'creditNoteEditorLeftForInvoice' }
  | { type: 'offerteEditorClosed' }
  | { type: 'offerteEditorSaved' }
  | { type: 'offerteConverted'; invoice: Invoice }
  | { type: 'openCustomization' }
  | { type: 'customizationBack' }
  | { type: 'expenseEditorClosed' }
  | { type: 'expenseEditorSaved' }
  | { type: 'openCategories' }
  | { type: 'categoriesBack' }
  | { type: 'businessEditorClosed' }
  | { type: 'businessEditorSaved'; business: Business }
  | { type: 'openBusinessDetail'; business: Business }
  | { type: 'businessDetailClosed' }
  | { type: 'addContact'; businessId: string }
  | { type: 'viewContact'; contact: BusinessContact; business: Business }
  | { type: 'editContact'; contact: BusinessContact; businessId: string }
  | { type: 'contactEditorClosed' }
  | { type: 'contactEditorSaved' }
  | { type: 'contactDetailClosed' }
  | { type: 'contactDetailEdit'; contact: BusinessContact }
  | { type: 'contactDeleted' };

function bump(s: FrameState, page: ListPage): FrameState {
  return { ...s, reload: { ...s.reload, [page]: s.reload[page] + 1 } };
}

/** A new object with the same content, so a view holding it loads afresh. */
function fresh<T extends object>(record: T | null): T | null {
  return record ? { ...record } : null;
}

const closedInvoiceEditor = { open: false, invoice: null };
const closedCreditNoteEditor = { open: false, creditNote: null, original: null };
const closedContactEditor = { open: false, contact: null, businessId: '' };

export function frameReducer(s: FrameState, a: FrameAction): FrameState {
  switch (a.type) {
    case 'navigate':
      return { ...s, page: a.page };
    case 'reloadList':
      return bump(s, a.page);
    case 'openInvoiceEditor':
      return { ...s, invoiceEditor: { open: true, invoice: a.invoice } };
    case 'openOfferteEditor':
      return { ...s, offerteEditor: { open: true, offerte: a.offerte }, page: 'offertes' };
    case 'openExpenseEditor':
      return { ...s, expenseEditor: { open: true, expense: a.expense } };
    case 'openBusinessEditor':
      return { ...s, businessEditor: { open: true, business: a.business } };

    case 'invoiceEditorClosed':
      return bump({ ...s, invoiceEditor: closedInvoiceEditor }, 'invoices');
    case 'invoiceEditorSaved':
      return bump(s, 'invoices');
    case 'sourceOfferteOpened':
      return frameReducer(
        { ...s, invoiceEditor: closedInvoiceEditor },
        { type: 'openOfferteEditor', offerte: a.offerte },
      );
    case 'creditNoteRequested':
      return {
        ...s,
        invoiceEditor: closedInvoiceEditor,
        creditNoteEditor: {
          open: true,
          creditNote: null,
          original: { invoice: a.invoice, lines: a.lines },
        },
      };
    case 'openCreditNote':
      return {
        ...s,
        creditNoteEditor: { open: true, creditNote: a.creditNote, original: null },
      };

    case 'creditNoteEditorClosed':
      return bump({ ...s, creditNoteEditor: closedCreditNoteEditor }, 'invoices');
    case 'creditNoteEditorSaved':
      return bump(s, 'invoices');
    case 'creditNoteEditorLeftForInvoice':
      return { ...s, creditNoteEditor: closedCreditNoteEditor };

    case 'offerteEditorClosed':
      return bump({ ...s, offerteEditor: { open: false, offerte: null } }, 'offertes');
    case 'offerteEditorSaved':
      return bump(s, 'offertes');
    case 'offerteConverted':
      return { ...s, page: 'invoices', invoiceEditor: { open: true, invoice: a.invoice } };

    case 'openCustomization':
      return { ...s, customizationOpen: true };
    case 'customizationBack':
      return { ...s, customizationOpen: false };

    case 'expenseEditorClosed':
      return { ...s, expenseEditor: { open: false, expense: null } };
    case 'expenseEditorSaved':
      return bump(s, 'expenses');
    case 'openCategories':
      return { ...s, categoriesOpen: true };
    case 'categoriesBack':
      return { ...s, categoriesOpen: false };

    case 'businessEditorClosed':
      return { ...s, businessEditor: { open: false, business: null } };
    case 'businessEditorSaved':
      // A detail view open behind the editor shows the relation as saved.
      return bump(
        {
          ...s,
          businessEditor: { open: false, business: null },
          page: 'businesses',
          detailBusiness:
            s.detailBusiness && s.detailBusiness.id === a.business.id ? a.business : s.detailBusiness,
        },
        'businesses',
      );
    case 'openBusinessDetail':
      return { ...s, businessDetailOpen: true, detailBusiness: a.business };
    case 'businessDetailClosed':
      return { ...s, businessDetailOpen: false, detailBusiness: null };
    case 'addContact':
      return { ...s, contactEditor: { open: true, contact: null, businessId: a.businessId } };
    case 'viewContact':
      return {
        ...s,
        contactDetailOpen: true,
        detailContact: a.contact,
        detailBusiness: a.business,
      };
    case 'editContact':
      return {
        ...s,
        contactEditor: { open: true, contact: a.contact, businessId: a.businessId },
      };

    case 'contactEditorClosed':
      return { ...s, contactEditor: closedContactEditor };
    case 'contactEditorSaved':
      return {
        ...s,
        contactEditor: closedContactEditor,
        detailBusiness: fresh(s.detailBusiness),
        detailContact: fresh(s.detailContact),
      };
    case 'contactDetailClosed':
      return { ...s, contactDetailOpen: false, detailContact: null };
    case 'contactDetailEdit':
      return {
        ...s,
        contactEditor: {
          open: true,
          contact: a.contact,
          businessId: s.detailBusiness?.id ?? '',
        },
      };
    case 'contactDeleted':
      return { ...s, detailBusiness: fresh(s.detailBusiness) };
  }
}

export type OverlayId =
  | 'offerte_editor'
  | 'credit_note_editor'
  | 'invoice_editor'
  | 'invoice_customization'
  | 'expense_editor'
  | 'expense_categories'
  | 'business_editor'
  | 'contact_editor'
  | 'contact_detail'
  | 'business_detail';

/** The overlays in the order in which they win; the id is also the screen name. */
const OVERLAYS: { id: OverlayId; open: (s: FrameState) => boolean; shows: (s: FrameState) => boolean }[] = [
  { id: 'offerte_editor', open: (s) => s.offerteEditor.open, shows: () => true },
  { id: 'credit_note_editor', open: (s) => s.creditNoteEditor.open, shows: () => true },
  { id: 'invoice_editor', open: (s) => s.invoiceEditor.open, shows: () => true },
  { id: 'invoice_customization', open: (s) => s.customizationOpen, shows: () => true },
  { id: 'expense_editor', open: (s) => s.expenseEditor.open, shows: () => true },
  { id: 'expense_categories', open: (s) => s.categoriesOpen, shows: () => true },
  { id: 'business_editor', open: (s) => s.businessEditor.open, shows: () => true },
  { id: 'contact_editor', open: (s) => s.contactEditor.open, shows: () => true },
  {
    id: 'contact_detail',
    open: (s) => s.contactDetailOpen,
    shows: (s) => s.detailContact !== null && s.detailBusiness !== null,
  },
  {
    id: 'business_detail',
    open: (s) => s.businessDetailOpen,
    shows: (s) => s.detailBusiness !== null,
  },
];

/** Whether any overlay flag is set: then the frame shows a full-window area. */
export function anyOverlayOpen(s: FrameState): boolean {
  return OVERLAYS.some((o) => o.open(s));
}

/** The overlay in front, or null when none can be shown (the page is shown instead). */
export function visibleOverlay(s: FrameState): OverlayId | null {
  return OVERLAYS.find((o) => o.open(s) && o.shows(s))?.id ?? null;
}

/** The screen name reported for usage telemetry; null while loading. */
export function screenName(s: FrameState, loading: boolean, onboarding: boolean): string | null {
  if (loading) return null;
  if (onboarding) return 'onboarding';
  return OVERLAYS.find((o) => o.open(s))?.id ?? s.page;
}
