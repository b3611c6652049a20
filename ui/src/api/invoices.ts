// The client of the invoice commands: the Invoice record, its lines, the list's counts.
// Commands: get_invoices (the list, its newest with counts or relations, a relation's, one by id), the line, write,
// status and delete commands. Their rules live in the core, src/commands/invoice_list.cpp and
// invoice_writes.cpp. The invoice's PDF and its refusal before it leaves are pdfExport.ts's, exported here too for
// the invoice screens.
import type { Business } from './businesses';
import { defineCommands } from './client';
import type { DocumentLine } from './lines';

export interface Invoice {
  id: string;
  company_id: string;
  business_id: string;
  contact_id: string | null;
  invoice_number: string;
  invoice_date: string;
  due_date: string;
  status: string;
  subtotal: number;
  vat_total: number;
  total: number;
  paid_at: string | null;
  sent_at: string | null;
  notes: string | null;
  created_at: string;
  /**
   * What it still asks to be paid, as the lists read it (its total less its
   * sent credit notes while sent or overdue, else 0); absent elsewhere.
   */
  outstanding: number | null;
  /**
   * Where it stands on every screen, as the lists read it: its effective
   * status, or "credited" while sent and credited in full; absent elsewhere.
   */
  standing: string | null;
  /** What a new credit note may still credit on it (drafts counted), as the lists read it; absent elsewhere. */
  creditable: number | null;
  /** Sent or paid, ever: its content is final; as the lists read it, absent elsewhere. */
  issued: boolean | null;
}

export interface InvoiceLine extends DocumentLine {
  invoice_id: string | null;
}

export const invoiceCommands = defineCommands({
  get_invoices: ['limit', 'withBusinesses', 'withCounts', 'businessId', 'invoiceId', 'search', 'withStatusCounts'],
  get_invoice_lines: ['invoiceId'],
  create_invoice_with_lines: ['request'],
  update_invoice: ['invoice', 'lines'],
  update_invoice_lines: ['invoiceId', 'lines'],
  update_invoice_status: ['invoiceId', 'status', 'paymentDate'],
  delete_invoice: ['id'],
});

export const getInvoices = () => invoiceCommands.get_invoices.call<Invoice[]>({ limit: undefined, withBusinesses: undefined, withCounts: undefined, businessId: undefined, invoiceId: undefined, search: undefined, withStatusCounts: undefined });
/** One relation's invoices, in the same order. */
export const getRelationInvoices = (businessId: string) =>
  invoiceCommands.get_invoices.call<Invoice[]>({ limit: undefined, withBusinesses: undefined, withCounts: undefined, businessId, invoiceId: undefined, search: undefined, withStatusCounts: undefined });
/** One invoice as the list shows it (its effective status), or undefined when it is gone. */
export const getInvoice = (invoiceId: string) =>
  invoiceCommands.get_invoices
    .call<Invoice[]>({ limit: undefined, withBusinesses: undefined, withCounts: undefined, businessId: undefined, invoiceId, search: undefined, withStatusCounts: undefined })
    .then((found) => found[0] as Invoice | undefined);
/** The first `count` of that list: the latest invoice dates. */
export const getNewestInvoices = (count: number) =>
  invoiceCommands.get_invoices.call<Invoice[]>({ limit: count, withBusinesses: undefined, withCounts: undefined, businessId: undefined, invoiceId: undefined, search: undefined, withStatusCounts: undefined });

export interface InvoicesWithBusinesses {
  invoices: Invoice[];
  /** The active relations those invoices name, as `getBusinesses()` lists them. */
  businesses: Business[];
}

/** The newest `count` invoices and their relations in one answer. */
export const getNewestInvoicesWithBusinesses = (count: number) =>
  invoiceCommands.get_invoices.call<InvoicesWithBusinesses>({ limit: count, withBusinesses: true, withCounts: undefined, businessId: undefined, invoiceId: undefined, search: undefined, withStatusCounts: undefined });

/** How many invoices there are, in all and by effective status (an overdue one only as overdue). */
export interface InvoiceCounts {
  all: number;
  draft: number;
  sent: number;
  paid: number;
  overdue: number;
}

/** The start of the list with what a screen of it needs of the rest. */
export interface NewestInvoices {
  invoices: Invoice[];
  /** Over every invoice. */
  counts: InvoiceCounts;
  /** Per listed invoice with sent credit notes, the sum of their totals. */
  credited: Record<string, number>;
  /** How many credit notes there are. */
  credit_note_count: number;
}

/** The first `count` of that list with the counts of all invoices. */
export const getNewestInvoicesCounted = (count: number) =>
  invoiceCommands.get_invoices.call<NewestInvoices>({
    limit: count,
    withBusinesses: undefined,
    withCounts: true,
    businessId: undefined,
    invoiceId: undefined,
    search: undefined,
    withStatusCounts: undefined,
  });

/** The first invoices a search keeps and how many it keeps in all. */
export interface FoundInvoices extends Omit<NewestInvoices, 'counts'> {
  /** How many invoices the search keeps in all. */
  found: number;
}

/**
 * The first `count` invoices whose number or customer holds `search`, as the
 * list's own search keeps them, answered by the core while the whole list
 * is still on its way; without the status counts, which the newest page
 * brought already.
 */
export const searchInvoicesInCore = (search: string, count: number) =>
  invoiceCommands.get_invoices.call<FoundInvoices>({
    limit: count,
    withBusinesses: undefined,
    withCounts: true,
    businessId: undefined,
    invoiceId: undefined,
    search,
    withStatusCounts: false,
  });
export const getInvoiceLines = (invoiceId: string) =>
  invoiceCommands.get_invoice_lines.call<InvoiceLine[]>({ invoiceId });
/** Stores a new invoice with its lines; resolves with it under its new number. */
export const createInvoiceWithLines = (invoice: Invoice, lines: InvoiceLine[]) =>
  invoiceCommands.create_invoice_with_lines.call<Invoice>({ request: { invoice, lines } });
/** Saves the header; with `lines`, replaces the lines in the same transaction. */
export const updateInvoice = (invoice: Invoice, lines?: InvoiceLine[]) =>
  invoiceCommands.update_invoice.call<null>({ invoice, lines: lines ?? null });
export const updateInvoiceLines = (invoiceId: string, lines: InvoiceLine[]) =>
  invoiceCommands.update_invoice_lines.call<null>({ invoiceId, lines });
/** Sets the status; "paid" with `paymentDate` ("YYYY-MM-DD") is stamped on that day, without one now. */
export const updateInvoiceStatus = (invoiceId: string, status: string, paymentDate?: string) =>
  invoiceCommands.update_invoice_status.call<null>({ invoiceId, status, paymentDate: paymentDate ?? null });
export const deleteInvoice = (id: string) => invoiceCommands.delete_invoice.call<null>({ id });
export { exportInvoicePdf, getIssueRefusal } from './pdfExport';
