// Figures of the dashboard and the reports.
import { defineCommands } from './client';

export interface DashboardStats {
  outstanding_invoices: number;
  revenue_this_month: number;
  revenue_this_year: number;
  expenses_this_month: number;
  profit_this_month: number;
}

export interface MonthlyRevenue {
  month: string;
  revenue: number;
}
export interface MonthlyExpenseTotal {
  month: string;
  total: number;
}
export interface CategoryTotal {
  category: string;
  total: number;
}

export const reportCommands = defineCommands({
  get_dashboard_stats: ['companyId'],
  get_monthly_revenue: ['year', 'quarter', 'month', 'sinceYear'],
  get_monthly_expenses: ['year', 'sinceYear'],
  get_available_months: ['year'],
  get_available_quarters: ['year'],
  get_available_years: [],
  get_expenses_by_category: ['year', 'quarter', 'month'],
});

export const getDashboardStats = (companyId: string) =>
  reportCommands.get_dashboard_stats.call<DashboardStats>({ companyId });
/** A year, or one quarter or month of it. */
export const getMonthlyRevenue = (year: number, quarter?: number, month?: number) =>
  reportCommands.get_monthly_revenue.call<MonthlyRevenue[]>({ year, quarter, month, sinceYear: undefined });
export const getMonthlyExpenses = (year: number) =>
  reportCommands.get_monthly_expenses.call<MonthlyExpenseTotal[]>({ year, sinceYear: undefined });
/** The months of every year from `sinceYear` through `year` in one call, each `month` written "YYYY-MM". */
export const getMonthlyRevenueOverYears = (sinceYear: number, year: number) =>
  reportCommands.get_monthly_revenue.call<MonthlyRevenue[]>({ year, quarter: undefined, month: undefined, sinceYear });
export const getMonthlyExpensesOverYears = (sinceYear: number, year: number) =>
  reportCommands.get_monthly_expenses.call<MonthlyExpenseTotal[]>({ year, sinceYear });
export const getAvailableMonths = (year: number) => reportCommands.get_available_months.call<number[]>({ year });
export const getAvailableQuarters = (year: number) =>
  reportCommands.get_available_quarters.call<number[]>({ year });
export const getAvailableYears = () => reportCommands.get_available_years.call<number[]>();
/** Expenses per category of a year, or one quarter or month of it; the largest total first. */
export const getExpensesByCategory = (year: number, quarter?: number | null, month?: number | null) =>
  reportCommands.get_expenses_by_category.call<CategoryTotal[]>({ year, quarter, month });
