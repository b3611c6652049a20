// What the dashboard makes of the core's lists: the newest invoices and the
// twelve points of its revenue and expense chart.
import type { Invoice } from '../api/invoices';
import type { MonthlyExpenseTotal, MonthlyRevenue } from '../api/reports';
import { parseTimestamp } from '../domain/dates';
import { MONTH_ABBREVIATIONS } from '../domain/format';
import { invoiceOpen } from '../kit/invoiceStanding';

export interface ChartPoint {
  label: string;
  /** cents */
  revenue: number;
  /** cents */
  expenses: number;
}

/**
 * The `count` invoices with the latest invoice dates; equal dates keep the
 * list's order, and an invoice whose date cannot be read goes last.
 */
export function newestInvoices(invoices: readonly Invoice[], count = 5): Invoice[] {
  const keyed = invoices.map((invoice, index) => ({ invoice, index, at: parseTimestamp(invoice.invoice_date) }));
  keyed.sort((a, b) => {
    if (a.at === null || b.at === null) {
      if (a.at === b.at) return a.index - b.index;
      return a.at === null ? 1 : -1;
    }
    return b.at - a.at || a.index - b.index;
  });
  return keyed.slice(0, count).map((k) => k.invoice);
}

export interface YearFigures {
  year: number;
  revenue: readonly MonthlyRevenue[];
  expenses: readonly MonthlyExpenseTotal[];
}

/**
 * Twelve points from the month eleven months before `today`'s month up to
 * that month, filled from the monthly lists of this year and the last; a
 * month without a row is 0.
 */
export function chartPoints(today: Date, years: readonly YearFigures[]): ChartPoint[] {
  const revenue = new Map<string, number>();
  const expenses = new Map<string, number>();
  for (const y of years) {
    for (const r of y.revenue) revenue.set(`${y.year}-${r.month}`, r.revenue);
    for (const e of y.expenses) expenses.set(`${y.year}-${e.month}`, e.total);
  }
  const points: ChartPoint[] = [];
  for (let k = 11; k >= 0; k--) {
    const d = new Date(today.getFullYear(), today.getMonth() - k, 1);
    const key = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
    points.push({
      label: MONTH_ABBREVIATIONS[d.getMonth()] ?? '',
      revenue: revenue.get(key) ?? 0,
      expenses: expenses.get(key) ?? 0,
    });
  }
  return points;
}

/** The date an invoice shows in the list: paid, due or invoice date by its status. */
export function shownInvoiceDate(invoice: Invoice): string {
  if (invoice.status === 'paid' && invoice.paid_at) return invoice.paid_at;
  if (invoiceOpen(invoice)) return invoice.due_date;
  return invoice.invoice_date;
}

/**
 * The figures of `years` from the monthly lists over several years, whose
 * months are written "YYYY-MM".
 */
export function figuresOfYears(
  years: readonly number[],
  revenue: readonly MonthlyRevenue[],
  expenses: readonly MonthlyExpenseTotal[],
): YearFigures[] {
  const within = <R extends { month: string }>(rows: readonly R[], year: number): R[] =>
    rows.filter((r) => r.month.startsWith(`${year}-`)).map((r) => ({ ...r, month: r.month.slice(5) }));
  return years.map((year) => ({ year, revenue: within(revenue, year), expenses: within(expenses, year) }));
}
