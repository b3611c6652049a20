import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reloadPage } from '../shell/reload';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { OnboardingWizard } from './OnboardingWizard';

vi.mock('../shell/reload', async (original) => ({
  ...(await original<typeof import('../shell/reload')>()),
  reloadPage: vi.fn(),
}));

const EMPTY = { name: '', kvk_number: '', vat_number: '', iban: '', address: '', email: '', phone: '' };

let bridge: FakeBridge;
let alertSpy: ReturnType<typeof vi.fn<(message?: unknown) => void>>;

beforeEach(() => {
  vi.mocked(reloadPage).mockClear();
  alertSpy = vi.fn<(message?: unknown) => void>();
  vi.spyOn(window, 'alert').mockImplementation(alertSpy);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.useRealTimers();
});

function setup(handlers: Record<string, FakeHandler> = {}, initialDataPath?: string) {
  bridge = installFakeBridge({
    'plugin:dialog|open': () => '/home/jan/Administratie',
    initialize_onboarding: () => null,
    use_existing_database: () => null,
    reinitialize_database: () => null,
    ...handlers,
  });
  render(
    <OnboardingWizard onComplete={() => {}} {...(initialDataPath !== undefined ? { initialDataPath } : {})} />,
  );
}

/** Each badge's number and whether it is filled, and each bar's state. */
function indicator() {
  const badges = [...document.querySelectorAll('[data-step-badge]')].map(
    (b) => `${b.textContent}${b.className.includes('bg-accent-primary text-on-accent') ? '*' : ''}`,
  );
  const bars = [...document.querySelectorAll('[data-step-bar]')].map((b) =>
    b.className.includes('bg-accent-primary') ? 'filled' : 'empty',
  );
  return { badges, bars };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const heading = (name: string) => screen.findByRole('heading', { name, level: 1 });
const typeName = (value: string) => fireEvent.change(screen.getByLabelText('Bedrijfsnaam *'), { target: { value } });

describe('steps and badges', () => {
  it('shows three steps for a new administration and two for an existing one', async () => {
    setup();
    await heading('Welkom bij Brevaan');
    expect(indicator()).toEqual({ badges: ['1*', '2', '3'], bars: ['empty', 'empty'] });
    expect(button(/Nieuwe administratie/).getAttribute('aria-pressed')).toBe('true');

    fireEvent.click(button(/Bestaande database openen/));
    expect(indicator()).toEqual({ badges: ['1*', '2'], bars: ['empty'] });
    expect(button(/Bestaande database openen/).className).toContain('border-accent-primary bg-accent-primary/10');
    expect(button(/Nieuwe administratie/).className).toContain('border-border bg-bg hover:bg-surface');

    fireEvent.click(button('Doorgaan'));
    await heading('Bestaande database openen');
    expect(indicator()).toEqual({ badges: ['1*', '2*'], bars: ['filled'] });
  });

  it('walks the new administration through company details and data folder', async () => {
    setup();
    fireEvent.click(button('Doorgaan'));
    await heading('Bedrijfsgegevens');
    expect(indicator()).toEqual({ badges: ['1*', '2*', '3'], bars: ['filled', 'empty'] });
    expect(button('Volgende').disabled).toBe(true);
    typeName('  ');
    // A name of blanks is accepted as typed.
    expect(button('Volgende').disabled).toBe(false);
    fireEvent.change(screen.getByLabelText('KvK-nummer'), { target: { value: '87654321' } });
    // An address pasted with its line break keeps its two lines.
    fireEvent.change(screen.getByLabelText('Adres'), { target: { value: 'Keizersgracht 112\n1015 CX Amsterdam' } });
    fireEvent.click(button('Volgende'));

    await heading('Gegevenslocatie');
    expect(indicator()).toEqual({ badges: ['1*', '2*', '3*'], bars: ['filled', 'filled'] });
    expect(
      screen.getByText('Selecteer een map waar je voldoende ruimte hebt (aanbevolen: ~/Documents/Brevaan)'),
    ).toBeTruthy();
    expect(button('Voltooien').disabled).toBe(true);

    // Back keeps what was typed.
    fireEvent.click(button('Terug'));
    expect((screen.getByLabelText('KvK-nummer') as HTMLInputElement).value).toBe('87654321');
    fireEvent.click(button('Volgende'));

    fireEvent.click(button('Map selecteren'));
    await screen.findByText('/home/jan/Administratie');
    expect(bridge.calls.find((c) => c.cmd === 'plugin:dialog|open')?.args).toEqual({
      options: { directory: true, multiple: false },
    });
    expect(screen.getByText('Geselecteerde locatie:')).toBeTruthy();
    expect(button('Andere map kiezen')).toBeTruthy();

    fireEvent.click(button('Voltooien'));
    await waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1));
    expect(bridge.calls.filter((c) => !c.cmd.startsWith('plugin:'))).toEqual([
      {
        cmd: 'initialize_onboarding',
        args: {
          dataPath: '/home/jan/Administratie',
          company: { ...EMPTY, name: '  ', kvk_number: '87654321', address: 'Keizersgracht 112\n1015 CX Amsterdam' },
        },
      },
      { cmd: 'reinitialize_database', args: {} },
    ]);
  });

  it('"Doorgaan" forgets a folder chosen in the other mode', async () => {
    setup();
    fireEvent.click(button(/Bestaande database openen/));
    fireEvent.click(button('Doorgaan'));
    fireEvent.click(button('Map selecteren'));
    await screen.findByText('/home/jan/Administratie');
    fireEvent.click(button('Terug'));
    fireEvent.click(button(/Nieuwe administratie/));
    fireEvent.click(button('Doorgaan'));
    typeName('Jansen');
    fireEvent.click(button('Volgende'));
    await heading('Gegevenslocatie');
    expect(screen.queryByText('/home/jan/Administratie')).toBeNull();
    expect(button('Voltooien').disabled).toBe(true);
  });

  it('a cancelled or failing folder dialog changes nothing', async () => {
    let answer: () => unknown = () => null;
    setup({ 'plugin:dialog|open': () => answer() });
    fireEvent.click(button(/Bestaande database openen/));
    fireEvent.click(button('Doorgaan'));
    fireEvent.click(button('Map selecteren'));
    await waitFor(() => expect(bridge.commands()).toContain('plugin:dialog|open'));
    answer = () => {
      throw 'dialog broke';
    };
    fireEvent.click(button('Map selecteren'));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Failed to select folder:', 'dialog broke'));
    expect(screen.getByRole('note').textContent).toBe('Selecteer de map waar je brevaan.db staat.');
    expect(button('Openen').disabled).toBe(true);
    expect(alertSpy).not.toHaveBeenCalled();
  });
});

describe('with a folder chosen beforehand', () => {
  it('opens on the company step, without "Terug", and completes with that folder', async () => {
    setup({}, '/data/nieuw');
    await heading('Bedrijfsgegevens');
    expect(indicator()).toEqual({ badges: ['1*', '2*', '3'], bars: ['filled', 'empty'] });
    expect(screen.queryByRole('button', { name: 'Terug' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Volgende' })).toBeNull();
    expect(button('Voltooien').disabled).toBe(true);
    typeName('De Vries Advies');
    fireEvent.click(button('Voltooien'));
    await waitFor(() => expect(reloadPage).toHaveBeenCalled());
    expect(bridge.calls.find((c) => c.cmd === 'initialize_onboarding')?.args).toEqual({
      dataPath: '/data/nieuw',
      company: { ...EMPTY, name: 'De Vries Advies' },
    });
    expect(screen.queryByRole('heading', { name: 'Gegevenslocatie' })).toBeNull();
  });

  it('a second click while setting up starts no second set-up', async () => {
    let finish: () => void = () => {};
    setup({ initialize_onboarding: () => new Promise<void>((r) => (finish = r)) }, '/data/nieuw');
    typeName('De Vries Advies');
    fireEvent.click(button('Voltooien'));
    fireEvent.click(button('Voltooien'));
    await waitFor(() => expect(bridge.commands()).toContain('initialize_onboarding'));
    finish();
    await waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1));
    expect(bridge.commands().filter((c) => c === 'initialize_onboarding')).toHaveLength(1);
  });
});

describe('messages and reloads', () => {
  async function toDataFolderStep() {
    fireEvent.click(button('Doorgaan'));
    typeName('Jansen');
    fireEvent.click(button('Volgende'));
    fireEvent.click(button('Map selecteren'));
    await screen.findByText('/home/jan/Administratie');
  }

  async function toExistingFolder() {
    fireEvent.click(button(/Bestaande database openen/));
    fireEvent.click(button('Doorgaan'));
    fireEvent.click(button('Map selecteren'));
    await screen.findByText('/home/jan/Administratie');
  }

  it.each([
    ['initialize_onboarding', 'Failed to execute schema: disk I/O error'],
    ['reinitialize_database', 'unable to open database file'],
  ])('a failing %s is shown, and the step can be run again', async (failing, text) => {
    let fail = true;
    setup({
      [failing]: () => {
        if (fail) throw text;
        return null;
      },
    });
    await toDataFolderStep();
    fireEvent.click(button('Voltooien'));
    await waitFor(() => expect(alertSpy).toHaveBeenCalledWith('Fout bij initialisatie: ' + text));
    expect(console.error).toHaveBeenCalledWith('Failed to initialize:', text);
    await waitFor(() => expect(button('Voltooien').disabled).toBe(false));
    expect(reloadPage).not.toHaveBeenCalled();

    fail = false;
    fireEvent.click(button('Voltooien'));
    await waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1));
    expect(bridge.commands().filter((c) => c === 'initialize_onboarding')).toHaveLength(2);
  });

  it('shows the core refusal of a folder without a database and stays on the step', async () => {
    setup({
      use_existing_database: () => {
        throw 'Geen brevaan.db gevonden in deze map';
      },
    });
    await toExistingFolder();
    fireEvent.click(button('Openen'));
    await waitFor(() =>
      expect(alertSpy).toHaveBeenCalledWith('Fout bij openen van database: Geen brevaan.db gevonden in deze map'),
    );
    expect(console.error).toHaveBeenCalledWith(
      'Failed to use existing database:',
      'Geen brevaan.db gevonden in deze map',
    );
    await waitFor(() => expect(button('Openen').disabled).toBe(false));
    expect(bridge.commands()).not.toContain('reinitialize_database');
    expect(reloadPage).not.toHaveBeenCalled();
  });

  it('shows the busy labels while the core works', async () => {
    let finish: (v: null) => void = () => {};
    setup({ use_existing_database: () => new Promise((r) => (finish = r)) });
    await toExistingFolder();
    fireEvent.click(button('Openen'));
    expect(button('Bezig...').disabled).toBe(true);
    await waitFor(() => expect(bridge.commands()).toContain('use_existing_database'));
    finish(null);
    await waitFor(() => expect(reloadPage).toHaveBeenCalled());

    cleanup();
    setup({ initialize_onboarding: () => new Promise(() => {}) });
    await toDataFolderStep();
    fireEvent.click(button('Voltooien'));
    expect(button('Bezig met instellen...').disabled).toBe(true);
  });

  it('reloads 200 ms after the new database was reopened', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    // The reopening itself takes a second.
    setup({ reinitialize_database: () => new Promise((r) => setTimeout(() => r(null), 1000)) });
    fireEvent.click(button('Doorgaan'));
    typeName('Jansen');
    fireEvent.click(button('Volgende'));
    fireEvent.click(button('Map selecteren'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    fireEvent.click(button('Voltooien'));
    await act(() => vi.advanceTimersByTimeAsync(1199));
    expect(reloadPage).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(reloadPage).toHaveBeenCalledTimes(1);
  });

  it('reloads at once after an existing database was opened', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    setup();
    fireEvent.click(button(/Bestaande database openen/));
    fireEvent.click(button('Doorgaan'));
    fireEvent.click(button('Map selecteren'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    fireEvent.click(button('Openen'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(bridge.commands().filter((c) => !c.startsWith('plugin:'))).toEqual([
      'use_existing_database',
      'reinitialize_database',
    ]);
    expect(bridge.calls.find((c) => c.cmd === 'use_existing_database')?.args).toEqual({
      dataPath: '/home/jan/Administratie',
    });
    expect(reloadPage).toHaveBeenCalledTimes(1);
  });
});
