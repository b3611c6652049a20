// The first screen: this year's figures, the twelve-month chart and the newest invoices.
// Calls get_company, get_invoices (the newest five with their relations), get_dashboard_stats and the monthly
// revenue and expense series. What it shows is worked out in ./dashboardData.ts.
import { FileText, ReceiptEuro, TrendingUp, Wallet } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { Business } from '../api/businesses';
import { getCompanyAtStart } from '../api/company';
import { getNewestInvoicesWithBusinesses } from '../api/invoices';
import type { Invoice } from '../api/invoices';
import { getDashboardStats, getMonthlyExpensesOverYears, getMonthlyRevenueOverYears } from '../api/reports';
import type { DashboardStats } from '../api/reports';
import { formatDate, formatMoney } from '../domain/format';
import { AlertBanner } from '../kit/AlertBanner';
import { Badge } from '../kit/Badge';
import { Card } from '../kit/Card';
import { invoiceStanding } from '../kit/invoiceStanding';
import { Loading } from '../kit/Loading';
import { PageHeading } from '../kit/PageHeading';
import { StatCard } from '../kit/StatCard';
import { chartPoints, figuresOfYears, newestInvoices, shownInvoiceDate } from './dashboardData';
import type { ChartPoint } from './dashboardData';
import { RevenueChart } from './RevenueChart';

export interface DashboardPageProps {
  onOpenInvoice: (invoice: Invoice) => void;
  onNavigateToInvoices: () => void;
  /** Called once the page shows what it read (or why it could not), its chart included. */
  onShown?: () => void;
}

/** Invoices in the card of recent invoices. */
const RECENT_COUNT = 5;

interface Loaded {
  stats: DashboardStats;
  invoices: Invoice[];
  /** The relations of those invoices by id. */
  businesses: Map<string, Business>;
  points: ChartPoint[];
}

export function DashboardPage({ onOpenInvoice, onNavigateToInvoices, onShown }: DashboardPageProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failed, setFailed] = useState(false);
  const [chartDrawn, setChartDrawn] = useState(false);
  const shownOnce = useRef(false);

  useEffect(() => {
    let live = true;
    const load = async () => {
      const today = new Date();
      const year = today.getFullYear();
      // The company is the frame's read at start too; the chart's two years
      // come in one call per series, and only the five invoices shown, with
      // their relations.
      const [company, recent, revenue, expenses] = await Promise.all([
        getCompanyAtStart(),
        getNewestInvoicesWithBusinesses(RECENT_COUNT),
        getMonthlyRevenueOverYears(year - 1, year),
        getMonthlyExpensesOverYears(year - 1, year),
      ]);
      const stats = await getDashboardStats(company.id);
      return {
        stats,
        invoices: newestInvoices(recent.invoices, RECENT_COUNT),
        businesses: new Map(recent.businesses.map((b) => [b.id, b])),
        points: chartPoints(today, figuresOfYears([year, year - 1], revenue, expenses)),
      };
    };
    load().then(
      (data) => {
        if (live) setLoaded(data);
      },
      (error: unknown) => {
        console.error('Failed to load dashboard:', error);
        if (live) setFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const chartWanted = loaded !== null && hasFigures(loaded.points);
  const complete = failed || (loaded !== null && (!chartWanted || chartDrawn));
  useEffect(() => {
    if (!complete || shownOnce.current) return;
    shownOnce.current = true;
    onShown?.();
  }, [complete, onShown]);

  if (failed) {
    return (
      <div className="space-y-6 p-6">
        <Heading />
        <AlertBanner variant="error">Kon dashboardgegevens niet laden. Open het dashboard opnieuw om het nog eens te proberen.</AlertBanner>
      </div>
    );
  }
  if (!loaded) {
    return <Loading />;
  }

  const { stats } = loaded;
  return (
    <div className="space-y-6 p-6">
      <Heading />
      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <StatCard title="Openstaande Facturen" value={formatMoney(stats.outstanding_invoices)} icon={<Wallet size={20} />} />
        <StatCard
          title="Omzet deze Maand"
          value={formatMoney(stats.revenue_this_month)}
          change="excl. BTW"
          icon={<TrendingUp size={20} />}
        />
        <StatCard
          title="Uitgaven deze Maand"
          value={formatMoney(stats.expenses_this_month)}
          change="excl. BTW"
          icon={<ReceiptEuro size={20} />}
        />
      </div>
      <div className="grid grid-cols-1 gap-6 lg:grid-cols-3">
        <Card className="lg:col-span-2">
          <h2 className="text-lg font-semibold text-text-primary">Omzet &amp; Uitgaven</h2>
          <p className="mb-4 text-sm text-text-secondary">Laatste 12 maanden</p>
          <RevenueArea points={loaded.points} onDrawn={() => setChartDrawn(true)} />
        </Card>
        <RecentInvoices
          invoices={loaded.invoices}
          businesses={loaded.businesses}
          onOpenInvoice={onOpenInvoice}
          onNavigateToInvoices={onNavigateToInvoices}
        />
      </div>
    </div>
  );
}

function Heading() {
  return (
    <PageHeading title="Dashboard" subtitle="Overzicht van je financiële status" />
  );
}

function hasFigures(points: ChartPoint[]): boolean {
  return points.some((p) => p.revenue !== 0 || p.expenses !== 0);
}

/** The chart, or the empty text at once; the chart's script comes when there is something to draw. */
function RevenueArea({ points, onDrawn }: { points: ChartPoint[]; onDrawn: () => void }) {
  if (!hasFigures(points)) {
    return (
      <div className="flex h-[300px] items-center justify-center text-sm text-text-secondary">
        Nog geen omzet of uitgaven in de laatste 12 maanden
      </div>
    );
  }
  return (
    <RevenueChart points={points} onDrawn={onDrawn} />
  );
}

interface RecentInvoicesProps {
  invoices: Invoice[];
  businesses: Map<string, Business>;
  onOpenInvoice: (invoice: Invoice) => void;
  onNavigateToInvoices: () => void;
}

function RecentInvoices({ invoices, businesses, onOpenInvoice, onNavigateToInvoices }: RecentInvoicesProps) {
  return (
    <Card>
      <div className="mb-4 flex items-start justify-between gap-2">
        <div>
          <h2 className="text-lg font-semibold text-text-primary">Recente Facturen</h2>
          <p className="text-sm text-text-secondary">
            {invoices.length === 0 ? 'Geen facturen' : invoices.length === 1 ? 'Laatste factuur' : `Laatste ${invoices.length} facturen`}
          </p>
        </div>
        <button type="button" className="text-sm text-accent-primary hover:underline" onClick={onNavigateToInvoices}>
          Bekijk alle
        </button>
      </div>
      {invoices.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-8 text-text-muted">
          <FileText size={32} aria-hidden="true" />
          <span>Geen facturen gevonden</span>
        </div>
      ) : (
        <ul className="space-y-2">
          {invoices.map((invoice) => {
            const { label } = invoiceStanding(invoice);
            const name = businesses.get(invoice.business_id)?.name ?? 'Onbekend bedrijf';
            return (
              <li key={invoice.id}>
                <button
                  type="button"
                  className="w-full rounded-lg border px-3 py-2 text-left hover:bg-bg"
                  onClick={() => onOpenInvoice(invoice)}
                >
                  <div className="flex justify-between gap-2 font-medium text-text-primary">
                    <span className="min-w-0 truncate" title={invoice.invoice_number}>
                      {invoice.invoice_number}
                    </span>
                    <span className="shrink-0 whitespace-nowrap">{formatMoney(invoice.total)}</span>
                  </div>
                  <div className="mt-1 flex items-center justify-between gap-2 text-xs text-text-secondary">
                    <span className="min-w-0 truncate" title={name} data-recent-name>
                      {name}
                    </span>
                    <span className="flex shrink-0 items-center gap-2 whitespace-nowrap">
                      <Badge tone={label.tone} size="sm">
                        {label.label}
                      </Badge>
                      <span className={invoice.status === 'overdue' ? 'text-danger' : ''} data-recent-date>
                        {formatDate(shownInvoiceDate(invoice))}
                      </span>
                    </span>
                  </div>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}
