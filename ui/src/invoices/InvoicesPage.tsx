import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';
import type { CreditNote, Invoice } from '../api/types';

export interface InvoicesPageProps {
  onEditInvoice: (invoice: Invoice | null) => void;
  onEditCreditNote: (creditNote: CreditNote) => void;
  onOpenCustomization: () => void;
}

export function InvoicesPage(_props: InvoicesPageProps) {
  return <ScreenPlaceholder title="Facturen" />;
}
