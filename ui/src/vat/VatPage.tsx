import type { Invoice } from '../api/invoices';
import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';

export interface VatPageProps {
  onOpenInvoice: (invoice: Invoice) => void;
}

export function VatPage(_props: VatPageProps) {
  return <ScreenPlaceholder title="BTW" />;
}
