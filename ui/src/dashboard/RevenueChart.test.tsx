import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { ChartPoint } from './dashboardData';
import { RevenueChart } from './RevenueChart';

const euros = (v: number) => v * 100;

const points: ChartPoint[] = [
  { label: 'Jan', revenue: euros(1_000), expenses: euros(250) },
  { label: 'Feb', revenue: euros(2_000), expenses: euros(500) },
  { label: 'Mrt', revenue: euros(100), expenses: euros(350.5) },
];

function plotOf(container: HTMLElement): HTMLElement {
  const plot = container.querySelector<HTMLElement>('svg')!.parentElement!;
  plot.getBoundingClientRect = () => ({ left: 100, top: 0, width: 400, height: 238, right: 500, bottom: 238, x: 100, y: 0, toJSON: () => ({}) });
  return plot;
}

describe('RevenueChart', () => {
  it('draws both series over the months, with the axis in compact euros and the legend', () => {
    const { container } = render(<RevenueChart points={points} />);
    expect(container.querySelectorAll('[data-chart-dot="revenue"]')).toHaveLength(3);
    expect(container.querySelectorAll('[data-chart-dot="expenses"]')).toHaveLength(3);
    // The first month on the left edge, the last on the right.
    const dots = [...container.querySelectorAll('[data-chart-dot="revenue"]')].map((d) => d.getAttribute('cx'));
    expect(dots).toEqual(['0%', '50%', '100%']);
    for (const label of ['Jan', 'Feb', 'Mrt', 'Omzet', 'Uitgaven', '€ 0', '€ 2k']) expect(screen.getByText(label)).toBeTruthy();
    // The highest month reaches the top line, a month of nothing the bottom one.
    const lines = [...container.querySelectorAll('line')].map((l) => Number(l.getAttribute('y1')));
    const february = Number(container.querySelectorAll('[data-chart-dot="revenue"]')[1]!.getAttribute('cy'));
    expect(february).toBe(Math.min(...lines));
  });

  it('shows the month under the pointer with its balance, in the danger colour when negative', () => {
    const { container } = render(<RevenueChart points={points} />);
    const plot = plotOf(container);
    expect(container.querySelector('[data-chart-tooltip]')).toBeNull();

    fireEvent.mouseMove(plot, { clientX: 110 });
    let tip = container.querySelector('[data-chart-tooltip]')!;
    expect(tip.textContent).toBe('JanOmzet: € 1.000,00Uitgaven: € 250,00Saldo: € 750,00');
    expect(tip.lastElementChild!.className).toContain('text-accent-primary');
    expect(container.querySelectorAll('[data-chart-dot="revenue"]')[0]!.getAttribute('r')).toBe('5');

    fireEvent.mouseMove(plot, { clientX: 490 });
    tip = container.querySelector('[data-chart-tooltip]')!;
    expect(tip.textContent).toBe('MrtOmzet: € 100,00Uitgaven: € 350,50Saldo: € -250,50');
    expect(tip.lastElementChild!.className).toContain('text-danger');
    expect(container.querySelectorAll('[data-chart-dot="revenue"]')[0]!.getAttribute('r')).toBe('3');

    fireEvent.mouseLeave(plot);
    expect(container.querySelector('[data-chart-tooltip]')).toBeNull();
  });
});
