import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Business } from '../api/businesses';
import type { ExpenseCategory } from '../api/expenseCategories';
import type { Expense, ExpenseLine } from '../api/expenses';
import { COMPANY, category, expense } from '../api/testing/records';
import { addDays, localToday } from '../domain/documentDates';
import { fillLine, lineField as field, lineRow, typeNumber } from '../kit/lines/testing';
import { ToastProvider } from '../kit/toast';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { ExpenseEditor } from './ExpenseEditor';

const SUPPLIER = { id: 'b-sup', name: 'Leverancier BV', is_supplier: true } as Business;
const CUSTOMER = { id: 'b-cus', name: 'Klant BV', is_supplier: false } as Business;

let bridge: FakeBridge;
let categories: ExpenseCategory[];
let storedLines: Record<string, ExpenseLine[]>;
let saved: Expense[];

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  categories = [category('Overig'), category('Reiskosten')];
  storedLines = {};
  saved = [];
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

const stored = (expenseId: string, lines: Partial<ExpenseLine>[]): ExpenseLine[] =>
  lines.map((l, i) => ({
    id: `${expenseId}-l${i}`,
    expense_id: expenseId,
    description: 'Regel',
    quantity: 1,
    unit_price: 1000,
    vat_rate: 21,
    total: 1000,
    created_at: '2026-03-01T10:00:00+00:00',
    ...l,
  }));

function setup(given: Expense | null, handlers: Record<string, FakeHandler> = {}) {
  bridge = installFakeBridge({
    get_company: () => COMPANY,
    get_businesses: () => [CUSTOMER, SUPPLIER],
    get_expense_categories: () => categories,
    get_expense_lines: (args) => storedLines[String(args.expenseId)] ?? [],
    get_expenses: (args) => (args.expenseId ? saved.filter((e) => e.id === args.expenseId) : saved),
    create_expense_with_lines: (args) => {
      const request = args.request as { expense: Expense; lines: ExpenseLine[] };
      const created = { ...request.expense, id: 'new-1', created_at: '2026-03-02T09:00:00+00:00' };
      storedLines['new-1'] = request.lines.map((l, i) => ({ ...l, id: `n${i}`, expense_id: 'new-1' }));
      saved = [created];
      return created;
    },
    update_expense: () => null,
    update_expense_lines: (args) => {
      const id = String(args.expenseId);
      storedLines[id] = (args.lines as ExpenseLine[]).map((l, i) => ({ ...l, id: `u${i}`, expense_id: id }));
      return null;
    },
    mark_expense_as_paid: () => null,
    delete_expense: () => null,
    copy_attachment: () => 'attachments/0b7f-new.pdf',
    delete_attachment: () => null,
    get_attachment_path: (args) => `/home/jan/Administratie/${String(args.relativePath)}`,
    'plugin:dialog|ask': () => true,
    'plugin:dialog|open': () => '/home/jan/Bonnen/bon.pdf',
    'plugin:opener|open_path': () => null,
    ...handlers,
  });
  const props = { onClose: vi.fn(), onSave: vi.fn() };
  // The toasts are the frame's, as in the program.
  const view = render(<ExpenseEditor expense={given} {...props} />, { wrapper: ToastProvider });
  return { ...props, view };
}

const ready = () => screen.findByRole('heading', { level: 1 });
const action = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
/** "Markeer betaald", then the question's own button with the day it offers (today). */
async function markPaid() {
  fireEvent.click(action('Markeer betaald'));
  fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Markeer betaald' }));
}
const argsOf = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const total = (which: string) => document.querySelector(`[data-total="${which}"]`)!.textContent;

describe('a new expense', () => {
  it('starts with today, bank transfer, the resolved "other" category and one empty line', async () => {
    categories = [category('Apparatuur'), category('Overig')];
    setup(null);
    expect(await ready()).toHaveProperty('textContent', 'Nieuwe Uitgave');
    expect((screen.getByLabelText('Datum *') as HTMLInputElement).value).toBe(localToday());
    expect((screen.getByLabelText('Categorie *') as HTMLSelectElement).value).toBe('Overig');
    expect((screen.getByLabelText('Betaalmethode *') as HTMLSelectElement).value).toBe('bank_transfer');
    const suppliers = [...(screen.getByLabelText('Leverancier') as HTMLSelectElement).options].map((o) => o.text);
    expect(suppliers).toEqual(['Geen leverancier', 'Leverancier BV']);
    expect(field(0, 'Aantal').value).toBe('1,00');
    expect(field(0, 'Prijs per stuk').value).toBe('');
    expect(action('Markeer betaald').disabled).toBe(true);
    expect(action('Markeer betaald').title).toBe('Sla de uitgave eerst op.');
    expect(action('Verwijderen').disabled).toBe(true);
    expect(action('Opslaan').title).toBe('Voeg ten minste één uitgaveregel toe met omschrijving, aantal en prijs.');
  });

  it.each([
    ['00:45 on 18 December in Amsterdam', '2026-12-17T23:45:00Z', '2026-12-18'],
    ['00:30 on New Year in Amsterdam', '2026-12-31T23:30:00Z', '2027-01-01'],
  ])('starts on the local day, not the UTC one: %s', async (_name, moment, day) => {
    const zone = process.env.TZ;
    process.env.TZ = 'Europe/Amsterdam';
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(moment));
    try {
      categories = [category('Overig')];
      setup(null);
      await ready();
      expect((screen.getByLabelText('Datum *') as HTMLInputElement).value).toBe(day);
    } finally {
      vi.useRealTimers();
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
  });

  it('falls back to the first category, and says so when there are none', async () => {
    categories = [category('Apparatuur'), category('Hardware')];
    setup(null);
    await ready();
    expect((screen.getByLabelText('Categorie *') as HTMLSelectElement).value).toBe('Apparatuur');
    cleanup();
    categories = [];
    setup(null);
    await ready();
    expect(screen.getByText('Geen categorieën beschikbaar')).toBeTruthy();
    expect(screen.getByText('Voeg categorieën toe in Instellingen')).toBeTruthy();
  });

  it('saves the lines worth saving, priced in whole cents first, and stays open as an existing expense', async () => {
    const { onSave } = setup(null);
    await ready();
    fillLine(0, 'Papier', '3', '0,33');
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    // No description: counts in the box, so it is marked and blocks the save until removed.
    typeNumber(1, 'Aantal', '2');
    typeNumber(1, 'Prijs per stuk', '10');
    expect([total('subtotal'), total('vat'), total('total')]).toEqual(['€ 20,99', '€ 4,41', '€ 25,40']);
    // 3 × 33 cents: what is shown is what is stored.
    expect(lineRow(0).getByText('€ 1,20')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Leverancier'), { target: { value: 'b-sup' } });
    expect(action('Opslaan').disabled).toBe(true);
    expect(action('Opslaan').title).toBe('Regel 2 heeft geen omschrijving: vul die in of verwijder de regel.');
    fireEvent.click(lineRow(1).getByRole('button', { name: 'Regel verwijderen' }));
    expect([total('subtotal'), total('vat'), total('total')]).toEqual(['€ 0,99', '€ 0,21', '€ 1,20']);

    fireEvent.click(action('Opslaan'));
    await screen.findByRole('heading', { name: 'Uitgave Bewerken' });
    expect(argsOf('create_expense_with_lines')).toEqual([
      {
        request: {
          expense: {
            id: '',
            company_id: 'comp-1',
            business_id: 'b-sup',
            date: new Date().toISOString().slice(0, 10),
            description: 'Papier',
            amount: 99,
            vat_amount: 21,
            category: 'Overig',
            payment_method: 'bank_transfer',
            receipt_path: null,
            notes: null,
            paid_at: null,
            created_at: '',
            receipt_name: null,
          },
          lines: [
            {
              id: '',
              expense_id: '',
              description: 'Papier',
              quantity: 3,
              unit_price: 33,
              vat_rate: 21,
              total: 99,
              created_at: null,
            },
          ],
        },
      },
    ]);
    expect(argsOf('get_expense_lines')).toEqual([{ expenseId: 'new-1' }]);
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(action('Markeer betaald').disabled).toBe(false);
    expect(action('Verwijderen').disabled).toBe(false);
    // The returned expense is not loaded again, and nothing is left to save.
    await new Promise((r) => setTimeout(r, 150));
    expect(argsOf('get_company')).toHaveLength(1);
    expect(action('Opslaan').disabled).toBe(true);
    expect(action('Opslaan').title).toBe('Geen wijzigingen om op te slaan.');
  });

  it('counts as changed only with a line worth saving', async () => {
    setup(null);
    await ready();
    fillLine(0, '   ', '1', '5');
    fireEvent.change(screen.getByLabelText('Notities'), { target: { value: 'x' } });
    expect(action('Opslaan').disabled).toBe(true);
    fillLine(0, 'Iets', '1', '5');
    expect(action('Opslaan').disabled).toBe(false);
    typeNumber(0, 'Aantal', '0');
    expect(action('Opslaan').disabled).toBe(true);
  });
});

describe('saving refused', () => {
  it('says so when no line has description, quantity and price, and sends nothing', async () => {
    setup(expense({ id: 'e1', description: 'Oud' }));
    await ready();
    fireEvent.change(field(0, 'Omschrijving'), { target: { value: '  ' } });
    expect(action('Opslaan').title).toBe('Regel 1 heeft geen omschrijving: vul die in of verwijder de regel.');
    typeNumber(0, 'Prijs per stuk', '0');
    expect(action('Opslaan').disabled).toBe(true);
    expect(action('Opslaan').title).toBe('Voeg ten minste één uitgaveregel toe met omschrijving, aantal en prijs.');
    // Marking paid saves first, and that save says what is missing.
    await markPaid();
    await screen.findByText('Voeg ten minste één uitgaveregel toe met omschrijving, aantal en prijs.');
    expect(argsOf('update_expense')).toEqual([]);
    expect(argsOf('mark_expense_as_paid')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Sluiten' }));
    expect(screen.queryByText(/Voeg ten minste/)).toBeNull();
  });

  it('refuses an amount beyond what is exact, in the totals and on saving', async () => {
    setup(null);
    await ready();
    fillLine(0, 'Kantoor', '1', '100000000000000');
    expect(document.querySelector('[data-totals]')!.textContent).toBe('Het bedrag is te groot.');
    expect(lineRow(0).getByText('–')).toBeTruthy();
    fireEvent.click(action('Opslaan'));
    expect(await screen.findAllByText('Het bedrag is te groot.')).toHaveLength(2);
    expect(argsOf('create_expense_with_lines')).toEqual([]);
  });
});

describe('saved again unchanged', () => {
  it('a line of 3 × 0,33 keeps its amount when only the note is changed and saved', async () => {
    setup(null);
    await ready();
    fillLine(0, 'Pennen', '3', '0,33');
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    fillLine(1, 'Laptop', '1', '1296,94');
    expect(total('subtotal')).toBe('€ 1.297,93');
    fireEvent.click(action('Opslaan'));
    await screen.findByRole('heading', { name: 'Uitgave Bewerken' });
    const [created] = argsOf('create_expense_with_lines') as { request: { expense: Expense; lines: ExpenseLine[] } }[];
    expect(created!.request.expense.amount).toBe(129793);
    expect(created!.request.lines.map((l) => [l.unit_price, l.total])).toEqual([
      [33, 99],
      [129694, 129694],
    ]);
    cleanup();

    // Reopened from what the core stored, only the note changed.
    setup(saved[0]!);
    await ready();
    expect(total('subtotal')).toBe('€ 1.297,93');
    fireEvent.change(screen.getByLabelText('Notities'), { target: { value: 'Bon volgt' } });
    fireEvent.click(action('Opslaan'));
    await waitFor(() => expect(argsOf('update_expense_lines')).toHaveLength(1));
    const [update] = argsOf('update_expense') as { expense: Expense }[];
    expect(update!.expense).toMatchObject({ amount: 129793, vat_amount: created!.request.expense.vat_amount, notes: 'Bon volgt' });
    const [relined] = argsOf('update_expense_lines') as { lines: ExpenseLine[] }[];
    expect(relined!.lines.map((l) => [l.quantity, l.unit_price, l.vat_rate, l.total])).toEqual(
      created!.request.lines.map((l) => [l.quantity, l.unit_price, l.vat_rate, l.total]),
    );
  });
});

describe('number fields', () => {
  it.each([
    ['12,5', '12,50', 12.5, null],
    ['1.234,5', '1.234,50', 1234.5, null],
    ['  7  ', '7,00', 7, null],
    ['1 234,5', '1.234,50', 1234.5, null],
    // Kept as typed, the reason beside the field; the quantity before it still counts.
    ['-3', '-3', 1, 'Het aantal moet groter dan 0 zijn.'],
    ['abc', 'abc', 1, 'Typ een aantal, bijvoorbeeld 1,5.'],
    ['', '', 1, 'Het aantal moet groter dan 0 zijn.'],
  ])('typing %j shows %j afterwards', async (text, shown, value, hint) => {
    setup(null);
    await ready();
    typeNumber(0, 'Aantal', text);
    expect(field(0, 'Aantal').value).toBe(shown);
    expect(document.querySelector('[data-line-hint="quantity"]')?.textContent ?? null).toBe(hint);
    fireEvent.change(field(0, 'Omschrijving'), { target: { value: 'x' } });
    typeNumber(0, 'Prijs per stuk', '1');
    expect(total('subtotal')).toBe(`€ ${(value).toFixed(2).replace('.', ',').replace(/\B(?=(\d{3})+,)/g, '.')}`);
    expect((action('Opslaan') as HTMLButtonElement).disabled).toBe(hint !== null);
  });

  it('keeps the typed text while focused, starting from what the field showed', async () => {
    setup(null);
    await ready();
    const input = field(0, 'Aantal');
    fireEvent.focus(input);
    expect(input.value).toBe('1,00');
    fireEvent.change(input, { target: { value: '2,' } });
    expect(field(0, 'Aantal').value).toBe('2,');
    expect(total('subtotal')).toBe('€ 0,00');
  });
});

describe('an existing expense', () => {
  it.each([
    [2100, 21],
    [0, 0],
    [1000, 9],
  ])('stored without lines, with VAT %i, opens with one line at rate %i', async (vat, rate) => {
    setup(expense({ id: 'e1', description: 'Oude bon', amount: 10000, vat_amount: vat }));
    await ready();
    expect(field(0, 'Omschrijving').value).toBe('Oude bon');
    expect(field(0, 'Aantal').value).toBe('1,00');
    expect(field(0, 'Prijs per stuk').value).toBe('100,00');
    expect((lineRow(0).getByLabelText('BTW') as HTMLSelectElement).value).toBe(String(rate));
    expect(action('Opslaan').disabled).toBe(true);
  });

  it.each([
    ['a built-in key', 'travel', 'Reiskosten'],
    ['the label of a built-in key', 'Reiskosten', 'Reiskosten'],
    ['a category that is gone', 'Drukwerk', 'Overig'],
  ])('stored with %s (%s), shown as %s: untouched it leaves without asking, touched it asks', async (_, stored, shown) => {
    const { onClose } = setup(expense({ id: 'e1', category: stored }), { 'plugin:dialog|ask': () => false });
    await ready();
    const choice = screen.getByLabelText('Categorie *') as HTMLSelectElement;
    expect(choice.value).toBe(shown);
    expect(action('Opslaan').disabled).toBe(true);
    fireEvent.click(action('Terug'));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(argsOf('plugin:dialog|ask')).toEqual([]);

    fireEvent.change(choice, { target: { value: shown === 'Overig' ? 'Reiskosten' : 'Overig' } });
    expect(action('Opslaan').disabled).toBe(false);
    fireEvent.click(action('Terug'));
    await waitFor(() => expect(argsOf('plugin:dialog|ask')).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 0));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a failed load says so, and the untouched editor leaves without asking', async () => {
    const { onClose } = setup(expense({ id: 'e1' }), {
      get_expense_lines: () => {
        throw new Error('kapot');
      },
      'plugin:dialog|ask': () => false,
    });
    expect(await screen.findByText('Laden mislukt. Probeer opnieuw.')).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('Failed to load expense editor:', expect.anything());
    fireEvent.click(action('Terug'));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(argsOf('plugin:dialog|ask')).toEqual([]);
  });

  it('saves the form and lines, takes the stored lines back, then has nothing left to save', async () => {
    storedLines.e1 = stored('e1', [{ description: 'Lunch', quantity: 2, unit_price: 1250, vat_rate: 9 }]);
    const original = expense({ id: 'e1', business_id: 'b-sup', notes: 'oud', receipt_path: 'attachments/a.pdf' });
    const { onSave } = setup(original);
    await ready();
    expect(field(0, 'Prijs per stuk').value).toBe('12,50');
    expect(action('Opslaan').disabled).toBe(true);

    fireEvent.change(screen.getByLabelText('Leverancier'), { target: { value: '' } });
    fireEvent.change(screen.getByLabelText('Notities'), { target: { value: '' } });
    fireEvent.change(screen.getByLabelText('Betaalmethode *'), { target: { value: 'card' } });
    typeNumber(0, 'Aantal', '3');
    fireEvent.click(action('Opslaan'));
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect(argsOf('update_expense')).toEqual([
      {
        expense: {
          ...original,
          business_id: null,
          payment_method: 'card',
          description: 'Lunch',
          amount: 3750,
          vat_amount: 338,
          notes: null,
          receipt_name: null,
        },
      },
    ]);
    expect(argsOf('update_expense_lines')).toEqual([
      {
        expenseId: 'e1',
        lines: [
          {
            id: 'e1-l0',
            expense_id: 'e1',
            description: 'Lunch',
            quantity: 3,
            unit_price: 1250,
            vat_rate: 9,
            total: 3750,
            created_at: null,
          },
        ],
      },
    ]);
    await waitFor(() => expect(action('Opslaan').disabled).toBe(true));
    expect(action('Opslaan').title).toBe('Geen wijzigingen om op te slaan.');
    fireEvent.change(screen.getByLabelText('Notities'), { target: { value: 'nieuw' } });
    expect(action('Opslaan').disabled).toBe(false);
  });

  it('shows a failed save with its text and keeps the removed receipt for the next save', async () => {
    let fail = true;
    setup(expense({ id: 'e1', receipt_path: 'attachments/a.pdf' }), {
      update_expense_lines: () => {
        if (fail) throw 'Een betaalde uitgave kan niet worden bewerkt.';
        return null;
      },
    });
    await ready();
    fireEvent.click(screen.getByRole('button', { name: 'Bijlage verwijderen' }));
    fireEvent.click(action('Opslaan'));
    await screen.findByText('Fout bij opslaan: Een betaalde uitgave kan niet worden bewerkt.');
    expect(argsOf('update_expense')).toHaveLength(1);
    expect(argsOf('delete_attachment')).toEqual([]);

    fail = false;
    fireEvent.click(action('Opslaan'));
    await waitFor(() => expect(argsOf('delete_attachment')).toEqual([{ relativePath: 'attachments/a.pdf' }]));
    expect(screen.queryByText(/Fout bij opslaan/)).toBeNull();
    expect((argsOf('update_expense')[1]!.expense as Expense).receipt_path).toBeNull();
  });

  it('closing with unsaved changes asks; no keeps it open, yes closes without deleting the removed receipt', async () => {
    let answer = false;
    const { onClose } = setup(expense({ id: 'e1', receipt_path: 'attachments/a.pdf' }), {
      'plugin:dialog|ask': () => answer,
    });
    await ready();
    fireEvent.click(action('Terug'));
    await Promise.resolve();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(argsOf('plugin:dialog|ask')).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'Bijlage verwijderen' }));
    fireEvent.click(action('Terug'));
    await waitFor(() => expect(argsOf('plugin:dialog|ask')).toHaveLength(1));
    expect(argsOf('plugin:dialog|ask')[0]).toEqual({
      message: 'Je hebt niet-opgeslagen wijzigingen. Weet je zeker dat je wilt sluiten zonder op te slaan?',
      title: 'Niet-opgeslagen wijzigingen',
      kind: 'warning',
    });
    await new Promise((r) => setTimeout(r, 0));
    expect(onClose).toHaveBeenCalledTimes(1);
    answer = true;
    fireEvent.click(action('Terug'));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(2));
    expect(argsOf('delete_attachment')).toEqual([]);
  });
});

describe('receipt', () => {
  it('copies a picked file, shows the name it was chosen by, and opens it through its absolute path', async () => {
    setup(null);
    await ready();
    expect(screen.getByText('Geen bijlage toegevoegd')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Bestand toevoegen' }));
    // The stored copy's name (0b7f-new.pdf) stays internal.
    await screen.findByText('bon.pdf');
    expect(screen.queryByText('0b7f-new.pdf')).toBeNull();
    expect(argsOf('plugin:dialog|open')).toEqual([
      {
        options: {
          multiple: false,
          directory: false,
          filters: [{ name: 'Documents', extensions: ['pdf', 'jpg', 'jpeg', 'png', 'doc', 'docx', 'xls', 'xlsx'] }],
        },
      },
    ]);
    expect(argsOf('copy_attachment')).toEqual([{ sourcePath: '/home/jan/Bonnen/bon.pdf' }]);
    expect(screen.queryByRole('button', { name: 'Bestand toevoegen' })).toBeNull();

    fireEvent.click(screen.getByTitle('Klik om te openen'));
    await waitFor(() =>
      expect(argsOf('plugin:opener|open_path')).toEqual([
        { path: '/home/jan/Administratie/attachments/0b7f-new.pdf' },
      ]),
    );
  });

  it.each([
    ['copying', { copy_attachment: () => { throw 'Failed to copy file: No such file or directory'; } }, 'Fout bij kopiëren van bestand: Failed to copy file: No such file or directory', 'Het bestand bestaat niet (meer) op deze plek.'],
    ['opening', { get_attachment_path: () => { throw 'Invalid path'; } }, 'Fout bij openen van bestand: Invalid path', 'Dit is geen geldig bestand voor een bijlage.'],
    ['the opener', { 'plugin:opener|open_path': () => { throw 'Not allowed to open path /srv/a.pdf'; } }, 'Fout bij openen van bestand: Not allowed to open path /srv/a.pdf', 'Brevaan opent alleen bestanden in je thuismap of in de administratiemap.'],
    ['the opener, for a cause not known', { 'plugin:opener|open_path': () => { throw 'portal gone'; } }, 'Fout bij openen van bestand: portal gone', null],
  ] as [string, Record<string, FakeHandler>, string, string | null][])('a failure of %s is shown in the receipt card', async (_, handlers, text, cause) => {
    setup(expense({ id: 'e1', receipt_path: _ === 'copying' ? null : 'attachments/a.pdf' }), handlers);
    await ready();
    if (_ === 'copying') fireEvent.click(screen.getByRole('button', { name: 'Bestand toevoegen' }));
    else fireEvent.click(screen.getByTitle('Klik om te openen'));
    const alert = (await screen.findByText(text)).closest('[role="alert"]') as HTMLElement;
    // In the card of the receipt, not at the head of the screen.
    expect(alert.closest('.card')?.querySelector('h2')?.textContent).toBe('Bijlage');
    expect(alert.querySelectorAll('p')).toHaveLength(cause ? 2 : 1);
    if (cause) within(alert).getByText(cause);
    fireEvent.click(within(alert).getByRole('button', { name: 'Sluiten' }));
    expect(screen.queryByText(text)).toBeNull();
  });

  it('stores the chosen name beside the stored copy and shows it when the expense is opened again', async () => {
    setup(null);
    await ready();
    fillLine(0, 'Papier', '1', '5');
    fireEvent.click(screen.getByRole('button', { name: 'Bestand toevoegen' }));
    await screen.findByText('bon.pdf');
    fireEvent.click(action('Opslaan'));
    await screen.findByRole('heading', { name: 'Uitgave Bewerken' });
    const [created] = argsOf('create_expense_with_lines') as { request: { expense: Expense } }[];
    expect([created!.request.expense.receipt_path, created!.request.expense.receipt_name]).toEqual([
      'attachments/0b7f-new.pdf',
      'bon.pdf',
    ]);
    cleanup();

    setup(expense({ id: 'e1', receipt_path: 'attachments/0b7f-new.pdf', receipt_name: 'bon oktober.pdf' }));
    await ready();
    expect(screen.getByText('bon oktober.pdf')).toBeTruthy();
    // Older expenses, stored without a name, show the stored file's.
    cleanup();
    setup(expense({ id: 'e2', receipt_path: 'attachments/a.pdf' }));
    await ready();
    expect(screen.getByText('a.pdf')).toBeTruthy();
  });

  it('a cancelled or failing dialog changes nothing', async () => {
    let answer: unknown = null;
    setup(null, {
      'plugin:dialog|open': () => {
        if (answer === 'fail') throw 'dialog broke';
        return answer;
      },
    });
    await ready();
    fireEvent.click(screen.getByRole('button', { name: 'Bestand toevoegen' }));
    answer = 'fail';
    fireEvent.click(screen.getByRole('button', { name: 'Bestand toevoegen' }));
    await waitFor(() => expect(console.error).toHaveBeenCalled());
    expect(argsOf('copy_attachment')).toEqual([]);
    expect(screen.getByText('Geen bijlage toegevoegd')).toBeTruthy();
    expect(document.querySelector('[role="alert"], .text-danger p')).toBeNull();
  });
});

describe('paid and deleted', () => {
  it('marking paid saves unsaved changes first and stops when that save fails', async () => {
    setup(expense({ id: 'e1' }), {
      update_expense: () => {
        throw 'database is locked';
      },
    });
    await ready();
    fireEvent.change(screen.getByLabelText('Notities'), { target: { value: 'nieuw' } });
    await markPaid();
    await screen.findByText('Fout bij opslaan: database is locked');
    expect(argsOf('mark_expense_as_paid')).toEqual([]);
  });

  it('marking paid locks the editor with the expense read back', async () => {
    const e1 = expense({ id: 'e1' });
    saved = [{ ...e1, paid_at: '2026-03-05T12:00:00+00:00' }];
    const { onSave } = setup(e1);
    await ready();
    // Asked with the day it was paid: not before the expense's date, not after today.
    fireEvent.click(action('Markeer betaald'));
    const dialog = within(await screen.findByRole('dialog', { name: 'Uitgave Markeren als Betaald' }));
    expect(dialog.getByText('Weet je zeker dat je deze uitgave wilt markeren als betaald?')).toBeTruthy();
    const paidOn = dialog.getByLabelText('Betaaldatum') as HTMLInputElement;
    expect(paidOn.value).toBe(localToday());
    fireEvent.change(paidOn, { target: { value: addDays(e1.date, -1) } });
    expect(dialog.getByRole('alert').textContent).toBe('De betaaldatum kan niet voor de uitgavedatum liggen.');
    fireEvent.change(paidOn, { target: { value: addDays(localToday(), 1) } });
    expect(dialog.getByRole('alert').textContent).toBe('De betaaldatum kan niet in de toekomst liggen.');
    expect((dialog.getByRole('button', { name: 'Markeer betaald' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(paidOn, { target: { value: e1.date } });
    fireEvent.click(dialog.getByRole('button', { name: 'Markeer betaald' }));
    await screen.findByRole('button', { name: 'Betaald' });
    expect(argsOf('mark_expense_as_paid')).toEqual([{ expenseId: 'e1', paymentDate: e1.date }]);
    // Read back by its id, not found in the whole list.
    expect(argsOf('get_expenses')).toEqual([{ expenseId: 'e1' }]);
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(field(0, 'Omschrijving').disabled).toBe(true);
    expect(action('Betaald').title).toBe('Deze uitgave is al gemarkeerd als betaald.');
  });

  it('shows a failed mark', async () => {
    setup(expense({ id: 'e1' }), {
      mark_expense_as_paid: () => {
        throw ' ';
      },
    });
    await ready();
    await markPaid();
    await screen.findByText('Fout bij markeren als betaald.');
  });

  it('a paid expense opens locked, closes without a question and can still be deleted', async () => {
    const paid = expense({ id: 'e1', description: ' Printer ', paid_at: '2026-03-05T12:00:00+00:00', receipt_path: 'attachments/a.pdf' });
    const { onClose, onSave } = setup(paid);
    await ready();
    for (const input of document.querySelectorAll('input, select, textarea')) {
      expect((input as HTMLInputElement).disabled).toBe(true);
    }
    expect(action('Opslaan').disabled).toBe(true);
    expect(action('Opslaan').title).toBe('Betaalde uitgaven kunnen niet meer worden bewerkt.');
    expect(screen.queryByRole('button', { name: 'Regel toevoegen' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Bijlage verwijderen' })).toBeNull();
    expect(screen.getByTitle('Klik om te openen')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Notities'), { target: { value: 'poging' } });
    fireEvent.click(action('Terug'));
    expect(onClose).toHaveBeenCalledTimes(1);

    fireEvent.click(action('Verwijderen'));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(2));
    expect(argsOf('plugin:dialog|ask')).toEqual([
      { message: 'Uitgave "Printer" verwijderen?', title: 'Uitgave verwijderen', kind: 'warning' },
    ]);
    expect(argsOf('delete_expense')).toEqual([{ id: 'e1' }]);
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it('a failed delete keeps the editor open with the message', async () => {
    const { onClose } = setup(expense({ id: 'e1' }), {
      delete_expense: () => {
        throw 'disk I/O error';
      },
    });
    await ready();
    fireEvent.click(action('Verwijderen'));
    await screen.findByText('Kon uitgave niet verwijderen. Probeer het opnieuw.');
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('lines', () => {
  it('adds lines, removes them while more than one remains, and offers the three rates', async () => {
    setup(null);
    await ready();
    expect(screen.queryByRole('button', { name: 'Regel verwijderen' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    fireEvent.change(field(1, 'Omschrijving'), { target: { value: 'Tweede' } });
    expect([...(lineRow(1).getByLabelText('BTW') as HTMLSelectElement).options].map((o) => o.text)).toEqual([
      '21%',
      '9%',
      '0%',
    ]);
    fireEvent.click(lineRow(0).getByRole('button', { name: 'Regel verwijderen' }));
    expect(field(0, 'Omschrijving').value).toBe('Tweede');
    expect(screen.queryByRole('button', { name: 'Regel verwijderen' })).toBeNull();
  });
});

describe('the frame passing another expense', () => {
  it('loads it, and a new one starts empty without deleting the previous one\'s removed receipt', async () => {
    const { view, onClose, onSave } = setup(expense({ id: 'e1', description: 'Eerste', receipt_path: 'attachments/a.pdf' }));
    await ready();
    fireEvent.click(screen.getByRole('button', { name: 'Bijlage verwijderen' }));

    view.rerender(<ExpenseEditor expense={expense({ id: 'e2', description: 'Tweede' })} onClose={onClose} onSave={onSave} />);
    await waitFor(() => expect(field(0, 'Omschrijving').value).toBe('Tweede'));
    expect(argsOf('get_expense_lines')).toEqual([{ expenseId: 'e1' }, { expenseId: 'e2' }]);

    view.rerender(<ExpenseEditor expense={null} onClose={onClose} onSave={onSave} />);
    await screen.findByRole('heading', { name: 'Nieuwe Uitgave' });
    expect(field(0, 'Omschrijving').value).toBe('');
    fillLine(0, 'Nieuw', '1', '5');
    fireEvent.click(action('Opslaan'));
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect(argsOf('delete_attachment')).toEqual([]);
  });
});
