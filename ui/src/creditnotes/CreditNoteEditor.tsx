import type { CreditNote } from '../api/creditNotes';
import type { Invoice, InvoiceLine } from '../api/invoices';
import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';

export interface CreditNoteEditorProps {
  creditNote: CreditNote | null;
  originalInvoice: Invoice | null;
  originalInvoiceLines: InvoiceLine[] | null;
  onClose: () => void;
  onSave: () => void;
  onOpenInvoice: (invoiceId: string) => void;
}

export function CreditNoteEditor({ creditNote, onClose }: CreditNoteEditorProps) {
  return (
    <ScreenPlaceholder
      title={creditNote ? `Creditnota ${creditNote.credit_note_number}` : 'Nieuwe creditnota'}
      onBack={onClose}
    />
  );
}
