import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';
import type { Invoice } from '../api/invoices';

export interface VatPageProps {
  onOpenInvoice: (invoice: Invoice) => void;
}

export function VatPage(_props: VatPageProps) {
  return <ScreenPlaceholder title="BTW" />;
}
