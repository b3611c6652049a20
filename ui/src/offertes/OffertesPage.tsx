import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';
import type { Offerte } from '../api/offertes';

export interface OffertesPageProps {
  onEditOfferte: (offerte: Offerte | null) => void;
}

export function OffertesPage(_props: OffertesPageProps) {
  return <ScreenPlaceholder title="Offertes" />;
}
