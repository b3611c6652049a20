// The value scale of the charts (the dashboard's and the reports'): the round
// lines of a vertical axis over the values it shows.

/** How many scale lines the vertical axis aims at. */
const TICK_COUNT = 5;

/**
 * The vertical axis's lines, in cents: from 0 (or below it, for a negative
 * month) up to at least the highest value, in a round step of 5 % of a power
 * of ten (40k, 25k, 1.5k …), about `TICK_COUNT` of them.
 */
export function scaleTicks(values: readonly number[]): number[] {
  const finite = values.filter((v) => Number.isFinite(v));
  const low = Math.min(0, ...finite);
  const high = Math.max(0, ...finite);
  if (high === low) return [0, 100, 200, 300, 400].map((v) => v + low);
  const rough = (high - low) / (TICK_COUNT - 1);
  const power = 10 ** Math.ceil(Math.log10(rough));
  const scale = power >= 100 ? 0.05 : 0.1;
  const step = Math.ceil(rough / power / scale - 1e-9) * scale * power;
  const first = Math.floor(low / step + 1e-9) * step;
  const ticks: number[] = [];
  for (let v = first; ticks.length === 0 || ticks[ticks.length - 1]! < high - 1e-9; v += step) {
    ticks.push(Math.round(v));
  }
  if (ticks.length < 2) ticks.push(Math.round(first + step));
  return ticks;
}
