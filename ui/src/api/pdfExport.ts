// The client of the PDF commands: each kind of document written as a PDF, the
// company's sample invoice, and what the core would refuse before a document leaves.
// Commands: get_issue_refusal, render_invoice_preview, export_credit_note_pdf, export_invoice_pdf and
// export_offerte_pdf. Their rules live in the core, src/commands/pdf_export.cpp.
import { defineCommands } from './client';
import type { Company, InvoicePreview } from './company';
import { recordFeature } from './telemetry';

// What a PDF export answers when asked for its notice: the written path and
// what the user should know about the PDF (why the logo is left out), or null.
export interface PdfExportAnswer {
  path: string;
  notice: string | null;
}

export const pdfExportCommands = defineCommands({
  get_issue_refusal: ['invoiceId', 'offerteId'],
  render_invoice_preview: ['company'],
  export_credit_note_pdf: ['creditNoteId', 'path', 'withNotice'],
  export_invoice_pdf: ['invoiceId', 'path', 'withNotice'],
  export_offerte_pdf: ['offerteId', 'path', 'withNotice'],
});

/**
 * What the core would answer sending, exporting or mailing this draft invoice
 * (or this quote) now, in Dutch (under the KOR a line that charges VAT), or
 * null when it may leave the program: the editors say it before the button.
 */
export const getIssueRefusal = (which: { invoiceId: string } | { offerteId: string }) =>
  pdfExportCommands.get_issue_refusal.call<string | null>(
    'invoiceId' in which ? { invoiceId: which.invoiceId, offerteId: undefined } : { invoiceId: undefined, offerteId: which.offerteId },
  );

/** The sample invoice for the company record as given (unsaved appearance choices included). */
export const renderInvoicePreview = (company: Company) =>
  pdfExportCommands.render_invoice_preview.call<InvoicePreview>({ company });

/** Writes the invoice's PDF at `path`; resolves with that path and its notice. The screen records the feature. */
export const exportInvoicePdf = (invoiceId: string, path: string) =>
  pdfExportCommands.export_invoice_pdf.call<PdfExportAnswer>({ invoiceId, path, withNotice: true });

export async function exportCreditNotePdf(creditNoteId: string, path: string): Promise<PdfExportAnswer> {
  const written = await pdfExportCommands.export_credit_note_pdf.call<PdfExportAnswer>({ creditNoteId, path, withNotice: true });
  recordFeature('credit_note_pdf_export');
  return written;
}

export async function exportOffertePdf(offerteId: string, path: string): Promise<PdfExportAnswer> {
  const written = await pdfExportCommands.export_offerte_pdf.call<PdfExportAnswer>({ offerteId, path, withNotice: true });
  recordFeature('offerte_pdf_export');
  return written;
}
