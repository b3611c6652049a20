// What the credit-note editor reads when it opens a credit note (or starts a
// new one on an invoice): the company, the credited invoice with what its
// credit notes credit, the relation, the form and the lines. Calls
// get_businesses, get_company, get_invoices and get_credit_notes (by the
// invoice's id), get_credit_note_lines, get_printed_relation and, under the
// KOR, get_invoice_lines. Puts nothing in place: the editor does.
import { getBusinesses, getPrintedRelation } from '../api/businesses';
import type { Business } from '../api/businesses';
import { getCompany } from '../api/company';
import type { Company } from '../api/company';
import { getCreditNoteLines, getInvoiceCreditNotes } from '../api/creditNotes';
import type { CreditNote } from '../api/creditNotes';
import { getInvoice, getInvoiceLines } from '../api/invoices';
import type { Invoice, InvoiceLine } from '../api/invoices';
import { localToday } from '../domain/documentDates';
import { editorLineOf, newEditorLine, newLineRate } from '../domain/lineMath';
import type { EditorLine } from '../domain/lineMath';

export interface CreditNoteForm {
  credit_note_date: string;
  notes: string;
}

export const CREDIT_NOTE_FIELDS: (keyof CreditNoteForm)[] = ['credit_note_date', 'notes'];

/** A new credit note's form: dated today, no notes. */
export const newCreditNoteForm = (): CreditNoteForm => ({ credit_note_date: localToday(), notes: '' });

/** What the frame hands a new credit note: the invoice it credits and that invoice's lines. */
export interface HandedOver {
  invoice: Invoice | null;
  lines: InvoiceLine[] | null;
}

/** The invoice's credit notes as the limit needs them. */
export interface CreditedSoFar {
  invoice: Invoice | null;
  /** What the invoice's stored credit notes credit, this one included. */
  credited: number;
  /** This credit note's own stored total (0 for a new one). */
  ownStored: number;
}

export interface CreditNoteReading extends CreditedSoFar {
  company: Company;
  relation: Business | null;
  /** The rates the credited invoice charged: under the KOR a credit note may mirror them. */
  invoiceRates: number[];
  form: CreditNoteForm;
  lines: EditorLine[];
}

/** A new credit note's lines: the invoice's own (a full credit), else one empty line. */
function startingLines(invoiceLines: InvoiceLine[] | null, kor: boolean): EditorLine[] {
  if (!invoiceLines || invoiceLines.length === 0) return [newEditorLine(newLineRate(kor))];
  return invoiceLines.map((l) => ({
    description: l.description,
    quantity: l.quantity,
    unit_price_euros: l.unit_price / 100,
    vat_rate: l.vat_rate,
  }));
}

/** `invoice` as the core holds it now (`fallback` when it is not found), with what its credit notes credit. */
export async function readCredited(
  invoiceId: string,
  fallback: Invoice | null,
  creditNoteId: string | undefined,
): Promise<CreditedSoFar> {
  const [stored, notes] = await Promise.all([getInvoice(invoiceId), getInvoiceCreditNotes(invoiceId)]);
  return creditedOf(stored ?? fallback, notes, creditNoteId);
}

const creditedOf = (invoice: Invoice | null, notes: CreditNote[], creditNoteId: string | undefined): CreditedSoFar => ({
  invoice,
  credited: notes.reduce((sum, n) => sum + n.total, 0),
  ownStored: notes.find((n) => n.id === creditNoteId)?.total ?? 0,
});

/** Everything the editor shows of `target` (null: a new credit note on the handed-over invoice). */
export async function readCreditNote(target: CreditNote | null, given: HandedOver): Promise<CreditNoteReading> {
  const invoiceId = target?.original_invoice_id ?? given.invoice?.id;
  const [businesses, company, storedInvoice, notes] = await Promise.all([
    getBusinesses(),
    getCompany(),
    invoiceId ? getInvoice(invoiceId) : Promise.resolve(undefined),
    invoiceId ? getInvoiceCreditNotes(invoiceId) : Promise.resolve<CreditNote[]>([]),
  ]);
  const [stored, printed] = target
    ? await Promise.all([getCreditNoteLines(target.id), getPrintedRelation(target.id).catch(() => null)])
    : [[], null];
  const invoiceLines =
    given.lines ?? (company.is_kor && invoiceId ? await getInvoiceLines(invoiceId).catch(() => []) : []);
  const credited = creditedOf(storedInvoice ?? given.invoice ?? null, notes, target?.id);
  const businessId = target?.business_id ?? credited.invoice?.business_id;
  const blank = newEditorLine(newLineRate(company.is_kor));
  return {
    ...credited,
    company,
    // A sent credit note shows the relation it printed, whatever the record says now.
    relation: printed ?? businesses.find((b) => b.id === businessId) ?? null,
    invoiceRates: [...new Set(invoiceLines.map((l) => l.vat_rate))],
    form: target ? { credit_note_date: target.credit_note_date, notes: target.notes ?? '' } : newCreditNoteForm(),
    lines: target
      ? stored.length > 0
        ? stored.map(editorLineOf)
        : [blank]
      : startingLines(given.lines, company.is_kor),
  };
}

/** `note` as the core now holds it; undefined when it is no longer among its invoice's credit notes. */
export const readStoredCreditNote = async (note: Pick<CreditNote, 'id' | 'original_invoice_id'>) =>
  (await getInvoiceCreditNotes(note.original_invoice_id)).find((c) => c.id === note.id);
