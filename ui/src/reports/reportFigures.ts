// The figures of the reports page, made from the core's rows of one year,
// quarter or month.
import type { CategoryTotal, MonthlyRevenue } from '../api/reports';
import { categoryDisplayName } from '../domain/categoryLabels';
import { MONTH_ABBREVIATIONS } from '../domain/format';

export type PeriodMode = 'all' | 'quarter' | 'month';

/**
 * The slices' colours in turn: dark and light blues alternate, so every two
 * neighbouring slices differ by at least 3:1 in contrast.
 */
export const CATEGORY_COLORS: readonly string[] = Object.freeze([
  '#03045e', '#90e0ef', '#023e8a', '#bae6fd', '#0c4a6e', '#a5f3fc',
]);

/**
 * The colour of the last slice of an odd count above one, which would be dark
 * beside the first (dark) slice round the circle: a middle blue at least 3:1
 * from the first colour and from every light one.
 */
export const CLOSING_COLOR = '#0e7490';

/** The colour of slice `index` of `count`, round the circle. */
export function sliceColor(index: number, count: number): string {
  if (count > 1 && count % 2 === 1 && index === count - 1) return CLOSING_COLOR;
  return CATEGORY_COLORS[index % CATEGORY_COLORS.length]!;
}

export interface ReportPeriod {
  year: number;
  mode: PeriodMode;
  quarter: number | null;
  month: number | null;
}

export interface ChartMonth {
  label: string;
  /** euros */
  revenue: number;
}

export interface CategorySlice {
  name: string;
  /** euros */
  value: number;
  color: string;
}

/** The months the chart shows: the quarter's three, the one month, or all twelve. */
export function chartMonths(period: ReportPeriod, rows: readonly MonthlyRevenue[]): ChartMonth[] {
  let months: number[];
  if (period.mode === 'quarter' && period.quarter !== null) {
    const first = 3 * (period.quarter - 1) + 1;
    months = [first, first + 1, first + 2];
  } else if (period.mode === 'month' && period.month !== null) {
    months = [period.month];
  } else {
    months = Array.from({ length: 12 }, (_, i) => i + 1);
  }
  return months.map((m) => {
    const key = String(m).padStart(2, '0');
    const row = rows.find((r) => r.month === key);
    return { label: MONTH_ABBREVIATIONS[m - 1] ?? String(m), revenue: row ? row.revenue / 100 : 0 };
  });
}

export function categorySlices(rows: readonly CategoryTotal[]): CategorySlice[] {
  return rows.map((r, i) => ({
    // A built-in key ("office") is shown by its Dutch label, as in the expense list.
    name: categoryDisplayName(r.category),
    value: r.total / 100,
    color: sliceColor(i, rows.length),
  }));
}

/** Each slice's label: its name, a blank, and its share of the whole in whole percents. */
export function sliceLabels(slices: readonly CategorySlice[]): (CategorySlice & { label: string })[] {
  const whole = slices.reduce((sum, s) => sum + s.value, 0);
  return slices.map((s) => ({ ...s, label: `${s.name} ${whole === 0 ? 0 : Math.round((s.value / whole) * 100)}%` }));
}

export interface ReportTotals {
  revenue: number;
  expenses: number;
  profit: number;
}

/** Euro totals: revenue of the shown months, expenses of the slices, and their difference. */
export function reportTotals(months: readonly ChartMonth[], slices: readonly CategorySlice[]): ReportTotals {
  const revenue = months.reduce((s, m) => s + m.revenue, 0);
  const expenses = slices.reduce((s, c) => s + c.value, 0);
  return { revenue, expenses, profit: revenue - expenses };
}

export function quarterLabel(q: number): string {
  const names: Record<number, string> = {
    1: 'Q1 (Jan - Mrt)',
    2: 'Q2 (Apr - Jun)',
    3: 'Q3 (Jul - Sep)',
    4: 'Q4 (Okt - Dec)',
  };
  return names[q] ?? `Q${q}`;
}

/** The title of the revenue card and of the chart card. */
export function periodTitles(period: ReportPeriod): { revenueCard: string; chartCard: string } {
  const suffix = ' (op betaaldatum, excl. BTW)';
  if (period.mode === 'quarter' && period.quarter !== null) {
    return {
      revenueCard: `Omzet Q${period.quarter} ${period.year}`,
      chartCard: `Omzet Kwartaal ${period.quarter} ${period.year}${suffix}`,
    };
  }
  if (period.mode === 'month' && period.month !== null) {
    const m = MONTH_ABBREVIATIONS[period.month - 1] ?? String(period.month);
    return { revenueCard: `Omzet ${m} ${period.year}`, chartCard: `Omzet ${m} ${period.year}${suffix}` };
  }
  return { revenueCard: `Totale Omzet ${period.year}`, chartCard: `Maandelijkse Omzet ${period.year}${suffix}` };
}

/**
 * The quarter or month a mode keeps once the available lists are known: the
 * selected one when it is available, else the first available one (none when
 * there is none); "all" keeps neither.
 */
export function settlePeriod(
  period: ReportPeriod,
  quarters: readonly number[],
  months: readonly number[],
): ReportPeriod {
  if (period.mode === 'quarter') {
    const quarter = period.quarter !== null && quarters.includes(period.quarter) ? period.quarter : (quarters[0] ?? null);
    return { ...period, quarter, month: null };
  }
  if (period.mode === 'month') {
    const month = period.month !== null && months.includes(period.month) ? period.month : (months[0] ?? null);
    return { ...period, month, quarter: null };
  }
  return { ...period, quarter: null, month: null };
}

/** Whether the period can be loaded: a quarter or month mode needs its choice. */
export function isLoadable(period: ReportPeriod): boolean {
  if (period.mode === 'quarter') return period.quarter !== null;
  if (period.mode === 'month') return period.month !== null;
  return true;
}
