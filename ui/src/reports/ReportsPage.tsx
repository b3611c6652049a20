// The reports: a year, quarter or month; revenue, expenses, the monthly chart, the category pie.
// Calls get_available_years, get_available_quarters, get_available_months, get_monthly_revenue and
// get_expenses_by_category. The period's figures are worked out in ./reportFigures.ts.
import { ReceiptEuro, TrendingUp } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import {
  getAvailableMonths,
  getAvailableQuarters,
  getAvailableYears,
  getExpensesByCategory,
  getMonthlyRevenue,
} from '../api/reports';
import type { CategoryTotal, MonthlyRevenue } from '../api/reports';
import { MONTH_ABBREVIATIONS, formatMoney } from '../domain/format';
import { AlertBanner } from '../kit/AlertBanner';
import { Card } from '../kit/Card';
import { Loading } from '../kit/Loading';
import { PageHeading } from '../kit/PageHeading';
import { CategoryPie, RevenueBars } from './ReportCharts';
import {
  categorySlices,
  chartMonths,
  isLoadable,
  periodTitles,
  quarterLabel,
  reportTotals,
  settlePeriod,
  sliceLabels,
} from './reportFigures';
import type { PeriodMode, ReportPeriod } from './reportFigures';

const selectClass = 'rounded-lg border bg-surface px-3 py-2 text-sm text-text-primary disabled:opacity-60';

export function ReportsPage() {
  const [period, setPeriod] = useState<ReportPeriod>(() => ({
    year: new Date().getFullYear(),
    mode: 'all',
    quarter: null,
    month: null,
  }));
  const [years, setYears] = useState<number[]>([]);
  const [available, setAvailable] = useState<{ quarters: number[]; months: number[] }>({ quarters: [], months: [] });
  const [revenueRows, setRevenueRows] = useState<MonthlyRevenue[]>([]);
  const [categoryRows, setCategoryRows] = useState<CategoryTotal[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  // Only the answers of the latest request of each kind are taken over.
  const periodsRequest = useRef(0);
  const figuresRequest = useRef(0);

  useEffect(() => {
    getAvailableYears().then(
      (list) => {
        setYears(list);
        setPeriod((p) => (list.length > 0 && !list.includes(p.year) ? { ...p, year: list[0] ?? p.year } : p));
      },
      (e: unknown) => console.error('Failed to load available years:', e),
    );
  }, []);

  useEffect(() => {
    const request = ++periodsRequest.current;
    Promise.all([getAvailableMonths(period.year), getAvailableQuarters(period.year)]).then(
      ([months, quarters]) => {
        if (request === periodsRequest.current) setAvailable({ months, quarters });
      },
      (e: unknown) => console.error('Failed to load available periods:', e),
    );
  }, [period.year]);

  useEffect(() => {
    setPeriod((p) => {
      const settled = settlePeriod(p, available.quarters, available.months);
      return settled.quarter === p.quarter && settled.month === p.month ? p : settled;
    });
  }, [period.mode, period.quarter, period.month, available]);

  useEffect(() => {
    if (!isLoadable(period)) return;
    const request = ++figuresRequest.current;
    setLoading(true);
    setError('');
    const quarter = period.mode === 'quarter' ? period.quarter : null;
    const month = period.mode === 'month' ? period.month : null;
    Promise.all([
      getMonthlyRevenue(period.year, quarter ?? undefined, month ?? undefined),
      getExpensesByCategory(period.year, quarter, month),
    ])
      .then(
        ([revenue, categories]) => {
          if (request !== figuresRequest.current) return;
          setRevenueRows(revenue);
          setCategoryRows(categories);
        },
        (e: unknown) => {
          console.error('Failed to load reports:', e);
          if (request === figuresRequest.current) setError('Kon rapportagegegevens niet laden. Probeer het opnieuw.');
        },
      )
      .finally(() => {
        if (request === figuresRequest.current) setLoading(false);
      });
  }, [period]);

  const months = chartMonths(period, revenueRows);
  const slices = categorySlices(categoryRows);
  const totals = reportTotals(months, slices);
  const titles = periodTitles(period);
  const yearOptions = years.length > 0 ? years : [period.year];

  return (
    <div className="space-y-6 p-6">
      <PageHeading title="Rapporten" subtitle="Financiële overzichten en analyses" />

      <div className="flex flex-wrap gap-3">
        <select
          aria-label="Jaar"
          className={selectClass}
          value={period.year}
          onChange={(e) => setPeriod((p) => ({ ...p, year: Number(e.target.value) }))}
        >
          {yearOptions.map((y) => (
            <option key={y} value={y}>
              {y}
            </option>
          ))}
        </select>
        <select
          aria-label="Periode"
          className={selectClass}
          value={period.mode}
          onChange={(e) => setPeriod((p) => ({ ...p, mode: e.target.value as PeriodMode }))}
        >
          <option value="all">Alle perioden</option>
          <option value="quarter">Kwartaal</option>
          <option value="month">Maand</option>
        </select>
        {period.mode === 'quarter' && (
          <select
            aria-label="Kwartaal"
            className={selectClass}
            disabled={available.quarters.length === 0}
            value={period.quarter ?? ''}
            onChange={(e) => setPeriod((p) => ({ ...p, quarter: e.target.value === '' ? null : Number(e.target.value) }))}
          >
            <option value="">{available.quarters.length === 0 ? 'Geen kwartalen beschikbaar' : 'Selecteer kwartaal'}</option>
            {available.quarters.map((q) => (
              <option key={q} value={q}>
                {quarterLabel(q)}
              </option>
            ))}
          </select>
        )}
        {period.mode === 'month' && (
          <select
            aria-label="Maand"
            className={selectClass}
            disabled={available.months.length === 0}
            value={period.month ?? ''}
            onChange={(e) => setPeriod((p) => ({ ...p, month: e.target.value === '' ? null : Number(e.target.value) }))}
          >
            <option value="">{available.months.length === 0 ? 'Geen maanden beschikbaar' : 'Selecteer maand'}</option>
            {available.months.map((m) => (
              <option key={m} value={m}>
                {MONTH_ABBREVIATIONS[m - 1] ?? String(m)}
              </option>
            ))}
          </select>
        )}
      </div>

      {error && <AlertBanner variant="error">{error}</AlertBanner>}

      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <Card>
          <div className="flex items-center justify-between text-sm text-text-secondary">
            <span>{titles.revenueCard}</span>
            <TrendingUp size={20} className="text-success" aria-hidden="true" />
          </div>
          <div className="mt-2 text-2xl font-bold text-text-primary" data-testid="report-revenue">
            {formatMoney(Math.round(totals.revenue * 100))}
          </div>
        </Card>
        <Card>
          <div className="flex items-center justify-between text-sm text-text-secondary">
            <span>Totale Uitgaven</span>
            <ReceiptEuro size={20} className="text-danger" aria-hidden="true" />
          </div>
          <div className="mt-2 text-2xl font-bold text-text-primary" data-testid="report-expenses">
            {formatMoney(Math.round(totals.expenses * 100))}
          </div>
        </Card>
        <Card>
          <div className="flex items-center justify-between text-sm text-text-secondary">
            <span>Winst/Verlies</span>
            <TrendingUp
              size={20}
              aria-hidden="true"
              className={totals.profit < 0 ? 'rotate-180 text-danger' : 'text-accent-primary'}
            />
          </div>
          <div
            className={`mt-2 text-2xl font-bold ${totals.profit < 0 ? 'text-danger' : 'text-success'}`}
            data-testid="report-profit"
          >
            {formatMoney(Math.round(totals.profit * 100))}
          </div>
        </Card>
      </div>

      <Card>
        <h2 className="mb-4 text-lg font-semibold text-text-primary">{titles.chartCard}</h2>
        {loading ? (
          <Loading place="chart" />
        ) : months.every((m) => m.revenue === 0) ? (
          <div className="flex h-[300px] items-center justify-center text-text-secondary">Geen omzet in deze periode</div>
        ) : (
          <RevenueBars months={months} />
        )}
      </Card>

      <div className="grid grid-cols-1 gap-6 lg:grid-cols-2">
        <Card>
          <h2 className="mb-4 text-lg font-semibold text-text-primary">Uitgaven per Categorie (op betaaldatum)</h2>
          {loading ? (
            <Loading place="chart" />
          ) : slices.length === 0 ? (
            <div className="flex h-[300px] items-center justify-center text-text-secondary">Geen data voor dit jaar</div>
          ) : (
            <div data-testid="category-chart">
              <CategoryPie slices={slices} />
              {/* The slices' labels below the pie, where a long name has room. */}
              <ul className="mt-3 flex flex-wrap gap-x-4 gap-y-1 text-sm text-text-secondary" data-testid="category-legend">
                {sliceLabels(slices).map((s) => (
                  <li key={s.name} className="flex min-w-0 items-center gap-1.5 break-words">
                    <span className="inline-block h-3 w-3 shrink-0 rounded-sm" style={{ backgroundColor: s.color }} aria-hidden="true" />
                    <span className="min-w-0">{s.label}</span>
                  </li>
                ))}
              </ul>
            </div>
          )}
        </Card>
        <Card>
          <h2 className="mb-4 text-lg font-semibold text-text-primary">Categorie Details</h2>
          {slices.length === 0 ? (
            <p className="text-text-secondary">Geen uitgaven gevonden</p>
          ) : (
            <ul className="space-y-2" data-testid="category-details">
              {slices.map((s) => (
                <li key={s.name} className="flex items-center justify-between gap-2">
                  <span className="flex items-center gap-2">
                    <span className="inline-block h-3 w-3 rounded-sm" style={{ backgroundColor: s.color }} />
                    {s.name}
                  </span>
                  <span className="font-medium">{formatMoney(Math.round(s.value * 100))}</span>
                </li>
              ))}
            </ul>
          )}
        </Card>
      </div>
    </div>
  );
}
