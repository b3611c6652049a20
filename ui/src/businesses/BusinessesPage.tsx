import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';
import type { Business } from '../shell/types';

export interface BusinessesPageProps {
  onEditBusiness: (business: Business | null) => void;
  onViewBusiness: (business: Business) => void;
}

export function BusinessesPage(_props: BusinessesPageProps) {
  return <ScreenPlaceholder title="Relatiebedrijven" />;
}
