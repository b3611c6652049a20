// The client of the quote commands: the Offerte record, its lines, defaults and figures.
// Commands: get_offertes, get_offerte, the line, write, status, archive, copy and conversion commands, the defaults
// Their rules live in the core, src/commands/offertes.cpp and offerte_writes.cpp. The quote's PDF is pdfExport.ts's,
// exported here too for the quote screens.
import { defineCommands } from './client';
import type { Invoice } from './invoices';
import type { DocumentLine } from './lines';
import { recordFeature } from './telemetry';

export interface Offerte {
  id: string;
  company_id: string;
  business_id: string;
  contact_id: string | null;
  offerte_number: string;
  offerte_date: string;
  valid_until: string;
  status: string;
  effective_status: string;
  subject: string | null;
  intro_text: string | null;
  outro_text: string | null;
  subtotal: number;
  vat_total: number;
  total: number;
  invoice_id: string | null;
  notes: string | null;
  archived_at: string | null;
  created_at: string;
  updated_at: string;
}

export interface OfferteLine extends DocumentLine {
  offerte_id: string | null;
}

/** The fields of a new quote as the create command takes them. */
export interface NewOfferte {
  company_id: string;
  business_id: string;
  contact_id: string | null;
  offerte_date: string;
  valid_until: string;
  subject: string | null;
  intro_text: string | null;
  outro_text: string | null;
  notes: string | null;
}

export interface OfferteForInvoice {
  offerte_id: string;
  offerte_number: string;
}

export interface OfferteDashboardStats {
  open_offertes_count: number;
  open_offertes_value: number;
}

export interface OfferteDefaults {
  intro_text: string | null;
  outro_text: string | null;
}

export const offerteCommands = defineCommands({
  get_offertes: [],
  get_offerte: ['offerteId'],
  get_offerte_lines: ['offerteId'],
  create_offerte_with_lines: ['request'],
  update_offerte: ['request'],
  update_offerte_status: ['offerteId', 'newStatus'],
  get_offerte_defaults: [],
  update_offerte_defaults: ['introText', 'outroText'],
  delete_offerte: ['offerteId'],
  archive_offerte: ['offerteId'],
  unarchive_offerte: ['offerteId'],
  duplicate_offerte: ['offerteId'],
  convert_offerte_to_invoice: ['offerteId', 'dueDate'],
  get_offerte_for_invoice: ['invoiceId'],
  get_offerte_dashboard_stats: [],
});

export const getOffertes = () => offerteCommands.get_offertes.call<Offerte[]>();
export const getOfferte = (offerteId: string) => offerteCommands.get_offerte.call<Offerte>({ offerteId });
export const getOfferteLines = (offerteId: string) =>
  offerteCommands.get_offerte_lines.call<OfferteLine[]>({ offerteId });
export const createOfferteWithLines = (offerte: NewOfferte, lines: OfferteLine[]) =>
  offerteCommands.create_offerte_with_lines.call<Offerte>({ request: { offerte, lines } });
export const updateOfferte = (offerte: Offerte, lines: OfferteLine[]) =>
  offerteCommands.update_offerte.call<null>({ request: { offerte, lines } });
export const updateOfferteStatus = (offerteId: string, newStatus: string) =>
  offerteCommands.update_offerte_status.call<null>({ offerteId, newStatus });
export const getOfferteDefaults = () => offerteCommands.get_offerte_defaults.call<OfferteDefaults>();
export const updateOfferteDefaults = (
  introText: string | null | undefined,
  outroText: string | null | undefined,
) => offerteCommands.update_offerte_defaults.call<null>({ introText, outroText });
export const deleteOfferte = (offerteId: string) => offerteCommands.delete_offerte.call<null>({ offerteId });

export async function archiveOfferte(offerteId: string): Promise<void> {
  await offerteCommands.archive_offerte.call<null>({ offerteId });
  recordFeature('offerte_archived');
}

export async function unarchiveOfferte(offerteId: string): Promise<void> {
  await offerteCommands.unarchive_offerte.call<null>({ offerteId });
  recordFeature('offerte_unarchived');
}

export const duplicateOfferte = (offerteId: string) =>
  offerteCommands.duplicate_offerte.call<Offerte>({ offerteId });

export async function convertOfferteToInvoice(offerteId: string, dueDate?: string | null): Promise<Invoice> {
  const invoice = await offerteCommands.convert_offerte_to_invoice.call<Invoice>({ offerteId, dueDate });
  recordFeature('offerte_converted_to_invoice');
  return invoice;
}

export { exportOffertePdf } from './pdfExport';

export const getOfferteForInvoice = (invoiceId: string) =>
  offerteCommands.get_offerte_for_invoice.call<OfferteForInvoice | null>({ invoiceId });
/** The number and value of the sent, unexpired, unarchived quotes. */
export const getOfferteDashboardStats = () =>
  offerteCommands.get_offerte_dashboard_stats.call<OfferteDashboardStats>();
