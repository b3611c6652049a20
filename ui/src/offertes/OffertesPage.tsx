import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';
import type { Offerte } from '../shell/types';

export interface OffertesPageProps {
  onEditOfferte: (offerte: Offerte | null) => void;
}

export function OffertesPage(_props: OffertesPageProps) {
  return <ScreenPlaceholder title="Offertes" />;
}
