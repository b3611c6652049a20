import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';

export interface InvoiceCustomizationPageProps {
  onBack: () => void;
}

export function InvoiceCustomizationPage({ onBack }: InvoiceCustomizationPageProps) {
  return <ScreenPlaceholder title="Factuuropmaak" onBack={onBack} />;
}
