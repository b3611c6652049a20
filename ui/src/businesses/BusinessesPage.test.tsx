import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Business } from '../api/businesses';
import { business as relation } from '../api/testing/records';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { BusinessesPage } from './BusinessesPage';

let bridge: FakeBridge;
let alertSpy: ReturnType<typeof vi.fn<(message?: unknown) => void>>;
const onEditBusiness = vi.fn();
const onViewBusiness = vi.fn();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 15, 12, 0, 0));
  alertSpy = vi.fn<(message?: unknown) => void>();
  vi.spyOn(window, 'alert').mockImplementation(alertSpy);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  onEditBusiness.mockReset();
  onViewBusiness.mockReset();
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function setup(list: Business[] | (() => Business[]), handlers: Record<string, FakeHandler> = {}) {
  bridge = installFakeBridge({
    get_businesses: typeof list === 'function' ? list : () => list,
    ...handlers,
  });
  render(<BusinessesPage onEditBusiness={onEditBusiness} onViewBusiness={onViewBusiness} />);
  await waitFor(() => expect(screen.queryByText('Laden...')).toBeNull());
}

// Plain selector and text queries: role queries over a table of twenty buttons are slow in jsdom.
const rows = () => [...document.querySelectorAll('tbody tr')];
const names = () => rows().map((row) => row.querySelector('td')!.textContent);
const summary = () => screen.getByText(/^Toont /).textContent;
const button = (name: string) => screen.getByText(name, { selector: 'button' }) as HTMLButtonElement;
const rowButton = (title: string) => screen.getByTitle(title) as HTMLButtonElement;
const sortButton = (label: string) => screen.getByText(label, { selector: 'th button span' }).closest('button')!;

describe('loading', () => {
  it('shows the figure cards over all loaded relations', async () => {
    await setup([
      relation({ id: 'a', created_at: '2026-03-01T00:00:00+00:00', is_customer: true, is_supplier: true }),
      relation({ id: 'b', created_at: '2026-03-14 10:00:00', is_customer: false, is_supplier: true }),
      relation({ id: 'c', created_at: '2026-02-28T22:00:00+00:00', is_customer: true }),
      relation({ id: 'd', created_at: '2025-03-20T00:00:00+00:00', is_customer: true, is_active: false }),
    ]);
    // The month starts at local midnight of March 1st; Feb 28th 22:00 UTC is before it
    // in every zone west of UTC+2.
    const ms = new Date(2026, 2, 1).getTime();
    const expectedNew = [
      '2026-03-01T00:00:00Z',
      '2026-03-14T10:00:00Z',
      '2026-02-28T22:00:00Z',
    ].filter((t) => Date.parse(t) >= ms).length;
    expect(screen.getByText(`${expectedNew} ${expectedNew === 1 ? 'Relatie' : 'Relaties'}`)).toBeTruthy();
    expect(screen.getByText('2 Klanten')).toBeTruthy();
    expect(screen.getByText('2 Leveranciers')).toBeTruthy();
  });

  it('shows a failed load with a retry that loads again', async () => {
    let fail = true;
    await setup(() => {
      if (fail) throw 'database kapot';
      return [relation()];
    });
    expect(screen.getByText('Laden van relaties mislukt.')).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('Failed to load businesses:', 'database kapot');
    fail = false;
    fireEvent.click(button('Opnieuw proberen'));
    await screen.findByText('Acme');
    expect(screen.queryByText('Laden van relaties mislukt.')).toBeNull();
  });

  it('shows the empty state when nothing passes', async () => {
    await setup([]);
    expect(screen.getByText('Geen relaties gevonden')).toBeTruthy();
  });
});

describe('search, filter, sort and pages', () => {
  const many = Array.from({ length: 23 }, (_, i) =>
    relation({
      id: `r${i}`,
      name: `Relatie ${String(i + 1).padStart(2, '0')}`,
      created_at: `2026-01-${String(i + 1).padStart(2, '0')}T08:00:00+00:00`,
      is_customer: i % 2 === 0,
      is_supplier: i % 2 === 1,
    }),
  );

  it('pages by ten, newest first, and goes back to page 1 on search', async () => {
    await setup(many);
    expect(names()[0]).toBe('Relatie 23');
    expect(summary()).toBe('Toont 1–10 van 23 relaties');
    expect(button('Vorige').disabled).toBe(true);
    fireEvent.click(button('3'));
    expect(summary()).toBe('Toont 21–23 van 23 relaties');
    expect(names()).toEqual(['Relatie 03', 'Relatie 02', 'Relatie 01']);
    expect(button('Volgende').disabled).toBe(true);

    fireEvent.change(screen.getByPlaceholderText('Zoek op naam of KVK...'), { target: { value: 'relatie 1' } });
    expect(summary()).toBe('Toont 1–10 van 10 relaties');
    expect(button('1').getAttribute('aria-current')).toBe('page');
  });

  it('the filters narrow the list and go back to page 1', async () => {
    await setup(many);
    fireEvent.click(button('2'));
    fireEvent.click(button('Leveranciers'));
    expect(button('Leveranciers').getAttribute('aria-pressed')).toBe('true');
    expect(summary()).toBe('Toont 1–10 van 11 relaties');
    fireEvent.click(button('Klanten'));
    expect(summary()).toBe('Toont 1–10 van 12 relaties');
  });

  it('searches names and KvK numbers, case-insensitively', async () => {
    await setup([
      relation({ id: 'a', name: 'Bakkerij De Vries', kvk_number: '12345678' }),
      relation({ id: 'b', name: 'Zonnepanelen BV', kvk_number: null }),
      relation({ id: 'c', name: 'Other', kvk_number: 'AB998877', email: 'vries@x.nl' }),
    ]);
    const search = screen.getByPlaceholderText('Zoek op naam of KVK...');
    expect(search.hasAttribute('data-search-input')).toBe(true);
    for (const [text, found] of [
      ['VRIES', ['Bakkerij De Vries']],
      ['2345', ['Bakkerij De Vries']],
      ['ab99', ['Other']],
      ['zonne', ['Zonnepanelen BV']],
    ] as const) {
      fireEvent.change(search, { target: { value: text } });
      expect(names()).toEqual(found);
    }
  });

  it('sorts by a column ascending, then descending; equal values keep their order', async () => {
    await setup([
      relation({ id: '3', name: 'gamma', created_at: '2026-01-02T00:00:00+00:00', is_active: true }),
      relation({ id: '2', name: 'Alpha', created_at: '2026-01-01T00:00:00+00:00', is_active: false }),
      relation({ id: '1', name: 'beta', created_at: '2026-01-03T00:00:00+00:00', is_active: true }),
    ]);
    expect(names()).toEqual(['beta', 'gamma', 'Alpha']);
    fireEvent.click(sortButton('Bedrijf'));
    expect(names()).toEqual(['Alpha', 'beta', 'gamma']);
    fireEvent.click(sortButton('Bedrijf'));
    expect(names()).toEqual(['gamma', 'beta', 'Alpha']);
    fireEvent.click(sortButton('Status'));
    expect(names()).toEqual(['Alpha', 'gamma', 'beta']);
  });
});

describe('rows', () => {
  it('opens the detail on a row and the editor on its edit button only', async () => {
    const acme = relation();
    await setup([acme]);
    fireEvent.click(screen.getByText('Acme'));
    expect(onViewBusiness).toHaveBeenCalledWith(acme);
    fireEvent.click(rowButton('Bewerken'));
    expect(onEditBusiness).toHaveBeenCalledWith(acme);
    expect(onViewBusiness).toHaveBeenCalledTimes(1);
    fireEvent.click(button('Nieuwe Relatie'));
    expect(onEditBusiness).toHaveBeenLastCalledWith(null);
  });

  it('shows type and status pills and "-" for a missing KvK number', async () => {
    await setup([relation({ is_customer: true, is_supplier: true, is_active: false, kvk_number: null })]);
    const cells = [...rows()[0]!.querySelectorAll('td')];
    expect(cells[1]!.textContent).toBe('-');
    expect(cells[2]!.textContent).toBe('10-01-2026');
    expect(cells[3]!.textContent).toBe('KlantLeverancier');
    expect(cells[4]!.textContent).toBe('Inactief');
  });
});

describe('delete', () => {
  it('asks first; no leaves everything, yes deletes and loads again', async () => {
    let answer = false;
    let list = [relation()];
    await setup(() => list, {
      'plugin:dialog|ask': () => answer,
      delete_business: () => {
        list = [];
        return null;
      },
    });
    fireEvent.click(rowButton('Verwijderen'));
    await waitFor(() => expect(bridge.commands()).toContain('plugin:dialog|ask'));
    expect(bridge.calls.find((c) => c.cmd === 'plugin:dialog|ask')!.args).toEqual({
      message: 'Bedrijf verwijderen?',
      title: 'Bevestigen',
      kind: 'warning',
    });
    await new Promise((r) => setTimeout(r, 0));
    expect(bridge.commands()).not.toContain('delete_business');

    answer = true;
    fireEvent.click(rowButton('Verwijderen'));
    await screen.findByText('Geen relaties gevonden');
    expect(bridge.calls.find((c) => c.cmd === 'delete_business')!.args).toEqual({ id: 'b1' });
    expect(bridge.commands().filter((c) => c === 'get_businesses')).toHaveLength(2);
  });

  it('shows the refusal of a relation in use in a message box', async () => {
    const refusal =
      'Dit bedrijf kan niet worden verwijderd omdat er nog facturen, offertes of uitgaven aan gekoppeld zijn.';
    await setup([relation()], {
      'plugin:dialog|ask': () => true,
      delete_business: () => {
        throw refusal;
      },
    });
    fireEvent.click(rowButton('Verwijderen'));
    await waitFor(() => expect(alertSpy).toHaveBeenCalledWith(refusal));
    expect(console.error).toHaveBeenCalledWith('Failed to delete:', refusal);
    expect(screen.getByText('Acme')).toBeTruthy();
  });
});
