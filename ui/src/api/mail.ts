// Handing an invoice or credit note to the user's own mail program: the core
// renders the PDF, opens a new message with the recipients and the subject,
// and opens the PDF so it can be attached.
import { defineCommands } from './client';

export const mailCommands = defineCommands({
  open_invoice_in_mail: ['invoiceId'],
  open_credit_note_in_mail: ['creditNoteId'],
});

export const openInvoiceInMail = (invoiceId: string) => mailCommands.open_invoice_in_mail.call<null>({ invoiceId });
export const openCreditNoteInMail = (creditNoteId: string) =>
  mailCommands.open_credit_note_in_mail.call<null>({ creditNoteId });
