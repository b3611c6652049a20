// The reports' two charts: the revenue of each month as bars, and the
// expenses per category as a pie. Calls no command: each draws the figures it
// is given (./reportFigures.ts makes them); amounts are formatted by
// domain/format.ts.
//
// Drawn by this file as plain elements and SVG, as the dashboard's chart: the
// sidebar's pages are loaded ahead, and a chart library for twelve bars and a
// handful of slices made the reports' script the largest of them and the
// window's web process heavier for as long as it runs. Horizontal positions
// are fractions of the width, so nothing is measured.
import { useState } from 'react';
import type { MouseEvent } from 'react';
import { formatMoney } from '../domain/format';
import { TooltipBeside, ValueScale } from '../kit/ChartParts';
import { scaleTicks } from '../kit/chartScale';
import type { CategorySlice, ChartMonth } from './reportFigures';

const ACCENT = 'rgb(var(--color-accent-primary))';

/** A euro amount of the charts in the company's money format. */
const money = (euros: number) => formatMoney(Math.round(euros * 100));

/** Room above the top line, so its label is not cut. */
const PLOT_TOP = 8;
/** The bars' drawing height in pixels (the card gives the chart 300 in all). */
const PLOT_HEIGHT = 260;
/** The share of a month's width its bar leaves free, on each side. */
const BAR_GAP = 0.1;
/** The rounding of a bar's far end, in pixels. */
const BAR_RADIUS = 8;
/** The dashed grid: the secondary text colour, faint. */
const GRID_OPACITY = 0.3;

const tooltipClass = 'rounded-lg border bg-surface px-3 py-2 text-sm text-text-primary shadow-sm';

/**
 * The months' revenue as bars on a scale of round amounts, the far end of each
 * bar rounded; the month under the pointer is marked and shows its revenue.
 */
export function RevenueBars({ months }: { months: readonly ChartMonth[] }) {
  const [active, setActive] = useState<number | null>(null);
  const ticks = scaleTicks(months.map((m) => Math.round(m.revenue * 100)));
  const bottom = ticks[0]!;
  const top = ticks[ticks.length - 1]!;
  const count = Math.max(1, months.length);
  // Vertical: pixels from the drawing's top, of an amount in cents.
  const y = (cents: number) => PLOT_TOP + PLOT_HEIGHT * (1 - (cents - bottom) / (top - bottom));
  const zero = y(Math.max(bottom, Math.min(0, top)));
  const centre = (i: number) => ((i + 0.5) / count) * 100;

  const follow = (event: MouseEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    if (months.length === 0 || box.width <= 0) return;
    const at = Math.floor(((event.clientX - box.left) / box.width) * months.length);
    setActive(Math.max(0, Math.min(months.length - 1, at)));
  };
  const shown = active === null ? undefined : months[active];

  return (
    <div className="flex h-[300px] flex-col" data-testid="revenue-chart">
      <div className="flex" style={{ height: PLOT_TOP + PLOT_HEIGHT }}>
        <ValueScale ticks={ticks} y={y} marked />
        <div className="relative mr-2 flex-1" onMouseMove={follow} onMouseLeave={() => setActive(null)}>
          {active !== null && (
            <div
              className="absolute bg-border"
              style={{ left: `${(active / count) * 100}%`, width: `${100 / count}%`, top: PLOT_TOP, height: PLOT_HEIGHT }}
              aria-hidden="true"
            />
          )}
          <svg className="pointer-events-none absolute inset-0 h-full w-full overflow-visible text-text-secondary" aria-hidden="true">
            {ticks.map((t) => (
              <line key={t} x1="0" x2="100%" y1={y(t)} y2={y(t)} stroke="currentColor" strokeOpacity={GRID_OPACITY} strokeDasharray="3 3" />
            ))}
            {months.map((m, i) => (
              <line
                key={m.label}
                x1={`${centre(i)}%`}
                x2={`${centre(i)}%`}
                y1={PLOT_TOP}
                y2={PLOT_TOP + PLOT_HEIGHT}
                stroke="currentColor"
                strokeOpacity={GRID_OPACITY}
                strokeDasharray="3 3"
              />
            ))}
          </svg>
          {months.map((m, i) => {
            const cents = Math.round(m.revenue * 100);
            if (cents === 0) return null;
            const end = y(cents);
            return (
              <div
                key={m.label}
                className="absolute"
                data-chart-bar={m.label}
                style={{
                  left: `${((i + BAR_GAP) / count) * 100}%`,
                  width: `${((1 - 2 * BAR_GAP) / count) * 100}%`,
                  top: Math.min(end, zero),
                  height: Math.abs(zero - end),
                  backgroundColor: ACCENT,
                  // The end away from zero is rounded: the top of a gain, the bottom of a loss.
                  borderRadius: cents > 0 ? `${BAR_RADIUS}px ${BAR_RADIUS}px 0 0` : `0 0 ${BAR_RADIUS}px ${BAR_RADIUS}px`,
                }}
              />
            );
          })}
          <svg className="pointer-events-none absolute inset-0 h-full w-full overflow-visible text-text-secondary" aria-hidden="true">
            <line x1="0" x2="0" y1={PLOT_TOP} y2={PLOT_TOP + PLOT_HEIGHT} stroke="currentColor" />
            <line x1="0" x2="100%" y1={PLOT_TOP + PLOT_HEIGHT} y2={PLOT_TOP + PLOT_HEIGHT} stroke="currentColor" />
          </svg>
          {shown && (
            <TooltipBeside xPercent={centre(active!)} top={PLOT_TOP}>
              <div className={tooltipClass} data-chart-tooltip>
                <div className="font-medium">{shown.label}</div>
                <div>Omzet: {money(shown.revenue)}</div>
              </div>
            </TooltipBeside>
          )}
        </div>
      </div>
      <div className="relative ml-[64px] mr-2 h-6 text-sm text-text-secondary">
        {months.map((m, i) => (
          <span key={m.label} className="absolute top-1 -translate-x-1/2 whitespace-nowrap" style={{ left: `${centre(i)}%` }}>
            {m.label}
          </span>
        ))}
      </div>
    </div>
  );
}

/** The pie's radius in pixels; the drawing is 240 high and centred in the card. */
const PIE_RADIUS = 100;
const PIE_BOX = 240;

/**
 * The path of a slice from `from` to `to`, fractions of the whole circle
 * measured from the right (3 o'clock) against the clock, as the figures read
 * round a pie; the centre is at 0,0.
 */
export function slicePath(from: number, to: number, radius = PIE_RADIUS): string {
  const point = (turn: number) => {
    const angle = turn * 2 * Math.PI;
    const x = radius * Math.cos(angle);
    const y = -radius * Math.sin(angle);
    return `${Math.abs(x) < 1e-9 ? 0 : Number(x.toFixed(4))},${Math.abs(y) < 1e-9 ? 0 : Number(y.toFixed(4))}`;
  };
  const large = to - from > 0.5 ? 1 : 0;
  return `M0,0L${point(from)}A${radius},${radius} 0 ${large} 0 ${point(to)}Z`;
}

interface Pointed {
  index: number;
  x: number;
  y: number;
}

/** The categories as slices of one pie in their own colours; the slice under the pointer shows its amount. */
export function CategoryPie({ slices }: { slices: readonly CategorySlice[] }) {
  const [pointed, setPointed] = useState<Pointed | null>(null);
  // A negative category (more refunded than spent) takes no room in the pie.
  const sizes = slices.map((s) => Math.max(0, s.value));
  const whole = sizes.reduce((sum, v) => sum + v, 0);
  let from = 0;
  const shapes = slices.map((s, index) => {
    const share = whole === 0 ? 0 : sizes[index]! / whole;
    const start = from;
    from += share;
    return { slice: s, index, start, end: from, share };
  });
  const point = (index: number) => (event: MouseEvent<SVGElement>) => {
    const box = event.currentTarget.ownerSVGElement?.parentElement?.getBoundingClientRect();
    setPointed({ index, x: event.clientX - (box?.left ?? 0), y: event.clientY - (box?.top ?? 0) });
  };
  const shown = pointed === null ? undefined : slices[pointed.index];

  return (
    <div className="relative">
      <svg
        width="100%"
        height={PIE_BOX}
        viewBox={`${-PIE_BOX / 2} ${-PIE_BOX / 2} ${PIE_BOX} ${PIE_BOX}`}
        aria-hidden="true"
        onMouseLeave={() => setPointed(null)}
      >
        <g data-chart-pie>
          {shapes.map(({ slice, index, start, end, share }) => {
            if (share <= 0) return null;
            const common = {
              fill: slice.color,
              stroke: 'rgb(var(--color-surface))',
              'data-chart-slice': slice.name,
              onMouseMove: point(index),
              onMouseLeave: () => setPointed(null),
            };
            // One slice of the whole circle is the circle itself (an arc cannot end where it starts).
            return share >= 1 ? (
              <circle key={slice.name} cx={0} cy={0} r={PIE_RADIUS} {...common} />
            ) : (
              <path key={slice.name} d={slicePath(start, end)} {...common} />
            );
          })}
        </g>
      </svg>
      {shown && pointed && (
        <div className="pointer-events-none absolute z-10" style={{ left: pointed.x + 10, top: pointed.y + 10 }}>
          <div className={tooltipClass} data-chart-tooltip>
            {shown.name}: {money(shown.value)}
          </div>
        </div>
      )}
    </div>
  );
}
