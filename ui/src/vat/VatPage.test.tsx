import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CreditNote } from '../api/creditNotes';
import type { Expense } from '../api/expenses';
import type { Invoice } from '../api/invoices';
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

type LinesOf = (id: string) => unknown[];

interface Stored {
  invoices: Invoice[];
  credit_notes: CreditNote[];
  expenses: Expense[];
  lines: { invoice?: LinesOf; credit_note?: LinesOf; expense?: LinesOf };
}

const inDays = (date: string, a: Record<string, unknown>) => date.slice(0, 10) >= String(a.from) && date.slice(0, 10) <= String(a.to);

/**
 * get_vat_documents over stored documents: those dated from `from` to `to`,
 * each line carrying its document's id, and the lines of the invoices the
 * credit notes credit. `hold` may keep an answer back.
 */
function vatDocuments(stored: Stored, hold?: (a: Record<string, unknown>) => Promise<void> | undefined): FakeHandler {
  const linesOf = (kind: keyof Stored['lines'], key: string, ids: string[]) =>
    ids.flatMap((id) => (stored.lines[kind]?.(id) ?? []).map((l) => ({ ...(l as object), [key]: id })));
  return async (a) => {
    await hold?.(a);
    const invoices = stored.invoices.filter((i) => i.status !== 'draft' && inDays(i.invoice_date, a));
    const credit_notes = stored.credit_notes.filter((c) => c.status === 'sent' && inDays(c.credit_note_date, a));
    const expenses = stored.expenses.filter((e) => inDays(e.date, a));
    const invoiceIds = [...new Set([...invoices.map((i) => i.id), ...credit_notes.map((c) => c.original_invoice_id)])];
    return {
      invoices,
      invoice_lines: linesOf('invoice', 'invoice_id', invoiceIds),
      credit_notes,
      credit_note_lines: linesOf('credit_note', 'credit_note_id', credit_notes.map((c) => c.id)),
      expenses,
      expense_lines: linesOf('expense', 'expense_id', expenses.map((e) => e.id)),
    };
  };
}

const invoiceLines: LinesOf = (id) => (id === 'a' ? [line(21, 10000)] : id === 'b' ? [line(9, 1000)] : [line(21, 1)]);

const STORED: Stored = {
  invoices: [invoice('a', 'nl', q1('02-01'), 2100), invoice('b', 'off', q1('03-31'), 90), invoice('later', 'nl', q1('04-01'), 0)],
  credit_notes: [],
  expenses: [
    records.expense({ id: 'e', date: q1('01-15'), description: 'Laptop', amount: 10000, vat_amount: 2100, category: 'Uit', payment_method: 'card' }),
  ],
  lines: { invoice: invoiceLines },
};

function handlers(over: Record<string, FakeHandler> = {}): Record<string, FakeHandler> {
  return {
    get_available_years: () => [year],
    get_company: () => COMPANY,
    // A switched-off relation is read as well: its invoice keeps its country.
    get_businesses: (a) => (a.includeInactive ? [relation('nl', 'NL'), relation('off', 'Nederland', false)] : [relation('nl', 'NL')]),
    get_vat_documents: vatDocuments(STORED),
    // The category was switched off and is not deductible: it still decides.
    get_expense_categories: (a) =>
      a.includeInactive ? [{ id: 'c', company_id: COMPANY.id, name: 'Uit', description: null, is_vat_deductible: false, is_active: false, created_at: '' }] : [],
    ...over,
  };
}

const periodReads = () => bridge?.calls.filter((c) => c.cmd === 'get_vat_documents').map((c) => `${String(c.args.from)}/${String(c.args.to)}`) ?? [];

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
    // The quarter's documents in one call; no list of every year.
    expect(periodReads()).toEqual([`${year}-01-01/${year}-03-31`]);
    expect(bridge.calls.filter((c) => ['get_invoices', 'get_credit_notes', 'get_expenses'].includes(c.cmd))).toEqual([]);
    expect(bridge.calls.find((c) => c.cmd === 'get_expense_categories')?.args).toEqual({
      companyId: COMPANY.id,
      includeInactive: true,
    });
  });

  it('names every document of the quarter whose stored amounts are not what its lines add up to', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(year, 1, 10) });
    const right = records.invoice({
      id: 'r', business_id: 'nl', invoice_number: 'INV-r', invoice_date: q1('02-02'), due_date: q1('02-02'),
      status: 'sent', subtotal: 10000, vat_total: 2100, total: 12100,
    });
    const off = records.invoice({
      id: 'o', business_id: 'nl', invoice_number: 'INV-o', invoice_date: q1('02-03'), due_date: q1('02-03'),
      status: 'sent', subtotal: 1, vat_total: 0, total: 1,
    });
    const stored: Stored = {
      invoices: [right, off],
      credit_notes: [],
      expenses: [],
      lines: { invoice: () => [records.documentLine({ id: null, quantity: 1, unit_price: 10000, vat_rate: 21, total: 10000, created_at: null })] },
    };
    bridge = installFakeBridge(handlers({ get_vat_documents: vatDocuments(stored) }));
    render(<VatPage onOpenInvoice={() => {}} />);
    const list = await screen.findByTestId('vat-differing-totals', {}, { timeout: 10_000 });
    vi.useRealTimers();
    expect(list.textContent).toBe(
      '- Factuur INV-o: opgeslagen bedrag € 0,01 + € 0,00 BTW wijkt af van de regels (€ 100,00 + € 21,00 BTW). Controleer dit document; de aangifte telt de regels.',
    );
  });

  it('counts the documents whose stored amounts differ, shows the first twelve and the rest when asked', async () => {
    for (const n of [12, 13, 30]) {
      vi.useFakeTimers({ toFake: ['Date'], now: new Date(year, 1, 10) });
      const off = Array.from({ length: n }, (_, i) =>
        records.invoice({
          id: `o${i}`, business_id: 'nl', invoice_number: `INV-${String(i).padStart(2, '0')}`, invoice_date: q1('02-03'),
          due_date: q1('02-03'), status: 'sent', subtotal: 1, vat_total: 0, total: 1,
        }),
      );
      const stored: Stored = {
        invoices: off,
        credit_notes: [],
        expenses: [],
        lines: { invoice: () => [records.documentLine({ id: null, quantity: 1, unit_price: 10000, vat_rate: 21, total: 10000, created_at: null })] },
      };
      bridge = installFakeBridge(handlers({ get_vat_documents: vatDocuments(stored) }));
      render(<VatPage onOpenInvoice={() => {}} />);
      const list = await screen.findByTestId('vat-differing-totals', {}, { timeout: 10_000 });
      vi.useRealTimers();
      expect(screen.getByText(`Bedragen die niet kloppen met de regels (${n})`)).toBeTruthy();
      expect(within(list).getAllByRole('listitem')).toHaveLength(Math.min(n, 12));
      expect(list.textContent).toContain('Factuur INV-00:');
      const more = screen.queryByRole('button', { name: /en nog/ });
      if (n <= 12) {
        expect(more).toBeNull();
      } else {
        expect(more?.textContent).toBe(`… en nog ${n - 12} meer: toon alle`);
        fireEvent.click(more!);
        expect(within(list).getAllByRole('listitem')).toHaveLength(n);
        expect(list.textContent).toContain(`Factuur INV-${String(n - 1).padStart(2, '0')}:`);
        fireEvent.click(screen.getByRole('button', { name: 'Toon alleen de eerste 12' }));
        expect(within(list).getAllByRole('listitem')).toHaveLength(12);
      }
      cleanup();
      bridge.uninstall();
    }
  });

  it('reads only the newest stored year, not the current one it starts from, and without years the current one', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(year, 1, 10) });
    // The years answer after the rest: the current year's quarter is never read meanwhile.
    const later = async () => {
      await new Promise((r) => setTimeout(r, 50));
      return [year - 1, year - 2];
    };
    bridge = installFakeBridge(handlers({ get_available_years: later }));
    render(<VatPage onOpenInvoice={() => {}} />);
    expect(await screen.findByText(`Q1 ${year - 1}`, {}, { timeout: 10_000 })).toBeTruthy();
    expect(periodReads()).toEqual([`${year - 1}-01-01/${year - 1}-03-31`]);
    cleanup();
    bridge.uninstall();

    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge = installFakeBridge(
      handlers({
        get_available_years: () => {
          throw 'Database niet beschikbaar. Herstart de app.';
        },
      }),
    );
    render(<VatPage onOpenInvoice={() => {}} />);
    expect(await screen.findByText(`Q1 ${year}`, {}, { timeout: 10_000 })).toBeTruthy();
    vi.useRealTimers();
    expect(figures('rubric-1a')).toBe('Omzet € 100,00 • BTW € 21,00');
  });

  it('opens the invoice of a contribution', async () => {
    const opened: Invoice[] = [];
    bridge = installFakeBridge(
      handlers({ get_invoices: (a) => STORED.invoices.filter((i) => i.id === a.invoiceId) }),
    );
    render(<VatPage onOpenInvoice={(i) => opened.push(i)} />);
    fireEvent.change(await screen.findByLabelText('Kwartaal'), { target: { value: '1' } });
    await waitFor(() => expect(screen.getByTestId('rubric-1a')).toBeTruthy());
    fireEvent.click(within(screen.getByTestId('rubric-1a')).getByRole('button'));
    fireEvent.click(screen.getByText('Open factuur'));
    // The editor gets the whole invoice, read again by its id.
    await waitFor(() => expect(opened.map((i) => i.id)).toEqual(['a']));
    expect(opened[0]).toEqual(STORED.invoices[0]);
  });

  it('reads each period once, with its documents and lines, and a period seen before not again', async () => {
    const many = Array.from({ length: 60 }, (_, i) => invoice(`i${i}`, 'nl', q1('02-01'), 21));
    bridge = installFakeBridge(
      handlers({
        get_vat_documents: vatDocuments({
          ...STORED,
          invoices: [...many, invoice('later', 'nl', q1('04-01'), 0)],
          lines: { invoice: () => [line(21, 100)] },
        }),
      }),
    );
    render(<VatPage onOpenInvoice={() => {}} />);
    fireEvent.change(await screen.findByLabelText('Kwartaal'), { target: { value: '1' } });
    await waitFor(() => expect(figures('rubric-1a')).toBe('Omzet € 60,00 • BTW € 12,60'));
    fireEvent.change(screen.getByLabelText('Kwartaal'), { target: { value: '2' } });
    await waitFor(() => expect(figures('rubric-1a')).toBe('Omzet € 1,00 • BTW € 0,21'));
    fireEvent.change(screen.getByLabelText('Kwartaal'), { target: { value: '1' } });
    await waitFor(() => expect(figures('rubric-1a')).toBe('Omzet € 60,00 • BTW € 12,60'));
    const reads = periodReads();
    expect(reads.filter((r) => r === `${year}-01-01/${year}-03-31`)).toHaveLength(1);
    expect(reads.filter((r) => r === `${year}-04-01/${year}-06-30`)).toHaveLength(1);
  });

  it('weighs the whole year against the small-business limit, read once for all its quarters', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(year, 1, 10) });
    const paid = (id: string, date: string, subtotal: number) => ({ ...invoice(id, 'nl', date, 0), status: 'paid' as const, subtotal });
    bridge = installFakeBridge(
      handlers({
        get_company: () => ({ ...COMPANY, is_kor: true }),
        get_vat_documents: vatDocuments({
          ...STORED,
          invoices: [paid('q1', q1('02-01'), 600_000), paid('q3', q1('08-01'), 1_000_000), paid('old', `${year - 1}-12-31`, 900_000)],
          credit_notes: [records.creditNote({ id: 'cn', business_id: 'nl', original_invoice_id: 'q3', status: 'sent', credit_note_date: q1('09-01'), subtotal: 100_000 })],
          lines: { invoice: () => [line(21, 100)], credit_note: () => [line(21, 100)] },
        }),
      }),
    );
    render(<VatPage onOpenInvoice={() => {}} />);
    const gauge = await screen.findByTestId('kor-gauge', {}, { timeout: 10_000 });
    vi.useRealTimers();
    expect(within(gauge).getByText(`KOR-omzetdrempel ${year}`)).toBeTruthy();
    expect(gauge.textContent).toContain('€ 15.000,00 / € 20.000,00');
    expect(figures('rubric-1a')).toBe('Omzet € 1,00 • BTW € 0,00');
    fireEvent.change(screen.getByLabelText('Kwartaal'), { target: { value: '3' } });
    await waitFor(() => expect(screen.getByTestId('vat-period').textContent).toBe(`Q3 ${year}`));
    expect(figures('rubric-1a')).toBe('Omzet € 0,00 • BTW € 0,00');
    expect(periodReads()).toEqual([`${year}-01-01/${year}-12-31`]);
  });

  it('keeps the current period when the documents of an earlier one arrive late', async () => {
    let releaseQ1: () => void = () => {};
    const q1Held = new Promise<void>((r) => {
      releaseQ1 = r;
    });
    bridge = installFakeBridge(
      handlers({
        get_vat_documents: vatDocuments(
          {
            ...STORED,
            invoices: [invoice('a', 'nl', q1('02-01'), 2100), invoice('later', 'nl', q1('04-01'), 210)],
            lines: { invoice: (id) => (id === 'a' ? [line(21, 10000)] : [line(21, 1000)]) },
          },
          (a) => (a.from === `${year}-01-01` ? q1Held : undefined),
        ),
      }),
    );
    render(<VatPage onOpenInvoice={() => {}} />);
    fireEvent.change(await screen.findByLabelText('Kwartaal'), { target: { value: '1' } });
    await waitFor(() => expect(periodReads()).toContain(`${year}-01-01/${year}-03-31`));
    fireEvent.change(screen.getByLabelText('Kwartaal'), { target: { value: '2' } });
    await waitFor(() => expect(figures('rubric-1a')).toBe('Omzet € 10,00 • BTW € 2,10'));
    releaseQ1();
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByTestId('vat-period').textContent).toBe(`Q2 ${year}`);
    expect(figures('rubric-1a')).toBe('Omzet € 10,00 • BTW € 2,10');
  });

  it('shows only the load error when the period cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge = installFakeBridge(
      handlers({
        get_vat_documents: () => {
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
