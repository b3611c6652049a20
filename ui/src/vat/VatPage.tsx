import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';
import type { Invoice } from '../shell/types';

export interface VatPageProps {
  onOpenInvoice: (invoice: Invoice) => void;
}

export function VatPage(_props: VatPageProps) {
  return <ScreenPlaceholder title="BTW" />;
}
