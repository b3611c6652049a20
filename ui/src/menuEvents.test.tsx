// App's reactions to the native menu's events, through the fake bridge: the
// events arrive as the core would deliver them to the registered listeners.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './frame/App';
import { DOCUMENTATION_URL, MENU_EVENTS } from './frame/menuEvents';
import type { UpdateCheckResult } from './frame/screens';
import { screens } from './pages';
import { reloadPage } from './shell/reload';
import { installFakeBridge } from './shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from './shell/testing/fakeBridge';

vi.mock('./shell/reload', async (original) => ({
  ...(await original<typeof import('./shell/reload')>()),
  reloadPage: vi.fn(),
}));

// Two list pages with a search field; they count how often they were mounted.
const mounts = { invoices: 0, offertes: 0 };
vi.mock('./invoices/InvoicesPage', async () => {
  const { useEffect } = await import('react');
  return {
    InvoicesPage: () => {
      useEffect(() => void mounts.invoices++, []);
      return (
        <div>
          <h1>Facturen</h1>
          <input aria-label="zoek facturen" data-search-input="" defaultValue="F-2025" />
        </div>
      );
    },
  };
});
vi.mock('./offertes/OffertesPage', async () => {
  const { useEffect } = await import('react');
  return {
    OffertesPage: () => {
      useEffect(() => void mounts.offertes++, []);
      return <h1>Offertes</h1>;
    },
  };
});

const update = { result: { status: 'error' } as UpdateCheckResult };
vi.mock('./update/useUpdateCheck', () => ({
  useUpdateCheck: () => ({ update: null, busy: false, checkNow: async () => update.result }),
}));

const READY: Record<string, FakeHandler> = {
  check_onboarding: () => ({ data_path: '/data/adm', initialized: true }),
  reinitialize_database: () => null,
  get_company: () => ({ id: 'c1' }),
  telemetry_record_screen_view: () => null,
  'plugin:opener|open_url': () => null,
  'plugin:dialog|message': () => null,
};

let bridge: FakeBridge;
let alertSpy: ReturnType<typeof vi.fn<(message?: unknown) => void>>;

beforeEach(() => {
  mounts.invoices = 0;
  mounts.offertes = 0;
  vi.mocked(reloadPage).mockClear();
  alertSpy = vi.fn<(message?: unknown) => void>();
  vi.spyOn(window, 'alert').mockImplementation(alertSpy);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  window.localStorage.clear();
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.useRealTimers();
});

/** App on the dashboard (or the wizard) with all twelve listeners registered. */
async function ready(handlers: Record<string, FakeHandler> = {}, first: RegExp | string = 'Dashboard') {
  bridge = installFakeBridge({ ...READY, ...handlers });
  const view = render(<App screens={screens} />);
  await screen.findByRole('heading', { name: first });
  // The twelve menu events and the shell's close request.
  await waitFor(() => expect(bridge.listening()).toHaveLength(13));
  return view;
}

const emit = (event: string, payload: unknown = null) => act(async () => bridge.emit(event, payload));
const heading = (name: string) => screen.findByRole('heading', { name, level: 1 });
const logged = (...line: unknown[]) => expect(console.log).toHaveBeenCalledWith(...line);
const countOf = (cmd: string) => bridge.commands().filter((c) => c === cmd).length;

describe('listener set', () => {
  it('registers the twelve events in order in one call and removes them all at unmount', async () => {
    const view = await ready();
    expect(bridge.calls.filter((c) => c.cmd === 'plugin:event|listen').map((c) => c.args.event)).toEqual([
      [...MENU_EVENTS, 'window:close_requested'],
    ]);
    logged('[App] Setting up menu event listeners...');
    for (const e of ['open_documentation', 'toggle_theme', 'new_database', 'open_database', 'check_updates']) {
      logged(`[App] Registered menu:${e} listener`);
    }
    expect(console.log).not.toHaveBeenCalledWith('[App] Registered menu:navigate listener');
    logged('[App] All menu event listeners registered');

    view.unmount();
    logged('[App] Cleaning up menu event listeners');
    await waitFor(() => expect(bridge.listening()).toEqual([]));
  });

  it('an unmount during registration still ends every listener', async () => {
    bridge = installFakeBridge(READY);
    const view = render(<App screens={screens} />);
    await waitFor(() => expect(bridge.listening().length).toBeGreaterThan(0));
    view.unmount();
    await waitFor(() => expect(bridge.listening()).toEqual([]));
    // No registration was left to come in after the unmount.
    await new Promise((r) => setTimeout(r, 20));
    expect(bridge.listening()).toEqual([]);
  });
});

describe('pages and editors', () => {
  it('navigates to the page in the payload, behind an open editor too', async () => {
    await ready();
    await emit('menu:navigate', 'invoices');
    await heading('Facturen');
    logged('[App] Received menu:navigate event:', 'invoices');
    await emit('menu:navigate', '');
    await emit('menu:navigate', 42);
    expect(screen.getByRole('heading', { name: 'Facturen' })).toBeTruthy();

    await emit('menu:new_invoice');
    await heading('Nieuwe Factuur');
    await emit('menu:navigate', 'dashboard');
    // The editor stays in front; closing it shows the page that was chosen.
    expect(screen.getByRole('heading', { name: 'Nieuwe Factuur' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
    await heading('Dashboard');
  });

  it.each([
    ['menu:new_invoice', 'Nieuwe Factuur', 'Dashboard'],
    ['menu:new_offerte', 'Nieuwe offerte', 'Offertes'],
    ['menu:new_expense', 'Nieuwe Uitgave', 'Dashboard'],
    ['menu:new_business', 'Nieuwe Relatie Toevoegen', 'Dashboard'],
  ])('%s opens %s; closing it shows %s', async (event, editor, after) => {
    await ready();
    await emit(event);
    await heading(editor);
    logged(`[App] Received ${event} event`);
    fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
    await heading(after);
  });

  it('refresh mounts the current list page afresh and leaves other pages alone', async () => {
    await ready();
    await emit('menu:refresh');
    await emit('menu:navigate', 'invoices');
    await heading('Facturen');
    expect(mounts.invoices).toBe(1);
    await emit('menu:refresh');
    await waitFor(() => expect(mounts.invoices).toBe(2));
    await emit('menu:navigate', 'offertes');
    await heading('Offertes');
    await emit('menu:refresh');
    await waitFor(() => expect(mounts.offertes).toBe(2));
    expect(mounts.invoices).toBe(2);
  });

  it('focus_search focuses and selects the search field, and does nothing without one', async () => {
    await ready();
    await emit('menu:focus_search');
    await act(() => new Promise((r) => setTimeout(r, 5)));
    expect(document.activeElement).toBe(document.body);

    await emit('menu:navigate', 'invoices');
    await heading('Facturen');
    await emit('menu:focus_search');
    const field = screen.getByLabelText('zoek facturen') as HTMLInputElement;
    await waitFor(() => expect(document.activeElement).toBe(field));
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 'F-2025'.length]);
  });

  it('while the wizard is shown, the page and editor events show nothing else', async () => {
    await ready({ check_onboarding: () => null }, 'Welkom bij Brevaan');
    for (const event of ['menu:new_invoice', 'menu:new_offerte', 'menu:refresh', 'menu:focus_search']) {
      await emit(event);
    }
    await emit('menu:navigate', 'invoices');
    await act(() => new Promise((r) => setTimeout(r, 5)));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Welkom bij Brevaan');
  });
});

describe('an editor with unsaved work', () => {
  const UNSAVED = 'Je hebt niet-opgeslagen wijzigingen. Weet je zeker dat je wilt sluiten zonder op te slaan?';
  const answer = { unsaved: false };
  const asked = () => bridge.calls.filter((c) => c.cmd === 'plugin:dialog|ask').map((c) => c.args.message);
  const unsavedAsked = () => asked().filter((m) => m === UNSAVED).length;
  const settle = () => act(() => new Promise((r) => setTimeout(r, 5)));

  /** App with a new invoice open, its notes typed when `dirty`. The database questions are answered yes. */
  async function invoiceOpen(dirty: boolean) {
    await ready({
      'plugin:dialog|ask': (args) => (args.message === UNSAVED ? answer.unsaved : true),
      'plugin:dialog|open': () => '/data/nieuw',
      use_existing_database: () => null,
    });
    await emit('menu:new_invoice');
    await heading('Nieuwe Factuur');
    if (dirty) fireEvent.change(await screen.findByLabelText('Notities'), { target: { value: 'Nog te bespreken' } });
  }

  const stillOnTheInvoice = async () => {
    await settle();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Nieuwe Factuur');
    expect((screen.getByLabelText('Notities') as HTMLTextAreaElement).value).toBe('Nog te bespreken');
  };

  // The menu events that take the invoice editor away, and what shows once it is gone.
  const WAYS_OUT: [string, () => Promise<unknown>][] = [
    ['menu:new_offerte', () => heading('Nieuwe offerte')],
    ['menu:new_database', () => heading('Bedrijfsgegevens')],
    ['menu:open_database', () => waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1), { timeout: 5_000 })],
  ];

  it.each(WAYS_OUT)('%s asks first; "no" keeps the editor and its work, "yes" goes', async (event, gone) => {
    await invoiceOpen(true);
    answer.unsaved = false;
    await emit(event);
    await waitFor(() => expect(unsavedAsked()).toBe(1));
    await stillOnTheInvoice();
    expect(countOf('use_existing_database')).toBe(0);

    answer.unsaved = true;
    await emit(event);
    await gone();
    expect(unsavedAsked()).toBe(2);
  });

  it.each(WAYS_OUT)('%s on an untouched editor goes without asking', async (event, gone) => {
    await invoiceOpen(false);
    await emit(event);
    await gone();
    expect(unsavedAsked()).toBe(0);
  });

  it('events that leave the editor in front ask nothing and keep its work', async () => {
    await invoiceOpen(true);
    // The page changes behind the editor; a new invoice is what is open; a new expense lies behind it.
    await emit('menu:navigate', 'reports');
    await emit('menu:new_invoice');
    await emit('menu:new_expense');
    await stillOnTheInvoice();
    expect(asked()).toEqual([]);

    answer.unsaved = true;
    fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
    await heading('Nieuwe Uitgave');
    expect(unsavedAsked()).toBe(1);
  });
});

describe('theme from the menu', () => {
  const isDark = () => document.documentElement.classList.contains('dark');

  it('switches once for two events within 100 ms, and back for a third after that', async () => {
    await ready();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    expect(isDark()).toBe(false);
    await emit('menu:toggle_theme');
    await emit('menu:toggle_theme');
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(isDark()).toBe(true);
    logged('[MenuThemeBridge] Toggle already in progress, ignoring event');
    logged('[App] Dispatched toggle-theme-from-menu event');
    await act(() => vi.advanceTimersByTimeAsync(60));
    await emit('menu:toggle_theme');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(isDark()).toBe(false);
    expect(window.localStorage.getItem('theme')).toBe('light');
  });

  it('switches the wizard as well', async () => {
    await ready({ check_onboarding: () => null }, 'Welkom bij Brevaan');
    await emit('menu:toggle_theme');
    await waitFor(() => expect(isDark()).toBe(true));
  });
});

describe('documentation', () => {
  it('opens the page once for a quick repeat, and again 500 ms after the opening ended', async () => {
    await ready();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await emit('menu:open_documentation');
    await emit('menu:open_documentation');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(bridge.calls.filter((c) => c.cmd === 'plugin:opener|open_url').map((c) => c.args)).toEqual([
      { url: DOCUMENTATION_URL },
    ]);
    logged('[App] URL already being opened, ignoring duplicate event');
    logged('[App] Successfully opened documentation URL');
    await act(() => vi.advanceTimersByTimeAsync(499));
    await emit('menu:open_documentation');
    expect(countOf('plugin:opener|open_url')).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    await emit('menu:open_documentation');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(countOf('plugin:opener|open_url')).toBe(2);
  });

  it('a failure to open it goes to the console only', async () => {
    await ready({
      'plugin:opener|open_url': () => {
        throw 'Not allowed to open url';
      },
    });
    await emit('menu:open_documentation');
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith('[App] Failed to open documentation:', 'Not allowed to open url'),
    );
    expect(alertSpy).not.toHaveBeenCalled();
  });
});

describe('new administration from the menu', () => {
  it('declined or cancelled changes nothing, and the next attempt opens the wizard on the chosen folder', async () => {
    const asks: boolean[] = [false, true, true];
    const folders: unknown[] = [null, '/data/nieuw'];
    await ready({
      'plugin:dialog|ask': () => asks.shift(),
      'plugin:dialog|open': () => folders.shift(),
    });
    await emit('menu:new_database');
    await waitFor(() => expect(countOf('plugin:dialog|ask')).toBe(1));
    expect(countOf('plugin:dialog|open')).toBe(0);
    await emit('menu:new_database');
    await waitFor(() => expect(countOf('plugin:dialog|open')).toBe(1));
    await act(() => new Promise((r) => setTimeout(r, 5)));
    expect(screen.getByRole('heading', { name: 'Dashboard' })).toBeTruthy();

    await emit('menu:new_database');
    await heading('Bedrijfsgegevens');
    expect(bridge.calls.find((c) => c.cmd === 'plugin:dialog|ask')?.args).toEqual({
      message: 'Weet je zeker dat je een nieuwe database wilt aanmaken? Dit zal de huidige database vervangen.',
      title: 'Nieuwe database',
      kind: 'warning',
      yesButtonLabel: 'Ja, nieuwe database',
      noButtonLabel: 'Annuleren',
    });
    expect(bridge.calls.find((c) => c.cmd === 'plugin:dialog|open')?.args).toEqual({
      options: { directory: true, multiple: false, title: 'Selecteer map voor nieuwe database' },
    });
    // The wizard completes into the chosen folder without asking for one.
    fireEvent.change(screen.getByLabelText('Bedrijfsnaam *'), { target: { value: 'Nieuw BV' } });
    bridge.handlers.initialize_onboarding = () => null;
    fireEvent.click(screen.getByRole('button', { name: 'Voltooien' }));
    await waitFor(() => expect(reloadPage).toHaveBeenCalled());
    expect(bridge.calls.find((c) => c.cmd === 'initialize_onboarding')?.args.dataPath).toBe('/data/nieuw');
    // The flow itself sent no setting-up command before the wizard did.
    expect(bridge.commands().indexOf('initialize_onboarding')).toBeGreaterThan(
      bridge.commands().lastIndexOf('plugin:dialog|open'),
    );
  });

  it.each([
    ['a failure text', 'dialog service failed', 'Fout bij selecteren van map: dialog service failed'],
    ['a cancellation', 'the user cancelled the dialog', null],
  ])('a failing question with %s clears the guard', async (_, text, shown) => {
    let fail = true;
    await ready({
      'plugin:dialog|ask': () => {
        if (fail) throw text;
        return false;
      },
    });
    await emit('menu:new_database');
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith('Failed to select folder for new database:', text),
    );
    if (shown) expect(alertSpy).toHaveBeenCalledWith(shown);
    else expect(alertSpy).not.toHaveBeenCalled();
    fail = false;
    await emit('menu:new_database');
    await waitFor(() => expect(countOf('plugin:dialog|ask')).toBe(2));
  });
});

describe('opening another administration from the menu', () => {
  it('a repeated database event while a flow is open is ignored', async () => {
    let answer: ((yes: boolean) => void) | null = null;
    await ready({ 'plugin:dialog|ask': () => new Promise((r) => (answer = r)) });
    await emit('menu:open_database');
    await emit('menu:new_database');
    await emit('menu:open_database');
    await waitFor(() => expect(countOf('plugin:dialog|ask')).toBe(1));
    logged('[App] Database operation already in progress, ignoring duplicate event');
    await waitFor(() => expect(answer).not.toBeNull());
    answer!(false);
    await act(() => new Promise((r) => setTimeout(r, 5)));
    await emit('menu:new_database');
    await waitFor(() => expect(countOf('plugin:dialog|ask')).toBe(2));
  });

  it('a refused folder is shown with the core text; nothing is reopened or reloaded', async () => {
    const asks = [true, false];
    await ready({
      'plugin:dialog|ask': () => asks.shift(),
      'plugin:dialog|open': () => '/data/leeg',
      use_existing_database: () => {
        throw 'Geen brevaan.db gevonden in deze map';
      },
    });
    const reinitBefore = countOf('reinitialize_database');
    await emit('menu:open_database');
    await waitFor(() =>
      expect(alertSpy).toHaveBeenCalledWith('Fout bij openen van database: Geen brevaan.db gevonden in deze map'),
    );
    expect(console.error).toHaveBeenCalledWith('Failed to open database:', 'Geen brevaan.db gevonden in deze map');
    expect(countOf('reinitialize_database')).toBe(reinitBefore);
    expect(reloadPage).not.toHaveBeenCalled();
    expect(bridge.calls.find((c) => c.cmd === 'plugin:dialog|open')?.args).toEqual({
      options: { directory: true, multiple: false, title: 'Selecteer map met bestaande database' },
    });
    // The guard was cleared: the next event asks again.
    await emit('menu:open_database');
    await waitFor(() => expect(countOf('plugin:dialog|ask')).toBe(2));
  });

  it('opens the chosen folder, reopens the database and reloads 200 ms later; the guard stays', async () => {
    await ready({
      'plugin:dialog|ask': () => true,
      'plugin:dialog|open': () => '/data/oud',
      use_existing_database: () => null,
    });
    const reinitBefore = countOf('reinitialize_database');
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await emit('menu:open_database');
    await act(() => vi.advanceTimersByTimeAsync(199));
    expect(bridge.calls.find((c) => c.cmd === 'use_existing_database')?.args).toEqual({ dataPath: '/data/oud' });
    expect(countOf('reinitialize_database')).toBe(reinitBefore + 1);
    expect(bridge.calls.find((c) => c.cmd === 'plugin:dialog|ask')?.args).toMatchObject({
      message: 'Weet je zeker dat je een andere database wilt openen? Dit zal de huidige database sluiten.',
      title: 'Database openen',
      yesButtonLabel: 'Ja, database openen',
    });
    expect(reloadPage).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(reloadPage).toHaveBeenCalledTimes(1);

    await emit('menu:new_database');
    logged('[App] Database operation already in progress, ignoring duplicate event');
    expect(countOf('plugin:dialog|ask')).toBe(1);
  });
});

describe('update check from the menu', () => {
  it.each([
    [
      { status: 'available', latestVersion: '0.6.0' },
      {
        message: 'Versie 0.6.0 is beschikbaar. Download deze via de melding onderaan het scherm.',
        title: 'Update beschikbaar',
        kind: 'info',
      },
    ],
    [
      { status: 'up-to-date', currentVersion: '0.5.0' },
      { message: 'Je gebruikt de nieuwste versie (0.5.0).', title: 'Geen updates', kind: 'info' },
    ],
    [
      { status: 'error' },
      {
        message: 'Kon niet controleren op updates. Controleer je internetverbinding en probeer het opnieuw.',
        title: 'Controle mislukt',
        kind: 'warning',
      },
    ],
    [
      { status: 'error', untrusted: true },
      {
        message: 'De update kon niet worden vertrouwd: het downloadadres hoort niet bij de uitgever. Er is niets gedownload.',
        title: 'Controle mislukt',
        kind: 'warning',
      },
    ],
  ] as [UpdateCheckResult, object][])('%o shows its message box', async (result, box) => {
    update.result = result;
    await ready();
    await emit('menu:check_updates');
    await waitFor(() => expect(countOf('plugin:dialog|message')).toBe(1));
    expect(bridge.calls.find((c) => c.cmd === 'plugin:dialog|message')?.args).toEqual(box);
  });
});
