import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CreditNote } from '../api/creditNotes';
import type { Invoice } from '../api/invoices';
import { COMPANY, business, creditNote, invoice } from '../api/testing/records';
import { setFormattingSettings } from '../domain/format';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { fakeClock, restoreClock } from '../shell/testing/fakeClock';
import { InvoicesPage } from './InvoicesPage';

let bridge: FakeBridge;
let invoices: Invoice[];
let creditNotes: CreditNote[];

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  invoices = [];
  creditNotes = [];
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  setFormattingSettings(null);
});

/** The fake relations' names, as get_businesses lists them. */
const NAMES: Record<string, string> = { 'b-1': 'Bakkerij Jansen', 'b-2': 'Smit Advies' };

/**
 * `get_invoices` as the core answers it: the whole list, or its start with the
 * counts of all; with a search, of what it keeps, and how many.
 */
const listed =
  (all: () => Invoice[]): FakeHandler =>
  (args) => {
    const list = all();
    const term = typeof args.search === 'string' ? args.search.trim().toLowerCase() : null;
    const kept =
      term === null
        ? list
        : list.filter((i) => i.invoice_number.toLowerCase().includes(term) || (NAMES[i.business_id] ?? '').toLowerCase().includes(term));
    const start = typeof args.limit === 'number' ? kept.slice(0, args.limit) : kept;
    if (args.withCounts !== true) return start;
    const counts = { all: list.length, draft: 0, sent: 0, paid: 0, overdue: 0 };
    for (const i of list) if (i.status in counts && i.status !== 'all') counts[i.status as 'draft']++;
    const counted = args.withStatusCounts === false ? {} : { counts };
    const credited: Record<string, number> = {};
    for (const c of creditNotes) {
      if (c.status === 'sent' && start.some((i) => i.id === c.original_invoice_id)) {
        credited[c.original_invoice_id] = (credited[c.original_invoice_id] ?? 0) + c.total;
      }
    }
    return { invoices: start, ...counted, credited, credit_note_count: creditNotes.length, ...(term === null ? {} : { found: kept.length }) };
  };

function setup(handlers: Record<string, FakeHandler> = {}) {
  bridge = installFakeBridge({
    get_invoices: listed(() => invoices),
    get_credit_notes: () => creditNotes,
    get_businesses: () => Object.entries(NAMES).map(([id, name]) => business({ id, name })),
    update_invoice_status: () => null,
    delete_invoice: () => null,
    delete_credit_note: () => null,
    'plugin:dialog|ask': () => true,
    ...handlers,
  });
  const props = { onEditInvoice: vi.fn(), onEditCreditNote: vi.fn(), onOpenCustomization: vi.fn() };
  render(<InvoicesPage {...props} />);
  return props;
}

/** Until the whole list is in: nothing loading and the table no longer waiting for the rest. */
const loaded = () =>
  waitFor(() => {
    expect(screen.queryByText('Laden...')).toBeNull();
    expect(document.querySelector('[aria-busy="true"]')).toBeNull();
  });
const numbers = () =>
  [...document.querySelectorAll('tbody tr')].map((tr) => tr.querySelectorAll('td')[0]!.textContent);
const count = (key: string) => document.querySelector(`[data-count="${key}"]`)!.textContent;
const summary = () => document.querySelector('[data-page-summary]')?.textContent;
const search = (text: string) => fireEvent.change(screen.getByLabelText('Zoeken'), { target: { value: text } });
const header = (label: string) => screen.getByRole('button', { name: label });
const row = (id: string) => within(document.querySelector(`[data-invoice-id="${id}"]`) as HTMLElement);
const asks = () => bridge.calls.filter((c) => c.cmd === 'plugin:dialog|ask').map((c) => c.args);

/** n invoices INV-2026-0001…, newest date first as the core lists them. */
const many = (n: number, over: (i: number) => Partial<Invoice> = () => ({})) =>
  Array.from({ length: n }, (_, k) => {
    const i = n - k;
    const seq = String(i).padStart(4, '0');
    return invoice({ id: seq, invoice_date: `2026-01-${String(Math.min(i, 28)).padStart(2, '0')}`, ...over(i) });
  });

describe('the invoices tab', () => {
  it.each([
    ['no date', '', 'Geen geldige datum'],
    ['31 February', '2025-02-31', 'Geen geldige datum (2025-02-31)'],
    ['a real day', '2025-02-28', '28-02-2025'],
  ])('shows an invoice stored with %s, with a mark when it is no real day', async (_, date, shown) => {
    invoices = [invoice({ id: 'x', invoice_date: date })];
    setup();
    await loaded();
    const cell = document.querySelector('[data-invoice-id="x"]')!.querySelectorAll('td')[2]!;
    expect(cell.textContent).toBe(shown);
    expect(cell.querySelector('[data-no-date]') !== null).toBe(date !== '2025-02-28');
  });


  it("shows each invoice's customer, and the search finds the number or the customer's name", async () => {
    invoices = [
      invoice({ id: '1', business_id: 'b-1' }),
      invoice({ id: '2', business_id: 'b-2' }),
      invoice({ id: '3', business_id: 'gone' }),
    ];
    setup();
    await loaded();
    const customers = () =>
      [...document.querySelectorAll('tbody tr')].map((tr) => tr.querySelectorAll('td')[1]!.textContent);
    expect(customers()).toEqual(['Bakkerij Jansen', 'Smit Advies', '-']);
    search('bakkerij');
    expect(numbers()).toEqual(['INV-2026-1']);
    search('  Smit ');
    expect(numbers()).toEqual(['INV-2026-2']);
    search('2026-3');
    expect(numbers()).toEqual(['INV-2026-3']);
    search('');
    fireEvent.click(header('Klant'));
    expect(customers()).toEqual(['-', 'Bakkerij Jansen', 'Smit Advies']);
  });

  it('counts by effective status over all invoices, whatever the search and filter', async () => {
    invoices = [
      invoice({ id: '1', status: 'draft' }),
      invoice({ id: '2', status: 'sent' }),
      invoice({ id: '3', status: 'overdue' }),
      invoice({ id: '4', status: 'paid' }),
      invoice({ id: '5', status: 'paid', invoice_number: 'INV-2025-0099' }),
    ];
    setup();
    await loaded();
    const counts = () => ['all', 'draft', 'sent', 'paid', 'overdue'].map(count);
    const expected = ['Totaal5', 'Concept1', 'Verzonden1', 'Betaald2', 'Verlopen1'];
    expect(counts()).toEqual(expected);

    search('inv-2026');
    expect(numbers()).toEqual(['INV-2026-1', 'INV-2026-2', 'INV-2026-3', 'INV-2026-4']);
    fireEvent.change(screen.getByLabelText('Status'), { target: { value: 'overdue' } });
    expect(numbers()).toEqual(['INV-2026-3']);
    expect(counts()).toEqual(expected);
    // Only "Verlopen" holds an overdue invoice: "Verzonden" does not.
    fireEvent.change(screen.getByLabelText('Status'), { target: { value: 'sent' } });
    expect(numbers()).toEqual(['INV-2026-2']);
    search('bestaat niet');
    expect(screen.getByText('Geen facturen gevonden')).toBeTruthy();
  });

  it('pages by ten, and a narrower filter brings a page beyond the end back', async () => {
    invoices = many(25, (i) => ({ status: i <= 4 ? 'paid' : 'draft' }));
    setup();
    await loaded();
    expect(summary()).toBe('Toont 1–10 van 25 facturen');
    fireEvent.click(screen.getByRole('button', { name: '3' }));
    expect(summary()).toBe('Toont 21–25 van 25 facturen');
    expect(numbers()).toEqual(['INV-2026-0005', 'INV-2026-0004', 'INV-2026-0003', 'INV-2026-0002', 'INV-2026-0001']);
    expect((screen.getByRole('button', { name: 'Volgende' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.change(screen.getByLabelText('Status'), { target: { value: 'paid' } });
    expect(summary()).toBe('Toont 1–4 van 4 facturen');
    expect(screen.getByRole('button', { name: '1' }).getAttribute('aria-current')).toBe('page');
    expect((screen.getByRole('button', { name: 'Vorige' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('sorts by a column, equal keys in the order of the list, and back to page 1', async () => {
    invoices = [
      invoice({ id: 'a', total: 500, status: 'paid', invoice_date: '2026-03-09', due_date: '2026-04-02' }),
      invoice({ id: 'b', total: 100, status: 'draft', invoice_date: '2026-03-08', due_date: '2026-04-01' }),
      invoice({ id: 'c', total: 500, status: 'overdue', invoice_date: '2026-03-07', due_date: '2026-04-03' }),
      invoice({ id: 'd', total: 100, status: 'sent', invoice_date: '2026-03-06', due_date: '2026-03-30' }),
      ...many(10, () => ({ invoice_date: '2025-01-01', total: 1000, status: 'cancelled' })),
    ];
    setup();
    await loaded();
    fireEvent.click(screen.getByRole('button', { name: '2' }));
    fireEvent.click(header('Bedrag'));
    expect(summary()).toBe('Toont 1–10 van 14 facturen');
    expect(numbers().slice(0, 4)).toEqual(['INV-2026-b', 'INV-2026-d', 'INV-2026-a', 'INV-2026-c']);
    fireEvent.click(header('Bedrag'));
    // Descending by amount: the ten of 1000 first, in their list order.
    expect(numbers().slice(0, 2)).toEqual(['INV-2026-0010', 'INV-2026-0009']);

    fireEvent.click(header('Status'));
    expect(numbers().slice(0, 4)).toEqual(['INV-2026-b', 'INV-2026-d', 'INV-2026-c', 'INV-2026-a']);
    fireEvent.click(header('Vervaldatum'));
    // d falls due on 30 March, the ten on 31 March (in their list order), a, b and c in April.
    expect(numbers().slice(0, 4)).toEqual(['INV-2026-d', 'INV-2026-0010', 'INV-2026-0009', 'INV-2026-0008']);
    expect(document.querySelector('[data-sort-arrow="asc"]')).toBeTruthy();
  });

  it('badges credited invoices from their sent credit notes only', async () => {
    invoices = [
      invoice({ id: 'full', status: 'sent', total: 8000 }),
      invoice({ id: 'part', status: 'sent', total: 8000 }),
      invoice({ id: 'draftonly', status: 'sent', total: 8000 }),
    ];
    creditNotes = [
      creditNote({ id: '1', original_invoice_id: 'full', status: 'sent', total: 5000 }),
      creditNote({ id: '2', original_invoice_id: 'full', status: 'sent', total: 3000 }),
      creditNote({ id: '3', original_invoice_id: 'part', status: 'sent', total: 3000 }),
      creditNote({ id: '4', original_invoice_id: 'part', status: 'draft', total: 5000 }),
      creditNote({ id: '5', original_invoice_id: 'draftonly', status: 'draft', total: 8000 }),
    ];
    setup();
    await loaded();
    expect(row('full').getByText('Gecrediteerd')).toBeTruthy();
    expect(row('part').getByText('Deels gecrediteerd (€ 30,00)')).toBeTruthy();
    expect(row('draftonly').queryByText(/ecrediteerd/)).toBeNull();
  });

  // The core says what each invoice still asks (outstanding): credited in
  // full it asks nothing, so it shows as credited with no payment action.
  it('shows a fully credited invoice as credited without a payment action, a partly credited one with what remains', async () => {
    invoices = [
      invoice({ id: 'full', status: 'overdue', total: 14520, outstanding: 0 }),
      invoice({ id: 'part', status: 'overdue', total: 14520, outstanding: 4520 }),
      invoice({ id: 'open', status: 'sent', total: 14520, outstanding: 14520 }),
    ];
    creditNotes = [
      creditNote({ id: '1', original_invoice_id: 'full', status: 'sent', total: 14520 }),
      creditNote({ id: '2', original_invoice_id: 'part', status: 'sent', total: 10000 }),
    ];
    setup();
    await loaded();
    const cases: [string, string, string | null, boolean][] = [
      ['full', 'Gecrediteerd', null, false],
      ['part', 'Verlopen', 'nog € 45,20 open', true],
      ['open', 'Verzonden', null, true],
    ];
    for (const [id, badge, remains, payable] of cases) {
      expect(row(id).getByText(badge)).toBeTruthy();
      expect(row(id).queryByText('nog', { exact: false })?.textContent ?? null).toBe(remains);
      expect(row(id).queryByTitle('Markeer als betaald') !== null).toBe(payable);
    }
    expect(row('full').queryByText('Verlopen')).toBeNull();
  });

  it('shows amounts and dates in the company formatting', async () => {
    setFormattingSettings({
      ...COMPANY,
      date_format: 'YYYY/MM/DD',
      currency_symbol: '$',
      thousands_separator: ',',
      decimal_separator: '.',
    });
    invoices = [invoice({ id: '1', total: 123456, invoice_date: '2026-03-04' })];
    setup();
    await loaded();
    expect(row('1').getByText('$ 1,234.56')).toBeTruthy();
    expect(row('1').getByText('2026/03/04')).toBeTruthy();
  });

  it('marks a sent or overdue invoice paid and deletes a draft after the question; no acts nothing', async () => {
    invoices = [
      invoice({ id: 'o', status: 'overdue' }),
      invoice({ id: 'd', status: 'draft' }),
      invoice({ id: 'p', status: 'paid' }),
      // The word draft on a once-sent invoice (an older version stored it): the core keeps it.
      invoice({ id: 'x', status: 'draft', sent_at: '2026-03-02T09:00:00+00:00' }),
    ];
    let answer = false;
    const props = setup({ 'plugin:dialog|ask': () => answer });
    await loaded();
    const reads = bridge.commands().filter((c) => c === 'get_invoices').length;
    expect(row('p').queryByRole('button')).toBeNull();
    expect(row('x').queryByRole('button', { name: 'Verwijderen' })).toBeNull();

    // The question asks the payment date; cancelled, nothing changes.
    fireEvent.click(row('o').getByRole('button', { name: 'Markeer als betaald' }));
    let dialog = within(await screen.findByRole('dialog', { name: 'Factuur betaald' }));
    expect(dialog.getByText('Factuur INV-2026-o markeren als betaald?')).toBeTruthy();
    fireEvent.click(dialog.getByRole('button', { name: 'Annuleren' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(bridge.commands()).not.toContain('update_invoice_status');

    answer = true;
    fireEvent.click(row('o').getByRole('button', { name: 'Markeer als betaald' }));
    dialog = within(await screen.findByRole('dialog', { name: 'Factuur betaald' }));
    fireEvent.change(dialog.getByLabelText('Betaaldatum'), { target: { value: invoices[0]!.invoice_date } });
    fireEvent.click(dialog.getByRole('button', { name: 'Markeer betaald' }));
    await waitFor(() =>
      expect(bridge.calls.find((c) => c.cmd === 'update_invoice_status')?.args).toEqual({
        invoiceId: 'o',
        status: 'paid',
        paymentDate: invoices[0]!.invoice_date,
      }),
    );
    fireEvent.click(row('d').getByRole('button', { name: 'Verwijderen' }));
    await waitFor(() => expect(bridge.calls.find((c) => c.cmd === 'delete_invoice')?.args).toEqual({ id: 'd' }));
    expect(asks()[0]).toEqual({ message: 'Factuur INV-2026-d definitief verwijderen?', title: 'Factuur verwijderen', kind: 'warning' });
    // Each change reads the list again.
    await waitFor(() => expect(bridge.commands().filter((c) => c === 'get_invoices').length).toBe(reads + 2));
    // The buttons in the actions cell never open the row.
    expect(props.onEditInvoice).not.toHaveBeenCalled();
  });

  it.each([
    ['a refusal with its text', () => { throw 'Alleen concept-facturen kunnen worden verwijderd.'; }, 'Alleen concept-facturen kunnen worden verwijderd.'],
    ['a failure without text', () => { throw ''; }, 'Verwijderen mislukt.'],
  ])('shows %s when deleting fails', async (_, fail, text) => {
    invoices = [invoice({ id: 'd', status: 'draft' })];
    setup({ delete_invoice: fail });
    await loaded();
    fireEvent.click(row('d').getByRole('button', { name: 'Verwijderen' }));
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it('shows "Bijwerken mislukt." when marking paid fails without text, and opens rows and a new invoice', async () => {
    invoices = [invoice({ id: 's', status: 'sent' })];
    const props = setup({ update_invoice_status: () => { throw ''; } });
    await loaded();
    fireEvent.click(row('s').getByRole('button', { name: 'Markeer als betaald' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Markeer betaald' }));
    expect(await screen.findByText('Bijwerken mislukt.')).toBeTruthy();
    fireEvent.click(row('s').getByText('INV-2026-s'));
    expect(props.onEditInvoice).toHaveBeenCalledWith(invoices[0]);
    fireEvent.click(screen.getByRole('button', { name: 'Nieuwe Factuur' }));
    expect(props.onEditInvoice).toHaveBeenLastCalledWith(null);
    fireEvent.click(screen.getByRole('button', { name: 'Opmaak' }));
    expect(props.onOpenCustomization).toHaveBeenCalled();
  });

  it('reloads when the window gains focus; a failed load keeps the lists', async () => {
    invoices = [invoice({ id: '1' })];
    let fail = false;
    setup({
      get_invoices: listed(() => {
        if (fail) throw 'weg';
        return invoices;
      }),
    });
    await loaded();
    const reads = bridge.commands().filter((c) => c === 'get_invoices').length;
    fail = true;
    fireEvent.focus(window);
    await waitFor(() => expect(bridge.commands().filter((c) => c === 'get_invoices')).toHaveLength(reads + 1));
    await loaded();
    expect(numbers()).toEqual(['INV-2026-1']);
  });

  it('says why the list could not be read and reads it again on "Opnieuw proberen"', async () => {
    invoices = [invoice({ id: '1' })];
    let busy = true;
    setup({
      get_invoices: listed(() => {
        if (busy) throw 'De administratie is bezet; probeer het opnieuw.';
        return invoices;
      }),
    });
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain(
      'De gegevens konden niet worden geladen. De administratie is bezet; probeer het opnieuw.',
    );
    busy = false;
    fireEvent.click(within(alert).getByRole('button', { name: 'Opnieuw proberen' }));
    await waitFor(() => expect(numbers()).toEqual(['INV-2026-1']));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('the first page before the whole list', () => {
  const invoiceReads = () => bridge.calls.filter((c) => c.cmd === 'get_invoices').map((c) => c.args);
  const shown = () => waitFor(() => expect(numbers().length).toBeGreaterThan(0));
  // The cases whose first page must come before the page's pause before the
  // rest run it on a fake clock (fakeClock()): the rest comes as waitFor or the
  // test moves the clock, never because the machine was slow.
  afterEach(restoreClock);

  it('shows the newest ten with the counts, badges and pager of all, then reads the rest once', async () => {
    fakeClock();
    invoices = many(25, (i) => ({ status: i % 5 === 0 ? 'overdue' : 'paid', total: 10000 }));
    creditNotes = [
      creditNote({ id: 'c1', original_invoice_id: invoices[1]!.id, status: 'sent', total: 2500 }),
      creditNote({ id: 'c2', original_invoice_id: invoices[1]!.id, status: 'draft', total: 7500 }),
      creditNote({ id: 'c3', original_invoice_id: invoices[20]!.id, status: 'sent', total: 10000 }),
    ];
    setup();
    await shown();
    expect(invoiceReads()[0]).toEqual({ limit: 10, withCounts: true });
    // The credit notes come with the rest; the page's badges and the tab's count come with it.
    expect(bridge.commands()).not.toContain('get_credit_notes');
    expect(row(invoices[1]!.id).getByText('Deels gecrediteerd (€ 25,00)')).toBeTruthy();
    expect(screen.getByRole('tab', { name: "Creditnota's (3)" })).toBeTruthy();
    expect(numbers()).toEqual(invoices.slice(0, 10).map((i) => i.invoice_number));
    expect(summary()).toBe('Toont 1–10 van 25 facturen');
    expect(count('all')).toContain('25');
    expect(count('overdue')).toContain('5');
    expect(screen.getByRole('button', { name: '3' })).toBeTruthy();
    await loaded();
    expect(invoiceReads()).toEqual([{ limit: 10, withCounts: true }, {}]);
    expect(bridge.commands().filter((c) => c === 'get_credit_notes')).toHaveLength(1);
    expect(numbers()).toEqual(invoices.slice(0, 10).map((i) => i.invoice_number));
    expect(row(invoices[1]!.id).getByText('Deels gecrediteerd (€ 25,00)')).toBeTruthy();
    // Reloads read the whole list at once.
    fireEvent.focus(window);
    await waitFor(() => expect(invoiceReads()).toHaveLength(3));
    expect(invoiceReads()[2]).toEqual({});
  });

  it('answers a search typed before the whole list is in from the core, then reads the rest', async () => {
    fakeClock();
    invoices = many(25, (i) => ({ business_id: i % 2 ? 'b-1' : 'b-2', total: 10000 }));
    creditNotes = [creditNote({ id: 'c1', original_invoice_id: '0012', status: 'sent', total: 2500 })];
    let answer: (() => void) | null = null;
    const searched: (() => void)[] = [];
    const core = listed(() => invoices);
    setup({
      get_invoices: (args) => {
        if (args.search !== undefined) return new Promise((done) => searched.push(() => done(core(args))));
        return args.withCounts ? core(args) : new Promise((done) => (answer = () => done(invoices)));
      },
    });
    await shown();
    // "smit" is the name of every second invoice's customer: 12 of 25.
    search(' Smit ');
    await waitFor(() => expect(searched).toHaveLength(1));
    // Without the status counts: the newest page brought them.
    expect(invoiceReads()).toContainEqual({ limit: 10, withCounts: true, search: ' Smit ', withStatusCounts: false });
    // Meanwhile the newest page stays up, dimmed, with the count of all.
    const dimmed = () => document.querySelector('tbody[data-stale]') !== null;
    expect(screen.queryByText('Laden...')).toBeNull();
    expect(dimmed()).toBe(true);
    expect(numbers()).toEqual(invoices.slice(0, 10).map((i) => i.invoice_number));
    expect(summary()).toBe('Toont 1–10 van 25 facturen');
    // The rest's moment passes while the search is asked: it waits for the
    // answer, so that the search does not queue behind the whole list.
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(invoiceReads()).not.toContainEqual({});
    await act(async () => searched[0]!());
    const kept = invoices.filter((i) => i.business_id === 'b-2');
    expect(numbers()).toEqual(kept.slice(0, 10).map((i) => i.invoice_number));
    expect(summary()).toBe('Toont 1–10 van 12 facturen');
    expect(row('0012').getByText('Deels gecrediteerd (€ 25,00)')).toBeTruthy();
    expect(count('all')).toContain('25');
    expect(screen.queryByText('Laden...')).toBeNull();
    expect(dimmed()).toBe(false);
    // The rest is read after the answer.
    await waitFor(() => expect(invoiceReads()).toContainEqual({}));
    // Once the whole list is in, the page's own search shows the same.
    answer!();
    await loaded();
    expect(numbers()).toEqual(kept.slice(0, 10).map((i) => i.invoice_number));
    expect(summary()).toBe('Toont 1–10 van 12 facturen');
    expect(invoiceReads()).toHaveLength(3);
  });

  it('shows a later term only with its own answer, and a status filter waits for the whole list', async () => {
    invoices = many(25);
    const searched: (() => void)[] = [];
    const core = listed(() => invoices);
    setup({
      get_invoices: (args) => {
        if (args.search !== undefined) return new Promise((done) => searched.push(() => done(core(args))));
        return args.withCounts ? core(args) : new Promise(() => {});
      },
    });
    await shown();
    search('0001');
    await waitFor(() => expect(searched).toHaveLength(1));
    search('0002');
    await waitFor(() => expect(searched).toHaveLength(2));
    // The earlier term's answer comes last and is not shown.
    await act(async () => searched[1]!());
    await act(async () => searched[0]!());
    expect(numbers()).toEqual(['INV-2026-0002']);
    expect(summary()).toBe('Toont 1–1 van 1 factuur');
    // The next term keeps the rows of the one before, dimmed, until its own answer.
    search('0003');
    await waitFor(() => expect(searched).toHaveLength(3));
    expect(document.querySelector('tbody[data-stale]')).not.toBeNull();
    expect(numbers()).toEqual(['INV-2026-0002']);
    await act(async () => searched[2]!());
    expect(numbers()).toEqual(['INV-2026-0003']);
    expect(document.querySelector('tbody[data-stale]')).toBeNull();
    // Back to an earlier term: asked again, since the list may have changed.
    search('0002');
    await waitFor(() => expect(searched).toHaveLength(4));
    fireEvent.change(screen.getByLabelText('Status'), { target: { value: 'paid' } });
    expect(screen.getByText('Laden...')).toBeTruthy();
  });

  it.each([
    ['a sort', () => fireEvent.click(header('Bedrag'))],
    ['the next page', () => fireEvent.click(screen.getByRole('button', { name: '2' }))],
  ])('reads the rest at once for %s, loading until it is in', async (_, act) => {
    invoices = many(25);
    let answer: (() => void) | null = null;
    setup({
      get_invoices: (args) =>
        args.withCounts ? listed(() => invoices)(args) : new Promise((done) => (answer = () => done(invoices))),
    });
    await shown();
    act();
    await waitFor(() => expect(invoiceReads()).toHaveLength(2));
    expect(screen.getByText('Laden...')).toBeTruthy();
    answer!();
    await loaded();
    expect(invoiceReads()).toHaveLength(2);
  });

  it('shows the newest credit notes with the numbers of their invoices without waiting for every invoice', async () => {
    invoices = many(25);
    const old = invoices[20]!;  // not among the newest ten
    // Sixty credit notes, the newest first: more than the first read brings.
    creditNotes = Array.from({ length: 60 }, (_, k) =>
      creditNote({
        id: `c${k}`,
        credit_note_number: `CN-2026-${String(60 - k).padStart(4, '0')}`,
        credit_note_date: `2026-0${1 + Math.floor((59 - k) / 20)}-${String(1 + ((59 - k) % 20)).padStart(2, '0')}`,
        original_invoice_id: k === 0 ? old.id : invoices[1]!.id,
      }),
    );
    const answers: ((all: boolean) => void)[] = [];
    setup({
      // The whole list, asked for by the page's later read, does not come in this test.
      get_invoices: (args) => (args.withCounts ? listed(() => invoices)(args) : new Promise(() => {})),
      get_credit_notes: (args) => {
        if (!args.withInvoiceNumbers) return creditNotes;
        const part = typeof args.limit === 'number' ? creditNotes.slice(0, args.limit) : creditNotes;
        const numberOf = (id: string) => invoices.find((i) => i.id === id)!.invoice_number;
        const numbers = Object.fromEntries(part.map((c) => [c.original_invoice_id, numberOf(c.original_invoice_id)]));
        return new Promise((done) => answers.push(() => done({ credit_notes: part, invoice_numbers: numbers })));
      },
    });
    await shown();
    fireEvent.click(screen.getByRole('tab', { name: "Creditnota's (60)" }));
    await waitFor(() => expect(answers).toHaveLength(1));
    expect(screen.getByText('Laden...')).toBeTruthy();
    answers[0]!(false);
    await waitFor(() => expect(screen.queryByText('Laden...')).toBeNull());
    const shownRows = () =>
      [...document.querySelectorAll('[data-credit-note-id]')].map((r) => r.getAttribute('data-credit-note-id'));
    expect(shownRows()).toEqual(creditNotes.slice(0, 50).map((c) => c.id));
    expect(document.querySelector('[data-credit-note-id="c0"]')!.textContent).toContain(old.invoice_number);
    // A search waits for every credit note, then finds among all of them.
    search('CN-2026-0001');
    expect(screen.getByText('Laden...')).toBeTruthy();
    await waitFor(() => expect(answers).toHaveLength(2));
    answers[1]!(true);
    await waitFor(() => expect(screen.queryByText('Laden...')).toBeNull());
    expect(shownRows()).toEqual(['c59']);
    search('');
    expect(shownRows()).toHaveLength(60);
    // (The page's later read of the rest asks for the plain list beside the invoices.)
    expect(
      bridge.calls.filter((c) => c.cmd === 'get_credit_notes' && c.args.withInvoiceNumbers).map((c) => c.args),
    ).toEqual([{ limit: 50, withInvoiceNumbers: true }, { withInvoiceNumbers: true }]);
  });

  it('never reads the whole list when the page is left at once', async () => {
    fakeClock();
    invoices = many(25);
    let answer: (() => void) | null = null;
    setup({
      get_invoices: (args) =>
        args.withCounts ? new Promise((done) => (answer = () => done(listed(() => invoices)(args)))) : invoices,
    });
    await waitFor(() => expect(answer).not.toBeNull());
    // The first page drawn and the page left in one go, whatever the machine's load.
    await act(async () => answer!());
    expect(numbers()).toHaveLength(10);
    cleanup();
    // Past the page's pause before the rest, had it stayed.
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(invoiceReads()).toEqual([{ limit: 10, withCounts: true }]);
  });
});

describe('the credit-notes tab', () => {
  beforeEach(() => {
    invoices = [invoice({ id: 'i1', invoice_number: 'INV-2026-0007' }), invoice({ id: 'i2', invoice_number: 'INV-2026-0008' })];
    creditNotes = [
      creditNote({ id: 'a', original_invoice_id: 'i1', credit_note_date: '2026-03-02', status: 'sent' }),
      creditNote({ id: 'b', original_invoice_id: 'i2', business_id: 'b-2', credit_note_date: '2026-03-05' }),
      creditNote({ id: 'c', original_invoice_id: 'gone', business_id: 'b-9', credit_note_date: '2026-03-03' }),
    ];
  });

  const cnNumbers = () =>
    [...document.querySelectorAll('[data-credit-note-id]')].map((tr) => tr.querySelectorAll('td')[0]!.textContent);

  it('lists newest first, searches number, relation and invoice number, and shows "-" for the unknown', async () => {
    const props = setup();
    await loaded();
    fireEvent.click(screen.getByRole('tab', { name: "Creditnota's (3)" }));
    expect(screen.queryByRole('button', { name: 'Nieuwe Factuur' })).toBeNull();
    expect(screen.queryByLabelText('Status')).toBeNull();
    expect(cnNumbers()).toEqual(['CN-2026-b', 'CN-2026-c', 'CN-2026-a']);
    const third = within(document.querySelector('[data-credit-note-id="c"]') as HTMLElement);
    expect(third.getAllByText('-')).toHaveLength(2);

    search('  SMIT ');
    expect(cnNumbers()).toEqual(['CN-2026-b']);
    search('0007');
    expect(cnNumbers()).toEqual(['CN-2026-a']);
    search('cn-2026-c');
    expect(cnNumbers()).toEqual(['CN-2026-c']);
    fireEvent.click(screen.getByText('CN-2026-c'));
    expect(props.onEditCreditNote).toHaveBeenCalledWith(creditNotes[2]);
    search('niets');
    expect(screen.getByText("Geen creditnota's gevonden")).toBeTruthy();
    expect(screen.getByText('Maak een creditnota vanuit een verzonden factuur.')).toBeTruthy();
  });

  it('deletes only drafts, after the question', async () => {
    setup();
    await loaded();
    fireEvent.click(screen.getByRole('tab', { name: /Creditnota's/ }));
    const sent = within(document.querySelector('[data-credit-note-id="a"]') as HTMLElement);
    expect(sent.queryByRole('button', { name: 'Verwijderen' })).toBeNull();
    const draft = within(document.querySelector('[data-credit-note-id="b"]') as HTMLElement);
    fireEvent.click(draft.getByRole('button', { name: 'Verwijderen' }));
    await waitFor(() => expect(bridge.calls.find((c) => c.cmd === 'delete_credit_note')?.args).toEqual({ id: 'b' }));
    expect(asks()[0]).toEqual({
      message: 'Creditnota CN-2026-b definitief verwijderen?',
      title: 'Creditnota verwijderen',
      kind: 'warning',
    });
  });
});
