import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';
import { joinName } from '../shell/format';
import type { Business, BusinessContact } from '../shell/types';

export interface ContactDetailProps {
  contact: BusinessContact;
  business: Business;
  onClose: () => void;
  onEdit: (contact: BusinessContact) => void;
  onDelete: () => void;
}

export function ContactDetail({ contact, onClose }: ContactDetailProps) {
  return (
    <ScreenPlaceholder
      title={joinName(contact.first_name, contact.middle_name, contact.last_name)}
      onBack={onClose}
    />
  );
}
