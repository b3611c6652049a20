// The dashboard's chart of revenue and expenses per month, in the company's money format.
// Calls no command: it draws the points it is given.
// The points come from ./dashboardData.ts; amounts are formatted by domain/format.ts.
import { useEffect } from 'react';
import { Area, AreaChart, CartesianGrid, Legend, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { formatCompactEuro, formatMoney } from '../domain/format';
import type { ChartPoint } from './dashboardData';

const ACCENT = 'rgb(var(--color-accent-primary))';
const DANGER = 'rgb(var(--color-danger))';

interface TooltipProps {
  active?: boolean;
  label?: string;
  payload?: { payload?: ChartPoint }[];
}

function ChartTooltip({ active, label, payload }: TooltipProps) {
  const point = payload?.[0]?.payload;
  if (!active || !point) return null;
  const balance = point.revenue - point.expenses;
  return (
    <div className="rounded-lg border bg-surface px-3 py-2 text-sm shadow-sm">
      <div className="font-medium text-text-primary">{label}</div>
      <div>Omzet: {formatMoney(point.revenue)}</div>
      <div>Uitgaven: {formatMoney(point.expenses)}</div>
      <div className={balance >= 0 ? 'text-accent-primary' : 'text-danger'}>Saldo: {formatMoney(balance)}</div>
    </div>
  );
}

/** The legend with the series' Dutch names; the colour marks are decoration only. */
function ChartLegend() {
  return (
    <ul className="flex justify-center gap-4 text-sm text-text-secondary" data-testid="dashboard-legend">
      {[
        { name: 'Omzet', color: ACCENT },
        { name: 'Uitgaven', color: DANGER },
      ].map((s) => (
        <li key={s.name} className="flex items-center gap-1.5">
          <span className="inline-block h-2.5 w-2.5 rounded-full" style={{ backgroundColor: s.color }} aria-hidden="true" />
          {s.name}
        </li>
      ))}
    </ul>
  );
}

/** The twelve months' revenue and expenses as areas (the chart library lives in this file's own script). */
export function RevenueChart({ points, onDrawn }: { points: ChartPoint[]; onDrawn?: () => void }) {
  useEffect(() => onDrawn?.(), [onDrawn]);
  return (
    <div className="h-[300px]" data-testid="dashboard-chart">
      <ResponsiveContainer width="100%" height={300}>
        <AreaChart data={points} margin={{ top: 8, right: 8, left: 0, bottom: 0 }}>
          <defs>
            <linearGradient id="dashboard-revenue" x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor={ACCENT} stopOpacity={0.35} />
              <stop offset="100%" stopColor={ACCENT} stopOpacity={0} />
            </linearGradient>
            <linearGradient id="dashboard-expenses" x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor={DANGER} stopOpacity={0.25} />
              <stop offset="100%" stopColor={DANGER} stopOpacity={0} />
            </linearGradient>
          </defs>
          <CartesianGrid strokeDasharray="3 3" vertical={false} />
          <XAxis dataKey="label" />
          <YAxis tickFormatter={(cents: number) => formatCompactEuro(cents / 100)} />
          <Tooltip content={<ChartTooltip />} />
          <Legend content={<ChartLegend />} />
          <Area
            type="linear"
            dataKey="revenue"
            stroke={ACCENT}
            fill="url(#dashboard-revenue)"
            dot={{ r: 3 }}
            activeDot={{ r: 5 }}
          />
          <Area
            type="linear"
            dataKey="expenses"
            stroke={DANGER}
            fill="url(#dashboard-expenses)"
            dot={{ r: 3 }}
            activeDot={{ r: 5 }}
          />
        </AreaChart>
      </ResponsiveContainer>
    </div>
  );
}
