import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as records from '../api/testing/records';
import { COMPANY } from '../api/testing/records';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { VatPage } from './VatPage';

let bridge: FakeBridge | null = null;
afterEach(() => {
  vi.useRealTimers();
  cleanup();
  bridge?.uninstall();
  bridge = null;
  vi.restoreAllMocks();
});

const year = new Date().getFullYear();
const q1 = (day: string) => `${year}-${day}`;

const relation = (id: string, country: string, is_active = true) => ({ id, name: id, country, vat_number: null, is_active });
const invoice = (id: string, business_id: string, date: string, vat_total: number) =>
  records.invoice({
    id, business_id, invoice_number: `INV-${id}`, invoice_date: date, due_date: date, status: 'sent',
    subtotal: 0, vat_total, total: 0,
  });
const line = (vat_rate: number, total: number) =>
  records.documentLine({ id: null, unit_price: total, vat_rate, total, created_at: null });

type LinesOf = (id: string) => unknown[] | Promise<unknown[]>;
const PARENT_KEY: Record<string, string> = { invoice: 'invoice_id', credit_note: 'credit_note_id', expense: 'expense_id' };

/** get_document_lines over per-document line readers: each line carries its document's id. */
function documentLines(readers: Partial<Record<string, LinesOf>>): FakeHandler {
  return async (a) => {
    const kind = String(a.kind);
    const read = readers[kind] ?? (() => []);
    const key = PARENT_KEY[kind] ?? 'id';
    const per = await Promise.all((a.ids as string[]).map(async (id) => (await read(id)).map((l) => ({ ...(l as object), [key]: id }))));
    return per.flat();
  };
}

const invoiceLines: LinesOf = (id) => (id === 'a' ? [line(21, 10000)] : id === 'b' ? [line(9, 1000)] : [line(21, 1)]);

function handlers(over: Record<string, FakeHandler> = {}): Record<string, FakeHandler> {
  return {
    get_available_years: () => [year],
    get_company: () => COMPANY,
    // A switched-off relation is read as well: its invoice keeps its country.
    get_businesses: (a) => (a.includeInactive ? [relation('nl', 'NL'), relation('off', 'Nederland', false)] : [relation('nl', 'NL')]),
    get_invoices: () => [invoice('a', 'nl', q1('02-01'), 2100), invoice('b', 'off', q1('03-31'), 90), invoice('later', 'nl', q1('04-01'), 0)],
    get_document_lines: documentLines({ invoice: invoiceLines }),
    get_credit_notes: () => [],
    get_expenses: () => [
      {
        id: 'e', company_id: COMPANY.id, business_id: null, date: q1('01-15'), description: 'Laptop', amount: 10000,
        vat_amount: 2100, category: 'Uit', payment_method: 'card', receipt_path: null, notes: null, paid_at: null, created_at: '',
      },
    ],
    // The category was switched off and is not deductible: it still decides.
    get_expense_categories: (a) =>
      a.includeInactive ? [{ id: 'c', company_id: COMPANY.id, name: 'Uit', description: null, is_vat_deductible: false, is_active: false, created_at: '' }] : [],
    ...over,
  };
}

const figures = (testId: string) => within(screen.getByTestId(testId)).getByTestId('head-figures').textContent;

describe('VatPage', () => {
  it('shows the rubrics of the quarter from every relation and category, switched-off ones too', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(year, 1, 10) });
    bridge = installFakeBridge(handlers());
    render(<VatPage onOpenInvoice={() => {}} />);
    // The first screen of the file also loads the modules: give a loaded machine time.
    expect(await screen.findByText(`Q1 ${year}`, {}, { timeout: 10_000 })).toBeTruthy();
    vi.useRealTimers();
    expect(figures('rubric-1a')).toBe('Omzet € 100,00 • BTW € 21,00');
    expect(figures('rubric-1b')).toBe('Omzet € 10,00 • BTW € 0,90');
    expect(screen.getByTestId('input-vat-deductible').textContent).toBe('€ 0,00');
    expect(screen.getByTestId('input-vat-non-deductible').textContent).toBe('€ 21,00');
    expect(screen.getByText('Te betalen aan Belastingdienst')).toBeTruthy();
    expect(screen.getByTestId('rubric-5-result-amount').textContent).toBe('€ 21,90');
    // Lines only of the quarter's documents, one call per kind that has any.
    const lineReads = bridge.calls.filter((c) => c.cmd === 'get_document_lines');
    expect(lineReads.map((c) => [c.args.kind, [...(c.args.ids as string[])].sort()])).toEqual([
      ['invoice', ['a', 'b']],
      ['expense', ['e']],
    ]);
    expect(bridge.calls.find((c) => c.cmd === 'get_expense_categories')?.args).toEqual({
      companyId: COMPANY.id,
      includeInactive: true,
    });
  });

  it('opens the invoice of a contribution', async () => {
    const opened: string[] = [];
    bridge = installFakeBridge(handlers());
    render(<VatPage onOpenInvoice={(i) => opened.push(i.id)} />);
    fireEvent.change(await screen.findByLabelText('Kwartaal'), { target: { value: '1' } });
    await waitFor(() => expect(screen.getByTestId('rubric-1a')).toBeTruthy());
    fireEvent.click(within(screen.getByTestId('rubric-1a')).getByRole('button'));
    fireEvent.click(screen.getByText('Open factuur'));
    expect(opened).toEqual(['a']);
  });

  it('reads the lines of a period in one call per document kind, and a period seen before not again', async () => {
    const many = Array.from({ length: 60 }, (_, i) => invoice(`i${i}`, 'nl', q1('02-01'), 21));
    bridge = installFakeBridge(
      handlers({
        get_invoices: () => [...many, invoice('later', 'nl', q1('04-01'), 0)],
        get_document_lines: documentLines({ invoice: () => [line(21, 100)] }),
      }),
    );
    render(<VatPage onOpenInvoice={() => {}} />);
    fireEvent.change(await screen.findByLabelText('Kwartaal'), { target: { value: '1' } });
    await waitFor(() => expect(figures('rubric-1a')).toBe('Omzet € 60,00 • BTW € 12,60'));
    const invoiceReads = () => bridge?.calls.filter((c) => c.cmd === 'get_document_lines' && c.args.kind === 'invoice') ?? [];
    expect(invoiceReads()).toHaveLength(1);
    expect(invoiceReads()[0]?.args.ids).toHaveLength(60);
    fireEvent.change(screen.getByLabelText('Kwartaal'), { target: { value: '2' } });
    await waitFor(() => expect(figures('rubric-1a')).toBe('Omzet € 1,00 • BTW € 0,21'));
    fireEvent.change(screen.getByLabelText('Kwartaal'), { target: { value: '1' } });
    await waitFor(() => expect(figures('rubric-1a')).toBe('Omzet € 60,00 • BTW € 12,60'));
    expect(invoiceReads().map((c) => c.args.ids)).toEqual([many.map((i) => i.id), ['later']]);
  });

  it('keeps the current period when the lines of an earlier one arrive late', async () => {
    let releaseQ1: () => void = () => {};
    const q1Held = new Promise<void>((r) => {
      releaseQ1 = r;
    });
    bridge = installFakeBridge(
      handlers({
        get_invoices: () => [invoice('a', 'nl', q1('02-01'), 2100), invoice('later', 'nl', q1('04-01'), 210)],
        get_document_lines: documentLines({
          invoice: async (id) => {
            if (id === 'a') {
              await q1Held;
              return [line(21, 10000)];
            }
            return [line(21, 1000)];
          },
        }),
      }),
    );
    render(<VatPage onOpenInvoice={() => {}} />);
    fireEvent.change(await screen.findByLabelText('Kwartaal'), { target: { value: '1' } });
    await waitFor(() => expect(bridge?.calls.some((c) => (c.args.ids as string[] | undefined)?.includes('a'))).toBe(true));
    fireEvent.change(screen.getByLabelText('Kwartaal'), { target: { value: '2' } });
    await waitFor(() => expect(figures('rubric-1a')).toBe('Omzet € 10,00 • BTW € 2,10'));
    releaseQ1();
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByTestId('vat-period').textContent).toBe(`Q2 ${year}`);
    expect(figures('rubric-1a')).toBe('Omzet € 10,00 • BTW € 2,10');
  });

  it('shows only the load error when a line read fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge = installFakeBridge(
      handlers({
        get_document_lines: () => {
          throw 'Database niet beschikbaar. Herstart de app.';
        },
      }),
    );
    render(<VatPage onOpenInvoice={() => {}} />);
    fireEvent.change(await screen.findByLabelText('Kwartaal'), { target: { value: '1' } });
    expect(await screen.findByText('Kon BTW-gegevens niet laden')).toBeTruthy();
    expect(screen.queryByText('Rubriek 1 — Binnenlandse omzet')).toBeNull();
  });
});
