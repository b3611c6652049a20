import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ExpenseCategory } from '../api/expenseCategories';
import type { Expense } from '../api/expenses';
import { COMPANY, category, expense } from '../api/testing/records';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { ExpensesPage } from './ExpensesPage';

let bridge: FakeBridge;
let expenses: Expense[];
let categories: ExpenseCategory[];

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  categories = [category('Overig'), category('Reiskosten'), category('Privé', { is_vat_deductible: false })];
  expenses = [];
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

/** `get_expenses` as the core answers it: the whole list, or its start with every category's sums. */
const listed: FakeHandler = (args) => {
  const start = typeof args.limit === 'number' ? expenses.slice(0, args.limit) : expenses;
  if (args.byCategory !== true) return start;
  const sums = new Map<string, { category: string; count: number; amount: number; vat_amount: number }>();
  for (const e of expenses) {
    const s = sums.get(e.category) ?? { category: e.category, count: 0, amount: 0, vat_amount: 0 };
    s.count += 1;
    s.amount += e.amount;
    s.vat_amount += e.vat_amount;
    sums.set(e.category, s);
  }
  return { expenses: start, categories: [...sums.values()].sort((a, b) => (a.category < b.category ? -1 : 1)) };
};

function setup(handlers: Record<string, FakeHandler> = {}) {
  bridge = installFakeBridge({
    get_company: () => COMPANY,
    get_expenses: listed,
    get_expense_categories: () => categories,
    delete_expense: () => null,
    'plugin:dialog|ask': () => true,
    ...handlers,
  });
  const props = { onEditExpense: vi.fn(), onOpenCategories: vi.fn() };
  render(<ExpensesPage {...props} />);
  return props;
}

const card = (title: string) => screen.getByText(title).parentElement!.parentElement!.textContent;
const descriptions = () =>
  [...document.querySelectorAll('tbody tr')].map((tr) => tr.querySelectorAll('td')[1]!.textContent);
const summary = () => document.querySelector('[data-page-summary]')?.textContent;
/** Until the whole list is in: nothing loading and the table no longer waiting for the rest. */
const loaded = () =>
  waitFor(() => {
    expect(screen.queryByText('Laden...')).toBeNull();
    expect(document.querySelector('[aria-busy="true"]')).toBeNull();
  });

describe('loading and cards', () => {
  it('shows the newest ten with the cards, choices and pager of all, then reads the rest once', async () => {
    expenses = Array.from({ length: 23 }, (_, k) =>
      expense({
        id: `e${k}`,
        description: `Uitgave ${k}`,
        date: `2026-02-${String(28 - k).padStart(2, '0')}`,
        amount: 100,
        vat_amount: 10,
        category: k % 2 ? 'Privé' : 'Reiskosten',
      }),
    );
    let answer: (() => void) | null = null;
    setup({
      get_expenses: (args) => (args.byCategory ? listed(args) : new Promise((done) => (answer = () => done(expenses)))),
    });
    await waitFor(() => expect(descriptions().length).toBe(10));
    const reads = () => bridge.calls.filter((c) => c.cmd === 'get_expenses').map((c) => c.args);
    expect(reads()[0]).toEqual({ limit: 10, byCategory: true });
    expect(descriptions()).toEqual(expenses.slice(0, 10).map((e) => e.description));
    expect(summary()).toBe('Toont 1–10 van 23 uitgaven');
    expect(card('Totaal Uitgaven')).toContain('€ 23,00');
    // Only the twelve of the deductible category count.
    expect(card('BTW Voorbelasting')).toContain('€ 1,20');
    expect(card('Aantal Uitgaven')).toContain('23');
    expect(screen.getByRole('option', { name: /Priv/ })).toBeTruthy();
    // A search needs the rest at once, and waits for it.
    await waitFor(() => expect(reads()).toHaveLength(2));
    fireEvent.change(screen.getByPlaceholderText('Zoek uitgaven...'), { target: { value: 'uitgave 2' } });
    expect(screen.getByText('Laden...')).toBeTruthy();
    answer!();
    await loaded();
    expect(descriptions()).toEqual(['Uitgave 2', 'Uitgave 20', 'Uitgave 21', 'Uitgave 22']);
    expect(reads()).toEqual([{ limit: 10, byCategory: true }, {}]);
  });

  it('totals every expense, counts VAT only for deductible or unknown categories', async () => {
    expenses = [
      expense({ id: '1', amount: 10000, vat_amount: 2100, category: 'Reiskosten', description: 'Trein' }),
      expense({ id: '2', amount: 5000, vat_amount: 1050, category: 'Privé', description: 'Lunch' }),
      expense({ id: '3', amount: 123456, vat_amount: 100, category: 'Verdwenen', description: 'Oud' }),
      expense({ id: '4', amount: 1, vat_amount: 7, category: 'travel', description: 'Taxi' }),
    ];
    setup();
    await loaded();
    expect(bridge.commands().slice(0, 3)).toEqual(['get_company', 'get_expenses', 'get_expense_categories']);
    expect(card('Totaal Uitgaven')).toContain('€ 1.384,57');
    expect(card('BTW Voorbelasting')).toContain('€ 22,07');
    expect(card('Aantal Uitgaven')).toContain('4');

    // The cards keep the totals of all expenses while a search is active.
    fireEvent.change(screen.getByPlaceholderText('Zoek uitgaven...'), { target: { value: 'trein' } });
    expect(descriptions()).toEqual(['Trein']);
    expect(card('Totaal Uitgaven')).toContain('€ 1.384,57');
  });

  it('shows why the load failed beside the empty card, and reads again on "Opnieuw proberen"', async () => {
    let fail = true;
    expenses = [expense({ id: '1' })];
    setup({
      get_expenses: (args) => {
        if (fail) throw 'De administratie is bezet; probeer het opnieuw.';
        return listed(args);
      },
    });
    await screen.findByText('De gegevens konden niet worden geladen. De administratie is bezet; probeer het opnieuw.');
    expect(screen.getByText('Geen uitgaven gevonden')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
    await screen.findByText('Uitgave 1');
    expect(screen.queryByText(/konden niet worden geladen/)).toBeNull();
  });

  it('opens the editor for a row or a new expense, and the category screen', async () => {
    expenses = [expense({ id: '1' })];
    const props = setup();
    await loaded();
    fireEvent.click(screen.getByText('Uitgave 1'));
    expect(props.onEditExpense).toHaveBeenLastCalledWith(expenses[0]);
    fireEvent.click(screen.getByRole('button', { name: 'Nieuwe Uitgave' }));
    expect(props.onEditExpense).toHaveBeenLastCalledWith(null);
    fireEvent.click(screen.getByRole('button', { name: 'Categorieën' }));
    expect(props.onOpenCategories).toHaveBeenCalledTimes(1);
    expect(document.querySelector('[data-search-input]')).toBe(screen.getByPlaceholderText('Zoek uitgaven...'));
  });
});

describe('search, filter, sort and pages', () => {
  it('searches the description only, in any letter case', async () => {
    expenses = [
      expense({ id: '1', description: 'Nieuwe LAPTOP' }),
      expense({ id: '2', description: 'Boeken', notes: 'laptop tas' }),
    ];
    setup();
    await loaded();
    fireEvent.change(screen.getByPlaceholderText('Zoek uitgaven...'), { target: { value: 'Laptop' } });
    expect(descriptions()).toEqual(['Nieuwe LAPTOP']);
    fireEvent.change(screen.getByPlaceholderText('Zoek uitgaven...'), { target: { value: 'fiets' } });
    expect(screen.getByText('Geen uitgaven gevonden')).toBeTruthy();
  });

  it('offers each stored category once, sorted by stored text, labelled, and filters exactly', async () => {
    expenses = [
      expense({ id: '1', category: 'travel', description: 'A' }),
      expense({ id: '2', category: 'Reiskosten', description: 'B' }),
      expense({ id: '3', category: 'Hardware', description: 'C' }),
      expense({ id: '4', category: 'travel', description: 'D' }),
    ];
    setup();
    await loaded();
    const select = screen.getByRole('combobox', { name: 'Categorie' }) as HTMLSelectElement;
    expect([...select.options].map((o) => [o.value, o.text])).toEqual([
      ['all', 'Alle categorieën'],
      ['Hardware', 'Hardware'],
      ['Reiskosten', 'Reiskosten'],
      ['travel', 'Reiskosten'],
    ]);
    fireEvent.change(select, { target: { value: 'travel' } });
    expect(descriptions().sort()).toEqual(['A', 'D']);
    expect(within(document.querySelector('tbody')!).getAllByText('Reiskosten')).toHaveLength(2);
  });

  it('sorts by date descending first, then by a clicked column ascending, a second click reverses', async () => {
    expenses = [
      expense({ id: '1', date: '2026-01-05', description: 'banaan', amount: 300, payment_method: 'cash' }),
      expense({ id: '2', date: '2026-03-01', description: 'Appel', amount: 20, payment_method: 'card' }),
      expense({ id: '3', date: '2025-12-31', description: 'citroen', amount: 1000, payment_method: 'other' }),
    ];
    setup();
    await loaded();
    expect(descriptions()).toEqual(['Appel', 'banaan', 'citroen']);
    const sort = (label: string) => fireEvent.click(screen.getByRole('button', { name: label }));
    sort('Datum');
    expect(descriptions()).toEqual(['citroen', 'banaan', 'Appel']);
    sort('Bedrag');
    expect(descriptions()).toEqual(['Appel', 'banaan', 'citroen']);
    expect(screen.getByRole('columnheader', { name: 'Bedrag' }).getAttribute('aria-sort')).toBe('ascending');
    sort('Bedrag');
    expect(descriptions()).toEqual(['citroen', 'banaan', 'Appel']);
    sort('Omschrijving');
    expect(descriptions()).toEqual(['Appel', 'banaan', 'citroen']);
    // The stored word, not its label: card < cash < other.
    sort('Betaalmethode');
    expect(descriptions()).toEqual(['Appel', 'banaan', 'citroen']);
    expect(screen.getByText('Pinpas/Creditcard')).toBeTruthy();
  });

  it('pages by ten and goes back to page 1 when the category choice changes', async () => {
    expenses = Array.from({ length: 25 }, (_, i) =>
      expense({ id: String(i + 1), date: `2026-01-${String(25 - i).padStart(2, '0')}`, description: `E${i + 1}` }),
    );
    setup();
    await loaded();
    expect(summary()).toBe('Toont 1–10 van 25 uitgaven');
    expect((screen.getByRole('button', { name: 'Vorige' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '3' }));
    expect(summary()).toBe('Toont 21–25 van 25 uitgaven');
    expect(descriptions()).toEqual(['E21', 'E22', 'E23', 'E24', 'E25']);
    expect(screen.getByRole('button', { name: '3' }).getAttribute('aria-current')).toBe('page');
    expect((screen.getByRole('button', { name: 'Volgende' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByRole('combobox', { name: 'Categorie' }), { target: { value: 'Overig' } });
    expect(summary()).toBe('Toont 1–10 van 25 uitgaven');
  });
});

describe('deleting', () => {
  it.each([
    ['  Printer  ', 'Uitgave "Printer" verwijderen?'],
    ['   ', 'Uitgave deze uitgave verwijderen?'],
  ])('asks about %j and on yes deletes and reloads', async (description, question) => {
    expenses = [expense({ id: 'x', description })];
    const props = setup();
    await loaded();
    const reads = bridge.commands().filter((c) => c === 'get_expenses').length;
    fireEvent.click(screen.getByRole('button', { name: 'Verwijderen' }));
    await waitFor(() => expect(bridge.commands()).toContain('delete_expense'));
    expect(bridge.calls.find((c) => c.cmd === 'plugin:dialog|ask')!.args).toEqual({
      message: question,
      title: 'Uitgave verwijderen',
      kind: 'warning',
    });
    expect(bridge.calls.find((c) => c.cmd === 'delete_expense')!.args).toEqual({ id: 'x' });
    await waitFor(() => expect(bridge.commands().filter((c) => c === 'get_expenses')).toHaveLength(reads + 1));
    expect(props.onEditExpense).not.toHaveBeenCalled();
  });

  it('does nothing on no and shows the failure text when the delete fails', async () => {
    expenses = [expense({ id: 'x' })];
    let answer = false;
    setup({
      'plugin:dialog|ask': () => answer,
      delete_expense: () => {
        throw 'disk I/O error';
      },
    });
    await loaded();
    fireEvent.click(screen.getByRole('button', { name: 'Verwijderen' }));
    await waitFor(() => expect(bridge.commands()).toContain('plugin:dialog|ask'));
    await new Promise((r) => setTimeout(r, 0));
    expect(bridge.commands()).not.toContain('delete_expense');
    answer = true;
    fireEvent.click(screen.getByRole('button', { name: 'Verwijderen' }));
    await screen.findByText('Kon uitgave niet verwijderen. Probeer het opnieuw.');
    expect(descriptions()).toEqual(['Uitgave x']);
  });

  it('deletes nothing when the question box fails to open', async () => {
    expenses = [expense({ id: 'x' })];
    setup({
      'plugin:dialog|ask': () => {
        throw 'dialog not available';
      },
    });
    await loaded();
    fireEvent.click(screen.getByRole('button', { name: 'Verwijderen' }));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Question box failed:', 'dialog not available'));
    expect(bridge.commands()).not.toContain('delete_expense');
  });
});
