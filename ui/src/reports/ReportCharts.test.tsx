import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { CategoryPie, RevenueBars, slicePath } from './ReportCharts';
import type { CategorySlice, ChartMonth } from './reportFigures';

const months: ChartMonth[] = [
  { label: 'Jan', revenue: 1_000 },
  { label: 'Feb', revenue: 0 },
  { label: 'Mrt', revenue: -1_000 },
  { label: 'Apr', revenue: 3_000 },
];

const bar = (container: HTMLElement, label: string) => container.querySelector<HTMLElement>(`[data-chart-bar="${label}"]`);
const px = (value: string) => Number(value.replace('px', ''));

function plotOf(container: HTMLElement): HTMLElement {
  const plot = container.querySelector<HTMLElement>('svg')!.parentElement!;
  plot.getBoundingClientRect = () => ({ left: 100, top: 0, width: 400, height: 268, right: 500, bottom: 268, x: 100, y: 0, toJSON: () => ({}) });
  return plot;
}

describe('RevenueBars', () => {
  it('draws each month with revenue from the zero line, a loss downwards, on a scale in compact euros', () => {
    const { container } = render(<RevenueBars months={months} />);
    expect(bar(container, 'Feb')).toBeNull();
    for (const label of ['Jan', 'Mrt', 'Apr', '€ -1k', '€ 0', '€ 3k']) expect(screen.getByText(label)).toBeTruthy();

    const lines = [...container.querySelectorAll('line[stroke-dasharray]')].map((l) => Number(l.getAttribute('y1')));
    const [jan, mrt, apr] = ['Jan', 'Mrt', 'Apr'].map((l) => bar(container, l)!.style);
    // The highest month reaches the top line; a gain and a loss meet at zero.
    expect(px(apr!.top)).toBe(Math.min(...lines));
    expect(px(jan!.top) + px(jan!.height)).toBe(px(mrt!.top));
    expect(px(apr!.height)).toBeCloseTo(3 * px(jan!.height));
    expect(px(mrt!.height)).toBeCloseTo(px(jan!.height));
    // The far end is rounded; each bar keeps a tenth of its month free on either side.
    expect(jan!.borderRadius).toBe('8px 8px 0 0');
    expect(mrt!.borderRadius).toBe('0 0 8px 8px');
    expect([jan!.left, jan!.width, apr!.left]).toEqual(['2.5%', '20%', '77.5%']);
  });

  it('shows the month under the pointer with its revenue until the pointer leaves', () => {
    const { container } = render(<RevenueBars months={months} />);
    const plot = plotOf(container);
    expect(container.querySelector('[data-chart-tooltip]')).toBeNull();

    fireEvent.mouseMove(plot, { clientX: 110 });
    expect(container.querySelector('[data-chart-tooltip]')!.textContent).toBe('JanOmzet: € 1.000,00');
    // Anywhere over a month's width, not only over its bar: the empty month too.
    fireEvent.mouseMove(plot, { clientX: 250 });
    expect(container.querySelector('[data-chart-tooltip]')!.textContent).toBe('FebOmzet: € 0,00');
    fireEvent.mouseMove(plot, { clientX: 499 });
    expect(container.querySelector('[data-chart-tooltip]')!.textContent).toBe('AprOmzet: € 3.000,00');

    fireEvent.mouseLeave(plot);
    expect(container.querySelector('[data-chart-tooltip]')).toBeNull();
  });
});

describe('slicePath', () => {
  it.each([
    // From the right against the clock: a quarter ends at the top (SVG's y grows downwards).
    { name: 'the first quarter', from: 0, to: 0.25, path: 'M0,0L100,0A100,100 0 0 0 0,-100Z' },
    { name: 'the left half', from: 0.25, to: 0.75, path: 'M0,0L0,-100A100,100 0 0 0 0,100Z' },
    { name: 'more than half takes the long way', from: 0, to: 0.75, path: 'M0,0L100,0A100,100 0 1 0 0,100Z' },
  ])('$name', ({ from, to, path }) => {
    expect(slicePath(from, to)).toBe(path);
  });
});

const slices: CategorySlice[] = [
  { name: 'Apparatuur', value: 600, color: '#03045e' },
  { name: 'Reiskosten', value: 0, color: '#90e0ef' },
  { name: 'Software', value: 200, color: '#023e8a' },
  { name: 'Kantoor', value: 200, color: '#bae6fd' },
];

describe('CategoryPie', () => {
  it('gives each category its share of the circle in its colour, leaving out an empty one', () => {
    const { container } = render(<CategoryPie slices={slices} />);
    const drawn = [...container.querySelectorAll('[data-chart-slice]')];
    expect(drawn.map((d) => [d.getAttribute('data-chart-slice'), d.getAttribute('fill')])).toEqual([
      ['Apparatuur', '#03045e'],
      ['Software', '#023e8a'],
      ['Kantoor', '#bae6fd'],
    ]);
    expect(drawn.map((d) => d.getAttribute('d'))).toEqual([slicePath(0, 0.6), slicePath(0.6, 0.8), slicePath(0.8, 1)]);
  });

  it('draws a single category as the whole circle', () => {
    const { container } = render(<CategoryPie slices={[{ name: 'Software', value: 12.5, color: '#03045e' }]} />);
    const only = container.querySelector('[data-chart-slice="Software"]')!;
    expect([only.tagName, only.getAttribute('r')]).toEqual(['circle', '100']);
  });

  it('shows the slice under the pointer with its amount until the pointer leaves', () => {
    const { container } = render(<CategoryPie slices={slices} />);
    const software = container.querySelector('[data-chart-slice="Software"]')!;
    fireEvent.mouseMove(software, { clientX: 40, clientY: 60 });
    expect(container.querySelector('[data-chart-tooltip]')!.textContent).toBe('Software: € 200,00');
    fireEvent.mouseLeave(software);
    expect(container.querySelector('[data-chart-tooltip]')).toBeNull();
  });
});
