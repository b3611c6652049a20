import { ScreenPlaceholder } from '../kit/ScreenPlaceholder';
import type { Invoice } from '../api/invoices';

export interface DashboardPageProps {
  onOpenInvoice: (invoice: Invoice) => void;
  onNavigateToInvoices: () => void;
}

export function DashboardPage(_props: DashboardPageProps) {
  return <ScreenPlaceholder title="Dashboard" />;
}
