import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatMoney, setFormattingSettings } from './domain/format';
import { App, FIRST_SCREEN_WAIT_MS } from './frame/App';
import { ErrorBoundary, installWindowErrorHooks } from './frame/ErrorBoundary';
import { screens } from './pages';
import { installFakeBridge } from './shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from './shell/testing/fakeBridge';
import { fakeClock, restoreClock } from './shell/testing/fakeClock';

const company = {
  id: 'c1',
  currency_symbol: '$',
  thousands_separator: ',',
  decimal_separator: '.',
  date_format: 'YYYY-MM-DD',
};

const READY: Record<string, FakeHandler> = {
  check_onboarding: () => ({ data_path: '/data/adm', initialized: true }),
  reinitialize_database: () => null,
  get_company: () => company,
  telemetry_record_screen_view: () => null,
  check_for_update: () => null,
  telemetry_record_update_check: () => null,
  get_invoice_notifications: () => [],
};

let bridge: FakeBridge;
beforeEach(() => {
  window.localStorage.clear();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  setFormattingSettings(null);
});

/** Commands the frame sent, without the telemetry reports. */
const coreCommands = () =>
  bridge.commands().filter((c) => !c.startsWith('telemetry_record_') && !c.startsWith('plugin:event|'));
const screensReported = () =>
  bridge.calls.filter((c) => c.cmd === 'telemetry_record_screen_view').map((c) => c.args.screen);

describe('start road', () => {
  it('first start without a data folder: loading, then the wizard, and nothing opened', async () => {
    let answer: ((v: unknown) => void) | undefined;
    bridge = installFakeBridge({
      ...READY,
      check_onboarding: () => new Promise((r) => (answer = r)),
      reinitialize_database: () => {
        throw 'Database not initialized. Please complete onboarding first.';
      },
    });
    render(<App screens={screens} />);
    expect(screen.getByText('Laden...')).toBeTruthy();
    await waitFor(() => expect(answer).toBeTypeOf('function'));
    expect(screen.getByText('Laden...')).toBeTruthy();
    expect(screensReported()).toEqual([]);
    await act(async () => answer!(null));

    await screen.findByText('Welkom bij Brevaan');
    // Nothing leaves the machine before the first administration: the update
    // check and the reminders wait for a data folder. The open only asks
    // whether a folder is recorded at all (there is none: the wizard).
    expect(coreCommands()).toEqual(['check_onboarding', 'reinitialize_database']);
    expect(screensReported()).toEqual(['onboarding']);
  });

  it('shows the wizard when the check answers null and the recorded folder opens (no company yet)', async () => {
    bridge = installFakeBridge({ ...READY, check_onboarding: () => null });
    render(<App screens={screens} />);
    await screen.findByText('Welkom bij Brevaan');
    expect(screen.queryByRole('heading', { name: 'De administratie kon niet worden geopend' })).toBeNull();
    expect(coreCommands()).toEqual(['check_onboarding', 'reinitialize_database']);
  });

  it.each([
    ['answers a configuration that is not initialized', { check_onboarding: () => ({ data_path: '', initialized: false }) }],
  ] as [string, Record<string, FakeHandler>][])('shows the wizard when the check %s', async (_, handlers) => {
    bridge = installFakeBridge({ ...READY, ...handlers });
    render(<App screens={screens} />);
    await screen.findByText('Welkom bij Brevaan');
    expect(coreCommands()).toEqual(['check_onboarding']);
  });

  // A settings file that cannot be read, or a database file that holds no
  // administration, is no first day: the window says what is wrong in Dutch
  // instead of offering to make a new administration, and leads to the
  // wizard only when asked.
  it.each([
    ['the check fails on the settings file', { check_onboarding: () => { throw 'it is not a regular file'; } }, 'config.json'],
    [
      'the check finds no administration in the file',
      { check_onboarding: () => { throw 'Het bestand brevaan.db in de map /a is leeg of geen administratie.'; } },
      'is leeg of geen administratie',
    ],
    [
      'the reopen finds no administration in the file',
      { reinitialize_database: () => { throw 'Het bestand brevaan.db in de map /a is leeg of geen administratie.'; } },
      'is leeg of geen administratie',
    ],
    [
      'the reopen finds no database in the folder',
      { reinitialize_database: () => { throw 'Database file does not exist. Please complete onboarding first.'; } },
      'staat geen brevaan.db',
    ],
    [
      'a folder the start reads from does not answer',
      {
        check_onboarding: () => {
          throw 'De map /mnt/netwerk/Administratie reageert niet. Staat de map op een netwerkschijf, controleer dan of die bereikbaar is.';
        },
      },
      'De map /mnt/netwerk/Administratie reageert niet',
    ],
    [
      'the core says a plain file stands where the recorded folder should be',
      {
        check_onboarding: () => null,
        reinitialize_database: () => { throw 'Database file does not exist. Please complete onboarding first.'; },
        check_data_folder: () => ({ folder: '/home/an/Administratie', kind: 'file' }),
      },
      'De map van uw administratie, /home/an/Administratie, is geen map maar een gewoon bestand',
    ],
    [
      'the check answers null for a recorded folder that is gone, a plain file or a pipe',
      {
        check_onboarding: () => null,
        reinitialize_database: () => { throw 'Database file does not exist. Please complete onboarding first.'; },
      },
      'is geen map',
    ],
  ] as [string, Record<string, FakeHandler>, string][])('says what is wrong when %s', async (_, handlers, said) => {
    bridge = installFakeBridge({ ...READY, ...handlers });
    render(<App screens={screens} />);
    await screen.findByRole('heading', { name: 'De administratie kon niet worden geopend' });
    const alert = screen.getByRole('alert').textContent ?? '';
    expect(alert).toContain(said);
    expect(alert).not.toMatch(/Failed|not a regular|does not exist/);
    expect(screen.queryByText('Welkom bij Brevaan')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Facturen' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Andere map kiezen' }));
    await screen.findByText('Welkom bij Brevaan');
  });

  it('normal start: reopens the database, loads the formatting settings and shows the dashboard', async () => {
    bridge = installFakeBridge(READY);
    render(<App screens={screens} />);
    await screen.findByRole('heading', { name: 'Dashboard' });
    // The start road's reads in their order; the dashboard and the bell read their own.
    const road = ['check_onboarding', 'reinitialize_database', 'get_company', 'check_for_update'];
    await waitFor(() => expect([...new Set(coreCommands().filter((c) => road.includes(c)))]).toEqual(road));
    await waitFor(() => expect(coreCommands()).toContain('get_invoice_notifications'));
    await waitFor(() => expect(screensReported()).toEqual(['dashboard']));
    await waitFor(() => expect(formatMoney(123456)).toBe('$ 1,234.56'));
  });

  it('asks the core each thing once up to the dashboard with its figures, bell and reminders', async () => {
    bridge = installFakeBridge({
      ...READY,
      get_invoices: ({ withBusinesses }) => (withBusinesses ? { invoices: [], businesses: [] } : []),
      get_monthly_revenue: () => [],
      get_monthly_expenses: () => [],
      get_dashboard_stats: () => ({
        outstanding_invoices: 0, revenue_this_month: 0, revenue_this_year: 0, expenses_this_month: 0, profit_this_month: 0,
      }),
      get_businesses: () => [],
      'plugin:notification|is_permission_granted': () => true,
    });
    render(<App screens={screens} />);
    await screen.findByText('Geen facturen gevonden');
    await waitFor(() => expect(bridge.commands().filter((c) => c === 'get_invoice_notifications').length).toBe(1));
    await waitFor(() => expect(bridge.commands()).toContain('plugin:notification|is_permission_granted'));
    await new Promise((r) => setTimeout(r, 50));
    const counts = new Map<string, number>();
    for (const c of bridge.commands()) counts.set(c, (counts.get(c) ?? 0) + 1);
    expect([...counts].filter(([, n]) => n > 1)).toEqual([]);
    expect(counts.get('plugin:event|listen')).toBe(1);
  });

  describe('what the first screen does not need waits until it is drawn', () => {
    const DASHBOARD: Record<string, FakeHandler> = {
      ...READY,
      get_invoices: () => ({ invoices: [], businesses: [] }),
      get_monthly_revenue: () => [],
      get_monthly_expenses: () => [],
      'plugin:notification|is_permission_granted': () => true,
    };
    const HELD = ['check_for_update', 'plugin:notification|is_permission_granted', 'telemetry_record_screen_view'];
    const figures = {
      outstanding_invoices: 0, revenue_this_month: 0, revenue_this_year: 0, expenses_this_month: 0, profit_this_month: 0,
    };

    it('the update check, the reminders and the screen report follow the dashboard\'s figures', async () => {
      let answer: ((v: unknown) => void) | undefined;
      bridge = installFakeBridge({ ...DASHBOARD, get_dashboard_stats: () => new Promise((r) => (answer = r)) });
      render(<App screens={screens} />);
      await waitFor(() => expect(answer).toBeTypeOf('function'));
      await new Promise((r) => setTimeout(r, 100));
      expect(bridge.commands().filter((c) => HELD.includes(c))).toEqual([]);
      await act(async () => answer!(figures));
      await screen.findByText('Geen facturen gevonden');
      await waitFor(() => expect(bridge.commands().filter((c) => HELD.includes(c)).sort()).toEqual([...HELD].sort()));
      const order = bridge.commands();
      for (const held of HELD) expect(order.indexOf(held)).toBeGreaterThan(order.indexOf('get_dashboard_stats'));
      expect(screensReported()).toEqual(['dashboard']);
    });

    it('and goes anyway when the first page never says it is drawn, the screens reported in their order', async () => {
      bridge = installFakeBridge({ ...DASHBOARD, get_dashboard_stats: () => new Promise(() => {}) });
      render(<App screens={screens} />);
      fireEvent.click(await screen.findByRole('button', { name: 'Facturen' }));
      await screen.findByRole('heading', { name: 'Facturen' });
      expect(bridge.commands().filter((c) => HELD.includes(c))).toEqual([]);
      await waitFor(() => expect([...new Set(bridge.commands().filter((c) => HELD.includes(c)))].sort()).toEqual([...HELD].sort()), {
        timeout: FIRST_SCREEN_WAIT_MS + 5_000,
      });
      expect(screensReported()).toEqual(['dashboard', 'invoices']);
    }, FIRST_SCREEN_WAIT_MS + 10_000);
  });

  it('goes on when reopening the database or loading the company fails', async () => {
    bridge = installFakeBridge({
      ...READY,
      reinitialize_database: () => {
        throw 'Database niet beschikbaar. Herstart de app.';
      },
      get_company: () => {
        throw 'Database niet beschikbaar. Herstart de app.';
      },
    });
    render(<App screens={screens} />);
    await screen.findByRole('heading', { name: 'Dashboard' });
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Failed to load formatting settings:', 'Database niet beschikbaar. Herstart de app.'));
    expect(console.warn).toHaveBeenCalledWith(
      '[App] Database reinitialization failed (might already be initialized):',
      'Database niet beschikbaar. Herstart de app.',
    );
    expect(formatMoney(123456)).toBe('€ 1.234,56');
  });

  it('while another program holds the administration: says so, and "Opnieuw proberen" opens it', async () => {
    const busy = 'De administratie is bezet; probeer het opnieuw.';
    let free = false;
    bridge = installFakeBridge({
      ...READY,
      reinitialize_database: () => {
        if (!free) throw busy;
        return null;
      },
    });
    render(<App screens={screens} />);
    await screen.findByRole('heading', { name: 'De administratie kon niet worden geopend' });
    expect(screen.getByRole('alert').textContent).toContain(busy);
    // No page, no sidebar and none of the reads an open administration starts.
    expect(screen.queryByRole('heading', { name: 'Dashboard' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Facturen' })).toBeNull();
    expect(coreCommands()).toEqual(['check_onboarding', 'reinitialize_database']);
    expect(screensReported()).toEqual([]);

    // Still held: the screen stays.
    fireEvent.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
    await waitFor(() => expect(coreCommands().filter((c) => c === 'reinitialize_database').length).toBe(2));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Opnieuw proberen' }).hasAttribute('disabled')).toBe(false));
    expect(screen.getByRole('heading', { name: 'De administratie kon niet worden geopend' })).toBeTruthy();

    // Free: the administration opens and the start goes on as usual.
    free = true;
    fireEvent.click(screen.getByRole('button', { name: 'Opnieuw proberen' }));
    await screen.findByRole('heading', { name: 'Dashboard' });
    expect(screen.queryByRole('heading', { name: 'De administratie kon niet worden geopend' })).toBeNull();
    await waitFor(() => expect(coreCommands()).toContain('get_company'));
    await waitFor(() => expect(screensReported()).toEqual(['dashboard']));
  });

  it('navigates with the sidebar and reports each page once', async () => {
    bridge = installFakeBridge(READY);
    render(<App screens={screens} />);
    await screen.findByRole('heading', { name: 'Dashboard' });
    fireEvent.click(screen.getByRole('button', { name: 'Facturen' }));
    await screen.findByRole('heading', { name: 'Facturen' });
    expect(screen.getByRole('button', { name: 'Facturen' }).getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByRole('button', { name: 'Facturen' }));
    fireEvent.click(screen.getByRole('button', { name: 'BTW' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'BTW' }).getAttribute('aria-current')).toBe('page'));
    await waitFor(() => expect(screensReported()).toEqual(['dashboard', 'invoices', 'vat']));
  });
});

describe('update banner', () => {
  // The banner follows the first screen's drawing and the update check's
  // answer; the frame's timers (the frame after drawing, the longest wait for
  // it) run on a fake clock that only waitFor moves, so no wait runs out while
  // a busy machine loads the other screens.
  beforeEach(() => fakeClock(['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame']));
  afterEach(restoreClock);
  const manifest = { version: '9.0.0', download_url: 'https://www.brevaan.nl/download/brevaan-9.0.0.exe', release_notes: null };

  it.each([
    ['on the pages, below the screen', READY, 'Dashboard'],
    ['not in the onboarding wizard', { ...READY, check_onboarding: () => null }, 'Welkom bij Brevaan'],
  ] as [string, Record<string, FakeHandler>, string][])('shows a newer version %s', async (_, handlers, heading) => {
    bridge = installFakeBridge({ ...handlers, check_for_update: () => manifest });
    render(<App screens={screens} />);
    await screen.findByRole('heading', { name: heading }, { timeout: 5000 });
    if (heading === 'Dashboard') {
      await waitFor(() => expect(bridge.commands()).toContain('telemetry_record_update_check'), { timeout: 5000 });
      await waitFor(() => expect(document.querySelector('[data-update-banner]')).not.toBeNull(), { timeout: 5000 });
    } else {
      // Before the first administration nothing is asked at all.
      expect(bridge.commands()).not.toContain('check_for_update');
    }
    const banner = document.querySelector('[data-update-banner]');
    if (heading === 'Dashboard') {
      expect(banner?.textContent).toContain('Update beschikbaar — v9.0.0');
      // Its own row in the window's column, after the screen: not laid over it.
      expect(banner?.parentElement?.firstElementChild?.contains(screen.getByRole('heading', { name: heading }))).toBe(true);
      expect(banner?.className).not.toMatch(/\b(fixed|absolute)\b/);
    } else {
      expect(banner).toBeNull();
    }
  });
});

describe('error handling', () => {
  function Broken(): never {
    throw new TypeError('x is undefined');
  }

  it('replaces the application by the error screen and reports the crash', async () => {
    bridge = installFakeBridge({ telemetry_record_crash: () => null });
    render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByText('Er is iets misgegaan')).toBeTruthy();
    expect(screen.getByText('Herstart de applicatie om verder te gaan.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Opnieuw laden' })).toBeTruthy();
    await waitFor(() =>
      expect(bridge.calls).toContainEqual({ cmd: 'telemetry_record_crash', args: { message: 'TypeError: x is undefined' } }),
    );
  });

  it.each([
    ['a script error', () => new ErrorEvent('error', { message: 'boom' }), 'window.onerror: boom'],
    ['a rejected Error', () => Object.assign(new Event('unhandledrejection'), { reason: new Error('weg') }), 'unhandledrejection: weg'],
    ['a rejected text', () => Object.assign(new Event('unhandledrejection'), { reason: 'Offerte niet gevonden.' }), 'unhandledrejection: Offerte niet gevonden.'],
  ])('reports %s from the window as a crash', async (_, event, message) => {
    bridge = installFakeBridge({ telemetry_record_crash: () => null });
    const remove = installWindowErrorHooks();
    try {
      window.dispatchEvent(event());
      await waitFor(() => expect(bridge.calls).toEqual([{ cmd: 'telemetry_record_crash', args: { message } }]));
    } finally {
      remove();
    }
  });

  it('only logs a crash report that fails', async () => {
    bridge = installFakeBridge();
    const remove = installWindowErrorHooks();
    try {
      window.dispatchEvent(new ErrorEvent('error', { message: 'boom' }));
      await waitFor(() =>
        expect(console.warn).toHaveBeenCalledWith('[Telemetry] recordCrash failed:', 'Command telemetry_record_crash not found'),
      );
    } finally {
      remove();
    }
  });
});
