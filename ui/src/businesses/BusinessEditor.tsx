import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';
import type { Business } from '../shell/types';

export interface BusinessEditorProps {
  business: Business | null;
  onClose: () => void;
  onSave: () => void;
}

export function BusinessEditor({ business, onClose }: BusinessEditorProps) {
  return <ScreenPlaceholder title={business ? 'Bedrijf bewerken' : 'Nieuw bedrijf'} onBack={onClose} />;
}
