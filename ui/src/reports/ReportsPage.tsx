import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';

export function ReportsPage() {
  return <ScreenPlaceholder title="Rapportages" />;
}
