import type { Invoice } from '../api/invoices';
import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';

export interface DashboardPageProps {
  onOpenInvoice: (invoice: Invoice) => void;
  onNavigateToInvoices: () => void;
}

export function DashboardPage(_props: DashboardPageProps) {
  return <ScreenPlaceholder title="Dashboard" />;
}
