import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';

export function SettingsPage() {
  return <ScreenPlaceholder title="Instellingen" />;
}
