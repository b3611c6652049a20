import type { CreditNote } from '../api/creditNotes';
import type { Invoice } from '../api/invoices';
import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';

export interface InvoicesPageProps {
  onEditInvoice: (invoice: Invoice | null) => void;
  onEditCreditNote: (creditNote: CreditNote) => void;
  onOpenCustomization: () => void;
}

export function InvoicesPage(_props: InvoicesPageProps) {
  return <ScreenPlaceholder title="Facturen" />;
}
