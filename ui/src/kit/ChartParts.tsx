// The parts the dashboard's and the reports' charts share: the value scale
// beside the plot and the tooltip beside the point the pointer is at.
import type { ReactNode } from 'react';
import { formatCompactEuro } from '../domain/format';

/**
 * The vertical axis's labels (`ticks` in cents), each at the height `y` gives
 * it; `marked` sets `data-chart-scale` on it (the reports' tests find it so).
 */
export function ValueScale({
  ticks,
  y,
  marked = false,
}: {
  ticks: readonly number[];
  y: (cents: number) => number;
  marked?: boolean;
}) {
  return (
    <div
      className="relative w-[64px] shrink-0 text-sm text-text-secondary"
      aria-hidden="true"
      data-chart-scale={marked ? '' : undefined}
    >
      {ticks.map((t) => (
        <span key={t} className="absolute right-2 -translate-y-1/2 whitespace-nowrap" style={{ top: y(t) }}>
          {formatCompactEuro(t / 100)}
        </span>
      ))}
    </div>
  );
}

/**
 * A tooltip `top` pixels from the plot's top, beside the point at `xPercent`
 * of its width: to its right, or to its left in the plot's right half.
 */
export function TooltipBeside({ xPercent, top, children }: { xPercent: number; top: number; children: ReactNode }) {
  return (
    <div
      className="pointer-events-none absolute z-10"
      style={{
        top,
        left: `${xPercent}%`,
        transform: xPercent > 50 ? 'translateX(calc(-100% - 12px))' : 'translateX(12px)',
      }}
    >
      {children}
    </div>
  );
}
