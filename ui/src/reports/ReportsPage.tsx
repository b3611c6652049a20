import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';

export function ReportsPage() {
  return <ScreenPlaceholder title="Rapportages" />;
}
