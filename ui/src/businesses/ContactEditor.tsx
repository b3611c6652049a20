import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';
import type { BusinessContact } from '../shell/types';

export interface ContactEditorProps {
  contact: BusinessContact | null;
  businessId: string;
  onClose: () => void;
  onSave: () => void;
}

export function ContactEditor({ contact, onClose }: ContactEditorProps) {
  return <ScreenPlaceholder title={contact ? 'Contact bewerken' : 'Nieuw contact'} onBack={onClose} />;
}
