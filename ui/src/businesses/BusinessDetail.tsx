import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';
import type { Business, BusinessContact } from '../shell/types';

export interface BusinessDetailProps {
  business: Business;
  onClose: () => void;
  onEdit: (business: Business) => void;
  onAddContact: (businessId: string) => void;
  onViewContact: (contact: BusinessContact, business: Business) => void;
  onEditContact: (contact: BusinessContact, businessId: string) => void;
}

export function BusinessDetail({ business, onClose }: BusinessDetailProps) {
  return <ScreenPlaceholder title={business.name} onBack={onClose} />;
}
