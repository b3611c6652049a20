import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge } from '../shell/testing/fakeBridge';
import { ReportsPage } from './ReportsPage';

let bridge: FakeBridge | null = null;
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  bridge = null;
  vi.restoreAllMocks();
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

const text = (id: string) => screen.getByTestId(id).textContent;

describe('ReportsPage', () => {
  it('selects the newest year with data and shows its figures', async () => {
    bridge = installFakeBridge({
      get_available_years: () => [2024, 2023],
      get_available_months: () => [1, 5],
      get_available_quarters: () => [1, 2],
      get_monthly_revenue: (a) => (a.year === 2024 ? [{ month: '01', revenue: 10000 }, { month: '05', revenue: -2000 }] : []),
      get_expenses_by_category: (a) => (a.year === 2024 ? [{ category: 'Software', total: 1500 }] : []),
    });
    render(<ReportsPage />);
    await waitFor(() => expect(text('report-revenue')).toBe('€ 80,00'));
    expect(text('report-expenses')).toBe('€ 15,00');
    expect(text('report-profit')).toBe('€ 65,00');
    expect(screen.getByText('Totale Omzet 2024')).toBeTruthy();
    const last = bridge.calls.filter((c) => c.cmd === 'get_expenses_by_category').at(-1);
    expect(last?.args).toEqual({ year: 2024, quarter: null, month: null });
  });

  it('keeps the figures of the current quarter when an earlier answer arrives late', async () => {
    const slow = deferred<unknown>();
    bridge = installFakeBridge({
      get_available_years: () => [2024],
      get_available_months: () => [],
      get_available_quarters: () => [1, 2],
      get_monthly_revenue: (a) => (a.quarter === 1 ? slow.promise : [{ month: '04', revenue: 50000 }]),
      get_expenses_by_category: () => [],
    });
    render(<ReportsPage />);
    fireEvent.change(screen.getByLabelText('Periode'), { target: { value: 'quarter' } });
    await waitFor(() => expect(bridge?.calls.some((c) => c.cmd === 'get_monthly_revenue' && c.args.quarter === 1)).toBe(true));
    fireEvent.change(screen.getByLabelText('Kwartaal'), { target: { value: '2' } });
    await waitFor(() => expect(text('report-revenue')).toBe('€ 500,00'));
    slow.resolve([{ month: '01', revenue: 99900 }]);
    await new Promise((r) => setTimeout(r, 20));
    expect(text('report-revenue')).toBe('€ 500,00');
    expect(screen.getByText('Omzet Q2 2024')).toBeTruthy();
  });

  it('shows the error banner and keeps the previous figures when the figures fail', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge = installFakeBridge({
      get_available_years: () => [2024],
      get_available_months: () => [3],
      get_available_quarters: () => [1],
      get_monthly_revenue: (a) => {
        if (a.month === 3) throw 'Database niet beschikbaar. Herstart de app.';
        return [{ month: '03', revenue: 700 }];
      },
      get_expenses_by_category: () => [],
    });
    render(<ReportsPage />);
    await waitFor(() => expect(text('report-revenue')).toBe('€ 7,00'));
    fireEvent.change(screen.getByLabelText('Periode'), { target: { value: 'month' } });
    expect(await screen.findByText('Kon rapportagegegevens niet laden. Probeer het opnieuw.')).toBeTruthy();
    expect(text('report-revenue')).toBe('€ 7,00');
  });

  it('shows the empty text instead of a scale when the period holds no revenue', async () => {
    bridge = installFakeBridge({
      get_available_years: () => [2024],
      get_available_months: () => [],
      get_available_quarters: () => [],
      get_monthly_revenue: () => [],
      get_expenses_by_category: () => [],
    });
    render(<ReportsPage />);
    expect(await screen.findByText('Geen omzet in deze periode')).toBeTruthy();
    expect(screen.queryByTestId('revenue-chart')).toBeNull();
    expect(screen.getByText('Geen data voor dit jaar')).toBeTruthy();
  });
});
