import type { CreditNote } from '../api/creditNotes';
import type { Invoice, InvoiceLine } from '../api/invoices';
import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';

export interface InvoiceEditorProps {
  invoice: Invoice | null;
  onClose: () => void;
  onSave: () => void;
  /** Opens the quote the invoice was made from; a failure comes back here. */
  onOpenOfferte: (offerteId: string) => Promise<void>;
  onCreateCreditNote: (invoice: Invoice, lines: InvoiceLine[]) => void;
  onOpenCreditNote: (creditNote: CreditNote) => void;
}

export function InvoiceEditor({ invoice, onClose }: InvoiceEditorProps) {
  return (
    <ScreenPlaceholder
      title={invoice ? `Factuur ${invoice.invoice_number}` : 'Nieuwe factuur'}
      onBack={onClose}
    />
  );
}
