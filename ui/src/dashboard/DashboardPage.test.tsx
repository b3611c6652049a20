import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { COMPANY } from '../api/testing/records';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge } from '../shell/testing/fakeBridge';
import { DashboardPage } from './DashboardPage';

let bridge: FakeBridge | null = null;
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  bridge = null;
  vi.restoreAllMocks();
});

const stats = {
  outstanding_invoices: 123456,
  revenue_this_month: -2000,
  revenue_this_year: 1,
  expenses_this_month: 4500,
  profit_this_month: 0,
};

function handlers(over: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return {
    get_company: () => COMPANY,
    get_invoices: () => ({ invoices: [], businesses: [] }),
    get_monthly_revenue: () => [],
    get_monthly_expenses: () => [],
    get_dashboard_stats: () => stats,
    ...over,
  };
}

describe('DashboardPage', () => {
  it('shows the three figures of the own company and the empty chart text', async () => {
    bridge = installFakeBridge(handlers());
    const shown = vi.fn();
    render(<DashboardPage onOpenInvoice={() => {}} onNavigateToInvoices={() => {}} onShown={shown} />);
    expect(await screen.findByText('€ 1.234,56')).toBeTruthy();
    await waitFor(() => expect(shown).toHaveBeenCalledTimes(1));
    expect(screen.getByText('€ -20,00')).toBeTruthy();
    expect(screen.getByText('€ 45,00')).toBeTruthy();
    expect(screen.getByText('Nog geen omzet of uitgaven in de laatste 12 maanden')).toBeTruthy();
    expect(screen.getByText('Geen facturen gevonden')).toBeTruthy();
    const statsCall = bridge.calls.find((c) => c.cmd === 'get_dashboard_stats');
    expect(statsCall?.args).toEqual({ companyId: COMPANY.id });
    // Last year and this one in one call per series, and only the five invoices the card shows.
    const now = new Date().getFullYear();
    for (const cmd of ['get_monthly_revenue', 'get_monthly_expenses']) {
      expect(bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args)).toEqual([{ year: now, sinceYear: now - 1 }]);
    }
    // The relations of those five come with them.
    expect(bridge.calls.filter((c) => c.cmd === 'get_invoices').map((c) => c.args)).toEqual([
      { limit: 5, withBusinesses: true },
    ]);
    expect(bridge.commands()).not.toContain('get_businesses');
  });

  it('shows an error, not zero amounts, when a read fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge = installFakeBridge(
      handlers({
        get_dashboard_stats: () => {
          throw 'Database niet beschikbaar. Herstart de app.';
        },
      }),
    );
    const shown = vi.fn();
    render(<DashboardPage onOpenInvoice={() => {}} onNavigateToInvoices={() => {}} onShown={shown} />);
    expect(await screen.findByText(/Kon dashboardgegevens niet laden/)).toBeTruthy();
    // The failure is what the first screen shows: the start goes on behind it.
    await waitFor(() => expect(shown).toHaveBeenCalledTimes(1));
    expect(screen.queryByText('€ 0,00')).toBeNull();
    expect(screen.queryByText('Openstaande Facturen')).toBeNull();
  });

  it('lists the newest invoices with their relation and status', async () => {
    const invoice = {
      id: 'i1', company_id: COMPANY.id, business_id: 'b1', contact_id: null, invoice_number: 'INV-2025-0001',
      invoice_date: '2025-03-01', due_date: '2025-03-31', status: 'overdue', subtotal: 10000, vat_total: 2100,
      total: 12100, paid_at: null, sent_at: null, notes: null, created_at: '',
    };
    const stranger = { ...invoice, id: 'i2', business_id: 'b-gone', invoice_number: 'INV-2025-0000', invoice_date: '2025-02-01', status: 'draft' };
    const opened: string[] = [];
    bridge = installFakeBridge(
      handlers({ get_invoices: () => ({ invoices: [invoice, stranger], businesses: [{ id: 'b1', name: 'Klant BV' }] }) }),
    );
    render(<DashboardPage onOpenInvoice={(i) => opened.push(i.id)} onNavigateToInvoices={() => {}} />);
    (await screen.findByText('INV-2025-0001')).click();
    expect(opened).toEqual(['i1']);
    expect(screen.getByText('Laatste 2 facturen')).toBeTruthy();
    // A name too long for the card ends in an ellipsis; the whole name is its tooltip.
    expect(screen.getByText('Klant BV').getAttribute('title')).toBe('Klant BV');
    // A relation the answer does not hold (switched off) is unknown; no name waits for a read of its own.
    expect([...document.querySelectorAll('[data-recent-name]')].map((n) => n.textContent)).toEqual([
      'Klant BV',
      'Onbekend bedrijf',
    ]);
    expect(screen.getByText('Verlopen')).toBeTruthy();
    expect(screen.getByText('31-03-2025').className).toContain('text-danger');
  });

  it('shows an invoice credited in full as credited, not as overdue', async () => {
    const credited = {
      id: 'i1', company_id: COMPANY.id, business_id: 'b1', contact_id: null, invoice_number: 'INV-2026-0008',
      invoice_date: '2025-03-01', due_date: '2025-03-31', status: 'overdue', subtotal: 12000, vat_total: 2520,
      total: 14520, paid_at: null, sent_at: '2025-03-01T10:00:00+00:00', notes: null, created_at: '', outstanding: 0,
      standing: 'credited', creditable: 0, issued: true,
    };
    bridge = installFakeBridge(handlers({ get_invoices: () => ({ invoices: [credited], businesses: [] }) }));
    render(<DashboardPage onOpenInvoice={() => {}} onNavigateToInvoices={() => {}} />);
    expect(await screen.findByText('Gecrediteerd')).toBeTruthy();
    expect(screen.queryByText('Verlopen')).toBeNull();
  });
});
