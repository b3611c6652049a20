import { describe, expect, it } from 'vitest';
import type { Invoice } from '../api/invoices';
import { invoice as stored } from '../api/testing/records';
import { chartPoints, figuresOfYears, newestInvoices, shownInvoiceDate } from './dashboardData';

const invoice = (id: string, over: Partial<Invoice> = {}): Invoice =>
  stored({
    id, invoice_number: `INV-${id}`, invoice_date: '2025-01-01', due_date: '2025-01-31', status: 'sent',
    subtotal: 0, vat_total: 0, total: 0, ...over,
  });

describe('chartPoints', () => {
  it('runs in January from February of last year, reading both years', () => {
    const points = chartPoints(new Date(2025, 0, 15), [
      { year: 2025, revenue: [{ month: '01', revenue: 500 }], expenses: [{ month: '01', total: 70 }] },
      {
        year: 2024,
        revenue: [{ month: '01', revenue: 999 }, { month: '02', revenue: 100 }, { month: '12', revenue: -300 }],
        expenses: [{ month: '02', total: 40 }],
      },
    ]);
    expect(points.map((p) => p.label)).toEqual(['Feb', 'Mrt', 'Apr', 'Mei', 'Jun', 'Jul', 'Aug', 'Sep', 'Okt', 'Nov', 'Dec', 'Jan']);
    expect(points[0]).toEqual({ label: 'Feb', revenue: 100, expenses: 40 });
    expect(points[10]).toEqual({ label: 'Dec', revenue: -300, expenses: 0 });
    expect(points[11]).toEqual({ label: 'Jan', revenue: 500, expenses: 70 });
  });

  it('takes both years from the lists over two years, each month under its own year', () => {
    const figures = figuresOfYears(
      [2025, 2024],
      [{ month: '2024-01', revenue: 999 }, { month: '2024-02', revenue: 100 }, { month: '2024-12', revenue: -300 },
        { month: '2025-01', revenue: 500 }],
      [{ month: '2024-02', total: 40 }, { month: '2025-01', total: 70 }],
    );
    expect(figures[1]).toEqual({
      year: 2024,
      revenue: [{ month: '01', revenue: 999 }, { month: '02', revenue: 100 }, { month: '12', revenue: -300 }],
      expenses: [{ month: '02', total: 40 }],
    });
    const points = chartPoints(new Date(2025, 0, 15), figures);
    expect(points[0]).toEqual({ label: 'Feb', revenue: 100, expenses: 40 });
    expect(points[10]).toEqual({ label: 'Dec', revenue: -300, expenses: 0 });
    expect(points[11]).toEqual({ label: 'Jan', revenue: 500, expenses: 70 });
  });

  it('runs in December through the same year only', () => {
    const points = chartPoints(new Date(2025, 11, 31), [{ year: 2025, revenue: [{ month: '12', revenue: 1 }], expenses: [] }]);
    expect(points[0]?.label).toBe('Jan');
    expect(points[11]).toEqual({ label: 'Dec', revenue: 1, expenses: 0 });
  });
});

describe('newestInvoices', () => {
  it('takes five by invoice date, equal dates in list order and unreadable dates last', () => {
    const list = [
      invoice('a', { invoice_date: '2025-01-05' }),
      invoice('bad', { invoice_date: 'ooit' }),
      invoice('b', { invoice_date: '2025-03-01' }),
      invoice('c', { invoice_date: '2025-03-01' }),
      invoice('d', { invoice_date: '2024-12-31' }),
      invoice('e', { invoice_date: '2025-02-01' }),
      invoice('f', { invoice_date: '2023-01-01' }),
    ];
    expect(newestInvoices(list).map((i) => i.id)).toEqual(['b', 'c', 'e', 'a', 'd']);
    expect(newestInvoices(list, 7).map((i) => i.id).slice(-2)).toEqual(['f', 'bad']);
  });
});

describe('shownInvoiceDate', () => {
  it.each([
    [{ status: 'paid', paid_at: '2025-02-03T10:00:00+00:00' }, '2025-02-03T10:00:00+00:00'],
    [{ status: 'paid', paid_at: null }, '2025-01-01'],
    [{ status: 'sent' }, '2025-01-31'],
    [{ status: 'overdue' }, '2025-01-31'],
    [{ status: 'draft' }, '2025-01-01'],
  ] as [Partial<Invoice>, string][])('%o shows %s', (over, date) => {
    expect(shownInvoiceDate(invoice('x', over))).toBe(date);
  });
});
