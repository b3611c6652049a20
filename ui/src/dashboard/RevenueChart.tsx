// The dashboard's chart of revenue and expenses per month, in the company's money format.
// Calls no command: it draws the points it is given.
// The points come from ./dashboardData.ts; amounts are formatted by domain/format.ts.
//
// Drawn as plain SVG by this file: twelve points need no chart library, and
// running one on the first screen of a busy year (its store, its layout and
// its animation frames) left the window's web process tens of megabytes
// heavier for as long as the dashboard stayed open. The horizontal positions
// are fractions of the width (percentages, and a drawing stretched to the
// width), so nothing is measured.
import { useEffect, useState } from 'react';
import type { MouseEvent } from 'react';
import { formatMoney } from '../domain/format';
import { TooltipBeside, ValueScale } from '../kit/ChartParts';
import { scaleTicks } from '../kit/chartScale';
import type { ChartPoint } from './dashboardData';

const ACCENT = 'rgb(var(--color-accent-primary))';
const DANGER = 'rgb(var(--color-danger))';

/** The drawing's own height in pixels (the card gives the chart 300 in all). */
const PLOT_HEIGHT = 230;
/** Room above the top line, so its marks and label are not cut. */
const PLOT_TOP = 8;

interface Series {
  key: 'revenue' | 'expenses';
  name: string;
  color: string;
  /** The area's fill at the top; it fades to nothing at the bottom. */
  opacity: number;
}

const SERIES: readonly Series[] = [
  { key: 'revenue', name: 'Omzet', color: ACCENT, opacity: 0.35 },
  { key: 'expenses', name: 'Uitgaven', color: DANGER, opacity: 0.25 },
];

function ChartTooltip({ point }: { point: ChartPoint }) {
  const balance = point.revenue - point.expenses;
  return (
    <div className="rounded-lg border bg-surface px-3 py-2 text-sm shadow-sm" data-chart-tooltip>
      <div className="font-medium text-text-primary">{point.label}</div>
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
      {SERIES.map((s) => (
        <li key={s.name} className="flex items-center gap-1.5">
          <span className="inline-block h-2.5 w-2.5 rounded-full" style={{ backgroundColor: s.color }} aria-hidden="true" />
          {s.name}
        </li>
      ))}
    </ul>
  );
}

/** The twelve months' revenue and expenses as areas, with straight segments between the months. */
export function RevenueChart({ points, onDrawn }: { points: ChartPoint[]; onDrawn?: () => void }) {
  useEffect(() => onDrawn?.(), [onDrawn]);
  const [active, setActive] = useState<number | null>(null);
  const ticks = scaleTicks(points.flatMap((p) => [p.revenue, p.expenses]));
  const bottom = ticks[0]!;
  const top = ticks[ticks.length - 1]!;
  // Horizontal: percent of the width; vertical: pixels from the drawing's top.
  const x = (i: number) => (points.length <= 1 ? 50 : (i / (points.length - 1)) * 100);
  const y = (cents: number) => PLOT_TOP + PLOT_HEIGHT * (1 - (cents - bottom) / (top - bottom));
  const base = y(Math.max(bottom, Math.min(0, top)));
  const line = (s: Series) => points.map((p, i) => `${i === 0 ? 'M' : 'L'}${x(i)},${y(p[s.key])}`).join('');
  const area = (s: Series) => `${line(s)}L${x(points.length - 1)},${base}L${x(0)},${base}Z`;

  const follow = (event: MouseEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    if (points.length === 0 || box.width <= 0) return;
    const at = Math.round(((event.clientX - box.left) / box.width) * (points.length - 1));
    setActive(Math.max(0, Math.min(points.length - 1, at)));
  };
  const shown = active === null ? undefined : points[active];

  return (
    <div className="flex h-[300px] flex-col" data-testid="dashboard-chart">
      <div className="flex" style={{ height: PLOT_TOP + PLOT_HEIGHT }}>
        <ValueScale ticks={ticks} y={y} />
        <div className="relative mr-2 flex-1" onMouseMove={follow} onMouseLeave={() => setActive(null)}>
          <svg
            className="absolute inset-0 h-full w-full overflow-visible"
            viewBox={`0 0 100 ${PLOT_TOP + PLOT_HEIGHT}`}
            preserveAspectRatio="none"
            aria-hidden="true"
          >
            <defs>
              {SERIES.map((s) => (
                <linearGradient key={s.key} id={`dashboard-${s.key}`} x1="0" y1="0" x2="0" y2="1">
                  <stop offset="0%" stopColor={s.color} stopOpacity={s.opacity} />
                  <stop offset="100%" stopColor={s.color} stopOpacity={0} />
                </linearGradient>
              ))}
            </defs>
            {SERIES.map((s) => (
              <g key={s.key} data-chart-area={s.key}>
                <path d={area(s)} fill={`url(#dashboard-${s.key})`} stroke="none" />
                <path d={line(s)} fill="none" stroke={s.color} strokeWidth={1.5} vectorEffect="non-scaling-stroke" />
              </g>
            ))}
          </svg>
          <svg className="absolute inset-0 h-full w-full overflow-visible" aria-hidden="true">
            {ticks.map((t) => (
              <line key={t} x1="0" x2="100%" y1={y(t)} y2={y(t)} stroke="currentColor" className="text-border" strokeDasharray="3 3" />
            ))}
            {active !== null && (
              <line x1={`${x(active)}%`} x2={`${x(active)}%`} y1={PLOT_TOP} y2={PLOT_TOP + PLOT_HEIGHT} stroke="currentColor" className="text-text-secondary" />
            )}
            {SERIES.map((s) =>
              points.map((p, i) => (
                <circle
                  key={`${s.key}-${i}`}
                  data-chart-dot={s.key}
                  cx={`${x(i)}%`}
                  cy={y(p[s.key])}
                  r={i === active ? 5 : 3}
                  fill={i === active ? s.color : 'rgb(var(--color-surface))'}
                  stroke={s.color}
                />
              )),
            )}
          </svg>
          {shown && (
            <TooltipBeside xPercent={x(active!)} top={PLOT_TOP}>
              <ChartTooltip point={shown} />
            </TooltipBeside>
          )}
        </div>
      </div>
      <div className="relative ml-[64px] mr-2 h-6 text-sm text-text-secondary">
        {points.map((p, i) => (
          <span key={i} className="absolute top-1 -translate-x-1/2 whitespace-nowrap" style={{ left: `${x(i)}%` }}>
            {p.label}
          </span>
        ))}
      </div>
      <div className="mt-2">
        <ChartLegend />
      </div>
    </div>
  );
}
