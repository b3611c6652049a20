import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ExpenseCategory } from '../api/expenseCategories';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { DEDUCTIBLE_SCOPE, ExpenseCategoriesPage } from './ExpenseCategoriesPage';

const COMPANY = { id: 'comp-1' };

const category = (over: Partial<ExpenseCategory> & { id: string; name: string }): ExpenseCategory => ({
  company_id: COMPANY.id,
  description: null,
  is_vat_deductible: true,
  is_active: true,
  created_at: '2026-01-01T00:00:00+00:00',
  ...over,
});

let bridge: FakeBridge;
let list: ExpenseCategory[];

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  list = [
    category({ id: 'a', name: 'Apparatuur', description: 'Computers en randapparatuur' }),
    category({ id: 'r', name: 'Reiskosten', is_vat_deductible: false }),
  ];
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

function setup(handlers: Record<string, FakeHandler> = {}) {
  bridge = installFakeBridge({
    get_company: () => COMPANY,
    get_expense_categories: () => list,
    create_expense_category: (args) => args.category,
    update_expense_category: (args) => args.category,
    delete_expense_category: () => null,
    'plugin:dialog|ask': () => true,
    ...handlers,
  });
  const onBack = vi.fn();
  render(<ExpenseCategoriesPage onBack={onBack} />);
  return { onBack };
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const row = (id: string) => document.querySelector(`[data-category-id="${id}"]`) as HTMLElement;
const argsOf = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe('list', () => {
  it('loads the company\'s categories and shows each with its deductibility', async () => {
    const { onBack } = setup();
    await screen.findByText('Uitgavencategorieën');
    expect(argsOf('get_expense_categories')).toEqual([{ companyId: 'comp-1' }]);
    expect(row('a').textContent).toContain('Computers en randapparatuur');
    expect(row('a').textContent).toContain('BTW aftrekbaar: Ja');
    expect(row('r').textContent).toContain('BTW aftrekbaar: Nee');
    fireEvent.click(button('Terug'));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('shows the empty line without categories and keeps the old list when a load fails', async () => {
    list = [];
    setup();
    await screen.findByText('Nog geen categorieën. Voeg er een toe om te beginnen.');

    cleanup();
    list = [category({ id: 'a', name: 'Apparatuur' })];
    let fail = false;
    setup({
      get_expense_categories: () => {
        if (fail) throw 'kapot';
        return list;
      },
      delete_expense_category: () => {
        fail = true;
        return null;
      },
    });
    await screen.findByText('Apparatuur');
    fireEvent.click(within(row('a')).getByRole('button', { name: 'Verwijderen' }));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Failed to load categories:', 'kapot'));
    expect(await screen.findByText('Apparatuur')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText('kapot')).toBeNull();
  });
});

describe('adding', () => {
  it('sends the trimmed name, leaves out a blank description, then closes the form and reloads', async () => {
    setup();
    fireEvent.click(await screen.findByRole('button', { name: 'Categorie Toevoegen' }));
    expect(document.activeElement).toBe(screen.getByLabelText('Naam *'));
    expect(button('Toevoegen').disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Naam *'), { target: { value: '   ' } });
    expect(button('Toevoegen').disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Naam *'), { target: { value: '  Hardware ' } });
    fireEvent.change(screen.getByLabelText('Beschrijving (optioneel)'), { target: { value: '   ' } });
    fireEvent.click(screen.getByLabelText('BTW aftrekbaar'));
    fireEvent.click(button('Toevoegen'));
    await waitFor(() => expect(argsOf('get_expense_categories')).toHaveLength(2));
    expect(argsOf('create_expense_category')).toEqual([
      {
        category: {
          id: '',
          company_id: 'comp-1',
          name: 'Hardware',
          description: null,
          is_vat_deductible: false,
          is_active: true,
          created_at: '',
        },
      },
    ]);
    await screen.findByRole('button', { name: 'Categorie Toevoegen' });
    fireEvent.click(button('Categorie Toevoegen'));
    expect((screen.getByLabelText('Naam *') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('BTW aftrekbaar') as HTMLInputElement).checked).toBe(true);
  });

  it('shows the refusal in the banner and keeps the form with its values', async () => {
    setup({
      create_expense_category: (args) => {
        throw `Een categorie met de naam '${(args.category as ExpenseCategory).name}' bestaat al.`;
      },
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Categorie Toevoegen' }));
    fireEvent.change(screen.getByLabelText('Naam *'), { target: { value: 'Reiskosten' } });
    fireEvent.click(button('Toevoegen'));
    await screen.findByText("Een categorie met de naam 'Reiskosten' bestaat al.");
    expect((screen.getByLabelText('Naam *') as HTMLInputElement).value).toBe('Reiskosten');
    expect(console.error).toHaveBeenCalledWith('Failed to add category:', expect.anything());
    fireEvent.click(button('Sluiten'));
    expect(screen.queryByText("Een categorie met de naam 'Reiskosten' bestaat al.")).toBeNull();
  });

  it('"Annuleren" closes the form and empties it', async () => {
    setup();
    fireEvent.click(await screen.findByRole('button', { name: 'Categorie Toevoegen' }));
    fireEvent.change(screen.getByLabelText('Naam *'), { target: { value: 'Iets' } });
    fireEvent.click(button('Annuleren'));
    expect(screen.queryByLabelText('Naam *')).toBeNull();
    fireEvent.click(button('Categorie Toevoegen'));
    expect((screen.getByLabelText('Naam *') as HTMLInputElement).value).toBe('');
  });
});

describe('editing in place', () => {
  it('saves the trimmed values over the listed record', async () => {
    setup();
    await screen.findByText('Reiskosten');
    fireEvent.click(within(row('r')).getByRole('button', { name: 'Bewerken' }));
    const r = within(row('r'));
    // A change of the mark reaches the expenses recorded after it, and it says so.
    expect(r.getByText(DEDUCTIBLE_SCOPE)).toBeTruthy();
    fireEvent.change(r.getByLabelText('Naam'), { target: { value: ' Reizen ' } });
    fireEvent.change(r.getByLabelText('Beschrijving'), { target: { value: ' Trein ' } });
    fireEvent.click(r.getByLabelText('BTW aftrekbaar'));
    fireEvent.click(r.getByRole('button', { name: 'Opslaan' }));
    await waitFor(() => expect(argsOf('get_expense_categories')).toHaveLength(2));
    expect(argsOf('update_expense_category')).toEqual([
      { category: { ...list[1], name: 'Reizen', description: 'Trein', is_vat_deductible: true } },
    ]);
  });

  it('does nothing for a blank name and keeps the row open with a fixed text on failure', async () => {
    setup({
      update_expense_category: () => {
        throw 'UNIQUE constraint failed: expense_categories.company_id, expense_categories.name';
      },
    });
    await screen.findByText('Reiskosten');
    fireEvent.click(within(row('r')).getByRole('button', { name: 'Bewerken' }));
    const r = within(row('r'));
    fireEvent.change(r.getByLabelText('Naam'), { target: { value: '  ' } });
    fireEvent.click(r.getByRole('button', { name: 'Opslaan' }));
    await Promise.resolve();
    expect(argsOf('update_expense_category')).toEqual([]);

    fireEvent.change(r.getByLabelText('Naam'), { target: { value: 'Apparatuur' } });
    fireEvent.click(r.getByRole('button', { name: 'Opslaan' }));
    await screen.findByText('Fout bij bijwerken categorie.');
    expect(screen.queryByText(/UNIQUE/)).toBeNull();
    expect((r.getByLabelText('Naam') as HTMLInputElement).value).toBe('Apparatuur');
  });

  it('editing another row drops the first row\'s edits; "Annuleren" leaves edit mode', async () => {
    setup();
    await screen.findByText('Reiskosten');
    fireEvent.click(within(row('r')).getByRole('button', { name: 'Bewerken' }));
    fireEvent.change(within(row('r')).getByLabelText('Naam'), { target: { value: 'X' } });
    fireEvent.click(within(row('a')).getByRole('button', { name: 'Bewerken' }));
    expect(row('r').textContent).toContain('Reiskosten');
    expect((within(row('a')).getByLabelText('Beschrijving') as HTMLInputElement).value).toBe(
      'Computers en randapparatuur',
    );
    fireEvent.click(within(row('a')).getByRole('button', { name: 'Annuleren' }));
    expect(within(row('a')).queryByLabelText('Naam')).toBeNull();
  });
});

describe('switching off', () => {
  it('asks first; on yes switches off and reloads, on no does nothing', async () => {
    let answer = false;
    setup({ 'plugin:dialog|ask': () => answer });
    await screen.findByText('Reiskosten');
    fireEvent.click(within(row('r')).getByRole('button', { name: 'Verwijderen' }));
    await waitFor(() => expect(argsOf('plugin:dialog|ask')).toHaveLength(1));
    expect(argsOf('plugin:dialog|ask')[0]).toEqual({
      message: 'Weet je zeker dat je deze categorie wilt verwijderen?',
      title: 'Categorie verwijderen',
      kind: 'warning',
    });
    await Promise.resolve();
    expect(argsOf('delete_expense_category')).toEqual([]);

    answer = true;
    list = [list[0]!];
    fireEvent.click(within(row('r')).getByRole('button', { name: 'Verwijderen' }));
    await waitFor(() => expect(screen.queryByText('Reiskosten')).toBeNull());
    expect(argsOf('delete_expense_category')).toEqual([{ id: 'r' }]);
  });

  it('shows the fixed failure text', async () => {
    setup({
      delete_expense_category: () => {
        throw 'database is locked';
      },
    });
    await screen.findByText('Reiskosten');
    fireEvent.click(within(row('r')).getByRole('button', { name: 'Verwijderen' }));
    await screen.findByText('Fout bij verwijderen categorie.');
    expect(screen.getByText('Reiskosten')).toBeTruthy();
  });
});
