// The command client: one small function per core command. Each sends the
// command's argument keys (camelCase; records inside keep their snake_case
// fields) and returns the answer unchanged. Nothing is caught here: a failure
// reaches the calling screen as the core's error text.
import { invoke } from '../shell/platform';
import type {
  Business,
  BusinessContact,
  Company,
  CreditNote,
  CreditNoteDraft,
  CreditNoteLine,
  DashboardStats,
  Expense,
  ExpenseCategory,
  ExpenseLine,
  Invoice,
  InvoiceLine,
  InvoiceNotification,
  MonthlyExpenseTotal,
  MonthlyRevenue,
  NewOfferte,
  Offerte,
  OfferteDefaults,
  OfferteForInvoice,
  OfferteLine,
} from './types';

/** The general call for commands without a function of their own. */
export function invokeCommand<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return invoke<T>(command, args);
}

/** Records a used feature after a command succeeded; never waits, never fails the caller. */
export function recordFeature(name: string): void {
  telemetryRecordFeature(name).catch((error: unknown) => {
    console.warn('[Telemetry] recordFeature failed:', error);
  });
}

// ---- relations and contacts ----

export const getBusinesses = () => invoke<Business[]>('get_businesses');
export const createBusiness = (business: Business) =>
  invoke<Business>('create_business', { business });
export const updateBusiness = (business: Business) =>
  invoke<null>('update_business', { business });
export const deleteBusiness = (id: string) => invoke<null>('delete_business', { id });
export const getBusinessContacts = (businessId: string) =>
  invoke<BusinessContact[]>('get_business_contacts', { businessId });
export const createBusinessContact = (contact: BusinessContact) =>
  invoke<BusinessContact>('create_business_contact', { contact });
export const updateBusinessContact = (contact: BusinessContact) =>
  invoke<BusinessContact>('update_business_contact', { contact });
export const deleteBusinessContact = (id: string) =>
  invoke<null>('delete_business_contact', { id });

// ---- invoices ----

export const getInvoices = () => invoke<Invoice[]>('get_invoices');
export const getInvoiceLines = (invoiceId: string) =>
  invoke<InvoiceLine[]>('get_invoice_lines', { invoiceId });

// ---- expenses ----

export const getExpenses = () => invoke<Expense[]>('get_expenses');
export const getExpenseLines = (expenseId: string) =>
  invoke<ExpenseLine[]>('get_expense_lines', { expenseId });
export const markExpenseAsPaid = (expenseId: string) =>
  invoke<null>('mark_expense_as_paid', { expenseId });
export const updateExpenseLines = (expenseId: string, lines: ExpenseLine[]) =>
  invoke<null>('update_expense_lines', { expenseId, lines });

// ---- dashboard and reports ----

export const getDashboardStats = (companyId: string) =>
  invoke<DashboardStats>('get_dashboard_stats', { companyId });
/** Sends the year only; the reports screen calls the command itself for a quarter or month. */
export const getMonthlyRevenue = (year: number) =>
  invoke<MonthlyRevenue[]>('get_monthly_revenue', { year });
export const getMonthlyExpenses = (year: number) =>
  invoke<MonthlyExpenseTotal[]>('get_monthly_expenses', { year });
export const getAvailableMonths = (year: number) =>
  invoke<number[]>('get_available_months', { year });
export const getAvailableQuarters = (year: number) =>
  invoke<number[]>('get_available_quarters', { year });
export const getAvailableYears = () => invoke<number[]>('get_available_years');
export const getInvoiceNotifications = (daysBeforeDue = 7) =>
  invoke<InvoiceNotification[]>('get_invoice_notifications', { daysBeforeDue });

// ---- company ----

export const getCompany = () => invoke<Company>('get_company');
export const updateCompany = (company: Company) => invoke<null>('update_company', { company });

// ---- expense categories ----

export const getExpenseCategories = (companyId: string) =>
  invoke<ExpenseCategory[]>('get_expense_categories', { companyId });
export const createExpenseCategory = (category: ExpenseCategory) =>
  invoke<ExpenseCategory>('create_expense_category', { category });
export const updateExpenseCategory = (category: ExpenseCategory) =>
  invoke<ExpenseCategory>('update_expense_category', { category });
export const deleteExpenseCategory = (id: string) =>
  invoke<null>('delete_expense_category', { id });

// ---- quotes ----

export const getOffertes = () => invoke<Offerte[]>('get_offertes');
export const getOfferte = (offerteId: string) => invoke<Offerte>('get_offerte', { offerteId });
export const getOfferteLines = (offerteId: string) =>
  invoke<OfferteLine[]>('get_offerte_lines', { offerteId });
export const createOfferteWithLines = (offerte: NewOfferte, lines: OfferteLine[]) =>
  invoke<Offerte>('create_offerte_with_lines', { request: { offerte, lines } });
export const updateOfferte = (offerte: Offerte, lines: OfferteLine[]) =>
  invoke<null>('update_offerte', { request: { offerte, lines } });
export const updateOfferteStatus = (offerteId: string, newStatus: string) =>
  invoke<null>('update_offerte_status', { offerteId, newStatus });
export const getOfferteDefaults = () => invoke<OfferteDefaults>('get_offerte_defaults');
export const updateOfferteDefaults = (
  introText: string | null | undefined,
  outroText: string | null | undefined,
) => invoke<null>('update_offerte_defaults', { introText, outroText });
export const deleteOfferte = (offerteId: string) => invoke<null>('delete_offerte', { offerteId });

export async function archiveOfferte(offerteId: string): Promise<void> {
  await invoke<null>('archive_offerte', { offerteId });
  recordFeature('offerte_archived');
}

export async function unarchiveOfferte(offerteId: string): Promise<void> {
  await invoke<null>('unarchive_offerte', { offerteId });
  recordFeature('offerte_unarchived');
}

export const duplicateOfferte = (offerteId: string) =>
  invoke<Offerte>('duplicate_offerte', { offerteId });

export async function convertOfferteToInvoice(
  offerteId: string,
  dueDate?: string | null,
): Promise<Invoice> {
  const invoice = await invoke<Invoice>('convert_offerte_to_invoice', { offerteId, dueDate });
  recordFeature('offerte_converted_to_invoice');
  return invoice;
}

export async function exportOffertePdf(offerteId: string, path: string): Promise<string> {
  const written = await invoke<string>('export_offerte_pdf', { offerteId, path });
  recordFeature('offerte_pdf_export');
  return written;
}

export const getOfferteForInvoice = (invoiceId: string) =>
  invoke<OfferteForInvoice | null>('get_offerte_for_invoice', { invoiceId });

// ---- credit notes ----

export const getCreditNotes = () => invoke<CreditNote[]>('get_credit_notes');
export const getCreditNoteLines = (creditNoteId: string) =>
  invoke<CreditNoteLine[]>('get_credit_note_lines', { creditNoteId });

export async function createCreditNoteWithLines(
  draft: CreditNoteDraft,
  lines: CreditNoteLine[],
): Promise<CreditNote> {
  const request = {
    original_invoice_id: draft.original_invoice_id,
    credit_note_date: draft.credit_note_date,
    notes: draft.notes,
    lines,
  };
  const creditNote = await invoke<CreditNote>('create_credit_note_with_lines', { request });
  recordFeature('credit_note_created');
  return creditNote;
}

export const updateCreditNote = (id: string, credit_note_date: string, notes: string | null) =>
  invoke<null>('update_credit_note', { request: { id, credit_note_date, notes } });
export const updateCreditNoteLines = (creditNoteId: string, lines: CreditNoteLine[]) =>
  invoke<null>('update_credit_note_lines', { creditNoteId, lines });
export const updateCreditNoteStatus = (creditNoteId: string, status: string) =>
  invoke<null>('update_credit_note_status', { creditNoteId, status });
export const deleteCreditNote = (id: string) => invoke<null>('delete_credit_note', { id });

export async function exportCreditNotePdf(creditNoteId: string, path: string): Promise<string> {
  const written = await invoke<string>('export_credit_note_pdf', { creditNoteId, path });
  recordFeature('credit_note_pdf_export');
  return written;
}

// ---- telemetry ----

export const telemetryRecordScreenView = (screen: string) =>
  invoke<null>('telemetry_record_screen_view', { screen });
/** The meta value is accepted for callers' convenience and never sent. */
export const telemetryRecordFeature = (name: string, _meta?: unknown) =>
  invoke<null>('telemetry_record_feature', { name, meta: null });
export const telemetryRecordCrash = (message: string) =>
  invoke<null>('telemetry_record_crash', { message });
export const telemetryRecordUpdateCheck = (meta: unknown) =>
  invoke<null>('telemetry_record_update_check', { meta: meta ?? null });
export const telemetryGetOptOut = () => invoke<boolean>('telemetry_get_opt_out');
export const telemetrySetOptOut = (optOut: boolean) =>
  invoke<null>('telemetry_set_opt_out', { optOut });
