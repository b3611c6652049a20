// The invoice editor's reads, its form and lines made from a stored invoice, and the writes
// that store them again. Calls get_businesses, get_invoice_lines, get_company,
// get_offerte_for_invoice, get_credit_notes (the invoice's), get_printed_relation,
// create_invoice_with_lines and update_invoice. Dates: domain/documentDates.ts; lines: domain/lineMath.ts.
import { getBusinesses, getPrintedRelation } from '../api/businesses';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import { getInvoiceCreditNotes } from '../api/creditNotes';
import type { CreditNote } from '../api/creditNotes';
import { createInvoiceWithLines, getInvoiceLines, updateInvoice } from '../api/invoices';
import type { Invoice, InvoiceLine } from '../api/invoices';
import { getOfferteForInvoice } from '../api/offertes';
import type { OfferteForInvoice } from '../api/offertes';
import { addDays, localToday } from '../domain/documentDates';
import { editorLineOf, linesProblem, lineToStore, newEditorLine, newLineRate } from '../domain/lineMath';
import type { EditorLine } from '../domain/lineMath';
import { dateReason } from '../kit/DateField';
import type { LinesToSave } from '../kit/documents/linesToSave';
import type { InvoiceForm } from './InvoiceDetails';

export const NO_CUSTOMER_REASON = 'Kies een klant.';
const NO_LINE = 'Voeg ten minste één factuurregel toe met omschrijving, aantal en prijs.';

/** What keeps this invoice from being saved as it stands, naming it; null when nothing does. */
export function saveBlocker(form: InvoiceForm, lines: readonly EditorLine[], company: Company | null): string | null {
  if (form.business_id === '') return NO_CUSTOMER_REASON;
  return (
    dateReason('factuurdatum', form.invoice_date) ??
    dateReason('vervaldatum', form.due_date) ??
    linesProblem(lines, company, NO_LINE)
  );
}

/** The form's fields a change is looked for in. */
export const FORM_FIELDS: (keyof InvoiceForm)[] = ['business_id', 'invoice_date', 'due_date', 'notes'];

/** A new invoice's form: dated today, due its term in days after. */
export function newForm(days = 30): InvoiceForm {
  const today = localToday();
  return { business_id: '', invoice_date: today, due_date: addDays(today, days), notes: '' };
}

export function formOf(invoice: Invoice): InvoiceForm {
  return {
    business_id: invoice.business_id,
    invoice_date: invoice.invoice_date,
    due_date: invoice.due_date,
    notes: invoice.notes ?? '',
  };
}

/** The editor lines of an invoice: its stored lines, else one line made from its totals. */
export function linesOf(invoice: Invoice | null, stored: InvoiceLine[], kor: boolean): EditorLine[] {
  if (stored.length > 0) return stored.map(editorLineOf);
  if (!invoice) return [newEditorLine(newLineRate(kor))];
  const rate = invoice.vat_total > 0 && invoice.subtotal !== 0 ? Math.round((invoice.vat_total / invoice.subtotal) * 100) : 21;
  return [{ description: 'Werkzaamheden', quantity: 1, unit_price_euros: invoice.subtotal / 100, vat_rate: rate }];
}

/** The lines a credit note on this sent invoice starts from, in cents as stored. */
export function creditLinesOf(invoice: Invoice, lines: readonly EditorLine[]): InvoiceLine[] {
  const out: InvoiceLine[] = [];
  for (const line of lines) {
    const stored = lineToStore(line);
    if (stored) out.push({ id: line.id ?? '', invoice_id: invoice.id, ...stored, created_at: null });
  }
  return out;
}

/**
 * Stores the form and the lines in one write: `invoice` rewritten, or a new
 * draft of the company created. Resolves with the stored invoice (for an
 * existing one, the record as it was before the write).
 */
export async function storeInvoice(
  invoice: Invoice | null,
  form: InvoiceForm,
  companyId: string,
  { totals, stored }: LinesToSave,
): Promise<Invoice> {
  const notes = form.notes === '' ? null : form.notes;
  const amounts = { subtotal: totals.subtotal, vat_total: totals.vatTotal, total: totals.total };
  const dates = { business_id: form.business_id, invoice_date: form.invoice_date, due_date: form.due_date };
  if (invoice) {
    const payload = stored.map((l) => ({ id: null, invoice_id: null, ...l, created_at: null }));
    await updateInvoice({ ...invoice, ...dates, notes, ...amounts }, payload);
    return invoice;
  }
  const header = {
    id: '',
    company_id: companyId,
    business_id: form.business_id,
    invoice_number: '',
    invoice_date: form.invoice_date,
    due_date: form.due_date,
    status: 'draft',
    ...amounts,
    ...(notes === null ? {} : { notes }),
    created_at: '',
  } as Invoice;
  return createInvoiceWithLines(
    header,
    stored.map((l) => ({ id: '', invoice_id: '', ...l }) as InvoiceLine),
  );
}

/** What the editor shows beside an invoice's own fields; for a new invoice (null) only the first three. */
export interface InvoiceSources {
  businesses: Business[];
  lines: InvoiceLine[];
  company: Company;
  /** The quote it was made from; a failed read counts as none. */
  offerte: OfferteForInvoice | null;
  /** Its credit notes; a failed read counts as none. */
  creditNotes: CreditNote[];
  /** The relation it printed; a failed read counts as none. */
  printed: Business | null;
}

/** Reads the relations, lines and company together, then for a stored invoice what comes from it. */
export async function readInvoiceSources(target: Invoice | null): Promise<InvoiceSources> {
  const [businesses, lines, company] = await Promise.all([
    getBusinesses(),
    target ? getInvoiceLines(target.id) : Promise.resolve<InvoiceLine[]>([]),
    getCompany(),
  ]);
  if (!target) return { businesses, lines, company, offerte: null, creditNotes: [], printed: null };
  const [offerte, creditNotes, printed] = await Promise.all([
    getOfferteForInvoice(target.id).catch(() => null),
    getInvoiceCreditNotes(target.id).catch(() => []),
    getPrintedRelation(target.id).catch(() => null),
  ]);
  return { businesses, lines, company, offerte, creditNotes, printed };
}
