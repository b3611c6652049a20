import type { Offerte } from '../api/offertes';
import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';

export interface OffertesPageProps {
  onEditOfferte: (offerte: Offerte | null) => void;
}

export function OffertesPage(_props: OffertesPageProps) {
  return <ScreenPlaceholder title="Offertes" />;
}
