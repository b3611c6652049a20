import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';
import type { Invoice } from '../shell/types';

export interface DashboardPageProps {
  onOpenInvoice: (invoice: Invoice) => void;
  onNavigateToInvoices: () => void;
}

export function DashboardPage(_props: DashboardPageProps) {
  return <ScreenPlaceholder title="Dashboard" />;
}
