import type { Invoice } from '../api/invoices';
import type { Offerte } from '../api/offertes';
import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';

export interface OfferteEditorProps {
  offerte: Offerte | null;
  onClose: () => void;
  onSave: () => void;
  onConvertedToInvoice: (invoice: Invoice) => void;
}

export function OfferteEditor({ offerte, onClose }: OfferteEditorProps) {
  return (
    <ScreenPlaceholder
      title={offerte ? `Offerte ${offerte.offerte_number}` : 'Nieuwe offerte'}
      onBack={onClose}
    />
  );
}
