import { describe, expect, it } from 'vitest';
import { CATEGORY_COLORS, categorySlices, chartMonths, periodTitles, reportTotals, settlePeriod, sliceLabels } from './reportFigures';
import type { ReportPeriod } from './reportFigures';

/** WCAG 2 contrast ratio of two "#rrggbb" colours. */
function contrastRatio(a: string, b: string): number {
  const luminance = (hex: string) => {
    const [r, g, bl] = [1, 3, 5].map((at) => Number.parseInt(hex.slice(at, at + 2), 16) / 255);
    const channel = (c: number) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
    return 0.2126 * channel(r!) + 0.7152 * channel(g!) + 0.0722 * channel(bl!);
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

const p = (over: Partial<ReportPeriod>): ReportPeriod => ({ year: 2024, mode: 'all', quarter: null, month: null, ...over });

describe('report figures', () => {
  const rows = [
    { month: '01', revenue: 10000 },
    { month: '05', revenue: -2000 },
    { month: '06', revenue: 123456 },
  ];

  it.each([
    [p({}), 12, 1314.56],
    [p({ mode: 'quarter', quarter: 2 }), 3, 1214.56],
    [p({ mode: 'month', month: 5 }), 1, -20],
    [p({ mode: 'quarter', quarter: 3 }), 3, 0],
  ])('%o shows %i months summing to %d euros', (period, count, sum) => {
    const months = chartMonths(period, rows);
    expect(months).toHaveLength(count);
    expect(reportTotals(months, []).revenue).toBeCloseTo(sum, 6);
  });

  it('labels the quarter months from the abbreviations', () => {
    expect(chartMonths(p({ mode: 'quarter', quarter: 4 }), []).map((m) => m.label)).toEqual(['Okt', 'Nov', 'Dec']);
  });

  it('colours the slices in turn and subtracts their total from the revenue', () => {
    const slices = categorySlices(
      Array.from({ length: 7 }, (_, i) => ({ category: `c${i}`, total: 100 * (i + 1) })),
    );
    expect(slices[0]).toEqual({ name: 'c0', value: 1, color: CATEGORY_COLORS[0] });
    expect(slices[1]?.color).toBe(CATEGORY_COLORS[1]);
    expect(reportTotals([{ label: 'Jan', revenue: 10 }], slices)).toEqual({ revenue: 10, expenses: 28, profit: -18 });
  });

  it.each(Array.from({ length: 14 }, (_, i) => i + 1))(
    'tells every two neighbouring slices of %i apart, round the circle (at least 3:1)',
    (count) => {
      const colors = categorySlices(Array.from({ length: count }, (_, i) => ({ category: `c${i}`, total: 100 }))).map(
        (s) => s.color,
      );
      const low = colors
        .map((c, i) => [c, colors[(i + 1) % count]!] as const)
        .filter(([a, b], i) => count > 1 && (count > 2 || i === 0) && contrastRatio(a, b) < 3);
      expect(low).toEqual([]);
    },
  );

  it('labels each slice with its Dutch name and its whole-percent share', () => {
    const slices = categorySlices([
      { category: 'equipment', total: 94049 },
      { category: 'Reiskosten', total: 3000 },
      { category: 'Vakliteratuur', total: 2951 },
    ]);
    expect(sliceLabels(slices).map((s) => s.label)).toEqual(['Apparatuur 94%', 'Reiskosten 3%', 'Vakliteratuur 3%']);
    expect(sliceLabels([]).map((s) => s.label)).toEqual([]);
  });

  it.each([
    [p({ mode: 'quarter', quarter: 3 }), 'Omzet Q3 2024', 'Omzet Kwartaal 3 2024 (op betaaldatum, excl. BTW)'],
    [p({ mode: 'month', month: 3 }), 'Omzet Mrt 2024', 'Omzet Mrt 2024 (op betaaldatum, excl. BTW)'],
    [p({ mode: 'quarter' }), 'Totale Omzet 2024', 'Maandelijkse Omzet 2024 (op betaaldatum, excl. BTW)'],
  ])('%o is titled %s', (period, revenueCard, chartCard) => {
    expect(periodTitles(period)).toEqual({ revenueCard, chartCard });
  });

  it.each([
    [p({ mode: 'quarter' }), [2, 4], [], { quarter: 2, month: null }],
    [p({ mode: 'quarter', quarter: 4, month: 3 }), [2, 4], [], { quarter: 4, month: null }],
    [p({ mode: 'quarter', quarter: 1 }), [2, 4], [], { quarter: 2, month: null }],
    [p({ mode: 'quarter', quarter: 1 }), [], [], { quarter: null, month: null }],
    [p({ mode: 'month', quarter: 2 }), [2], [5, 11], { quarter: null, month: 5 }],
    [p({ mode: 'all', quarter: 2, month: 5 }), [2], [5], { quarter: null, month: null }],
  ])('settles %o against %j / %j', (period, quarters, months, want) => {
    expect(settlePeriod(period, quarters, months)).toMatchObject(want);
  });
});
