// Every way out of an editor or the settings page, with one field changed,
// asks before the typed work is dropped: "no" keeps the screen and what was
// typed, "yes" goes. Untouched, the same way out goes at once.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COMPANY } from './api/testing/records';
import { App } from './frame/App';
import { screens } from './pages';
import { installFakeBridge } from './shell/testing/fakeBridge';
import type { FakeBridge } from './shell/testing/fakeBridge';

vi.mock('./update/useUpdateCheck', () => ({
  useUpdateCheck: () => ({ update: null, busy: false, checkNow: async () => ({ status: 'error' }) }),
}));

const UNSAVED = 'Je hebt niet-opgeslagen wijzigingen. Weet je zeker dat je wilt sluiten zonder op te slaan?';
let bridge: FakeBridge;
let yes: boolean;

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  yes = false;
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

const heading = (name: string) => screen.findByRole('heading', { name, level: 1 });
const emit = (event: string, payload: unknown = null) => act(async () => bridge.emit(event, payload));
const asked = () => bridge.calls.filter((c) => c.cmd === 'plugin:dialog|ask' && c.args.message === UNSAVED).length;
const settle = () => act(() => new Promise((r) => setTimeout(r, 5)));

async function start() {
  bridge = installFakeBridge({
    check_onboarding: () => ({ data_path: '/data/adm', initialized: true }),
    reinitialize_database: () => null,
    get_company: () => COMPANY,
    get_offerte_defaults: () => ({ intro_text: null, outro_text: null }),
    get_businesses: () => [],
    // The stored key 'other' of a new expense is shown as its category's name.
    get_expense_categories: () => [
      { id: 'k1', company_id: COMPANY.id, name: 'Kantoor', description: null, is_vat_deductible: true, is_active: true, created_at: '' },
      { id: 'k2', company_id: COMPANY.id, name: 'Overig', description: null, is_vat_deductible: true, is_active: true, created_at: '' },
    ],
    get_invoices: () => [],
    get_credit_notes: () => [],
    get_expenses: () => [],
    get_offertes: () => [],
    get_dashboard_stats: () => ({ outstanding_invoices: 0, revenue_this_month: 0, revenue_this_year: 0, expenses_this_month: 0, profit_this_month: 0 }),
    get_monthly_revenue: () => [],
    get_due_invoices: () => [],
    telemetry_record_screen_view: () => null,
    'plugin:dialog|ask': (args) => (args.message === UNSAVED ? yes : true),
  });
  render(<App screens={screens} />);
  await heading('Dashboard');
  // The twelve menu events and the shell's close request.
  await waitFor(() => expect(bridge.listening()).toHaveLength(13));
}

interface Screen {
  name: string;
  open: () => Promise<unknown>;
  field: () => Promise<HTMLInputElement | HTMLTextAreaElement>;
  typed: string;
  /** Its title, gone once it is left. */
  title: string;
}

const SCREENS: Screen[] = [
  {
    name: 'a new relation',
    open: async () => {
      await emit('menu:new_business');
      return screen.findByText('Nieuwe Relatie Toevoegen');
    },
    field: () => screen.findByLabelText(/^Bedrijfsnaam/),
    typed: 'Bakkerij Jansen',
    title: 'Nieuwe Relatie Toevoegen',
  },
  {
    name: 'a new expense with only its notes',
    open: async () => {
      await emit('menu:new_expense');
      return heading('Nieuwe Uitgave');
    },
    field: () => screen.findByLabelText('Notities'),
    typed: 'Bon volgt',
    title: 'Nieuwe Uitgave',
  },
  {
    name: 'the company settings',
    open: async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Instellingen' }));
      return heading('Instellingen');
    },
    field: () => screen.findByLabelText(/^Bedrijfsnaam/),
    typed: 'Ander Bedrijf',
    title: 'Instellingen',
  },
];

const back = () => fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
const WAYS_OUT: Record<string, [string, () => unknown][]> = {
  'a new relation': [
    ['Terug', back],
    ['Esc', () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' })],
    ['the menu\'s "Nieuwe factuur"', () => emit('menu:new_invoice')],
  ],
  'a new expense with only its notes': [
    ['Terug', back],
    ['the menu\'s "Nieuwe factuur"', () => emit('menu:new_invoice')],
  ],
  'the company settings': [
    ['the sidebar', () => fireEvent.click(screen.getByRole('button', { name: 'Dashboard' }))],
    ['the menu\'s "Nieuwe factuur"', () => emit('menu:new_invoice')],
  ],
};

const CASES = SCREENS.flatMap((s) => WAYS_OUT[s.name]!.map(([way, go]) => [s.name, way, s, go] as const));

describe('leaving with one field changed', () => {
  it.each(CASES)('%s, by %s: asks; "no" keeps the typed text, "yes" goes', async (_n, _w, s, go) => {
    await start();
    await s.open();
    fireEvent.change(await s.field(), { target: { value: s.typed } });
    await act(async () => {
      await go();
    });
    await waitFor(() => expect(asked()).toBe(1));
    await settle();
    expect((await s.field()).value).toBe(s.typed);

    yes = true;
    await act(async () => {
      await go();
    });
    await waitFor(() => expect(screen.queryByRole('heading', { name: s.title })).toBeNull());
    expect(asked()).toBe(2);
  });

  it.each(CASES)('%s, by %s, untouched: goes without asking', async (_n, _w, s, go) => {
    await start();
    await s.open();
    await s.field();
    await act(async () => {
      await go();
    });
    await waitFor(() => expect(screen.queryByRole('heading', { name: s.title })).toBeNull());
    expect(asked()).toBe(0);
  });
});

// Closing the program: the shell sends "window:close_requested" and waits for
// the page's "window:close_answer"; a browser tab asks through beforeunload.
describe('closing the program with one field changed', () => {
  const answers = () =>
    bridge.calls.filter((c) => c.cmd === 'plugin:event|emit' && c.args.event === 'window:close_answer').map((c) => c.args.payload);
  const requestClose = () => emit('window:close_requested');
  const unloadAsks = () => {
    const event = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  };

  it.each(SCREENS.map((s) => [s.name, s] as const))('%s: asks; "no" stays with the text, "yes" closes', async (_n, s) => {
    await start();
    await s.open();
    fireEvent.change(await s.field(), { target: { value: s.typed } });
    expect(unloadAsks()).toBe(true);

    await requestClose();
    await waitFor(() => expect(answers()).toEqual(['asking', 'stay']));
    expect(asked()).toBe(1);
    expect((await s.field()).value).toBe(s.typed);

    yes = true;
    await requestClose();
    await waitFor(() => expect(answers()).toEqual(['asking', 'stay', 'asking', 'close']));
    expect(asked()).toBe(2);
  });

  it.each(SCREENS.map((s) => [s.name, s] as const))('%s, untouched: closes without asking', async (_n, s) => {
    await start();
    await s.open();
    await s.field();
    expect(unloadAsks()).toBe(false);
    await requestClose();
    await waitFor(() => expect(answers()).toEqual(['close']));
    expect(asked()).toBe(0);
  });

  it('a second request while the question is open asks once and only says it is still asking', async () => {
    await start();
    await SCREENS[0]!.open();
    fireEvent.change(await SCREENS[0]!.field(), { target: { value: 'Bakkerij Jansen' } });
    let answer: (yes: boolean) => void = () => {};
    bridge.handlers['plugin:dialog|ask'] = () => new Promise<boolean>((r) => (answer = r));
    await requestClose();
    await waitFor(() => expect(asked()).toBe(1));
    await requestClose();
    await waitFor(() => expect(answers()).toEqual(['asking', 'asking']));
    await act(async () => answer(true));
    await waitFor(() => expect(answers()).toEqual(['asking', 'asking', 'close']));
    expect(asked()).toBe(1);
  });
});
