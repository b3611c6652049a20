import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Company } from '../api/company';
import { COMPANY as STORED_COMPANY } from '../api/testing/records';
import { formatMoney, getFormattingSettings, setFormattingSettings } from '../domain/format';
import { BUILTIN_OFFERTE_INTRO, BUILTIN_OFFERTE_OUTRO } from '../kit/constants';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { EQUAL_SEPARATORS, MISSING_NAME_OR_ADDRESS, SettingsPage } from './SettingsPage';

// The stored company the page opens on.
const COMPANY: Company = {
  ...STORED_COMPANY,
  id: '00000000-0000-0000-0000-000000000001',
  kvk_number: '12345678',
  iban: 'NL91ABNA0417164300',
  default_payment_term: 14,
  logo_path: 'attachments/logo.png',
  primary_color: '#112233',
  secondary_color: '#445566',
  accent_color: '#778899',
  invoice_template: 'modern',
  hide_company_name_in_invoice: true,
  invoice_font: 'Inter',
  logo_size: 48,
  logo_alignment: 'right',
  created_at: '2026-01-02 03:04:05',
};

let bridge: FakeBridge;
let alertSpy: ReturnType<typeof vi.fn<(message?: unknown) => void>>;
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  setFormattingSettings(null);
  alertSpy = vi.fn<(message?: unknown) => void>();
  vi.spyOn(window, 'alert').mockImplementation(alertSpy);
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
  setFormattingSettings(null);
});

function setup(handlers: Record<string, FakeHandler> = {}, company: Partial<Company> = {}) {
  bridge = installFakeBridge({
    get_company: () => ({ ...COMPANY, ...company }),
    get_offerte_defaults: () => ({ intro_text: 'Eigen inleiding', outro_text: null }),
    update_company: () => null,
    update_offerte_defaults: () => null,
    telemetry_get_opt_out: () => false,
    telemetry_set_opt_out: () => null,
    ...handlers,
  });
  render(<SettingsPage />);
}

// The form is in once its save button stands beside the heading.
const loaded = () => screen.findByRole('button', { name: /Opslaan/ });
const tab = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const change = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const saveButton = () => screen.getByRole('button', { name: /Opslaan/ }) as HTMLButtonElement;
const activeTab = () => screen.getByRole('tab', { selected: true }).textContent;

function sent(cmd: string): Record<string, unknown>[] {
  return bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
}

async function saveAndWait(shown: 'Opgeslagen' | 'Fout bij opslaan') {
  fireEvent.click(saveButton());
  await screen.findByText(shown);
}

describe('loading', () => {
  it('asks for the company and the quote texts together and shows the company tab', async () => {
    setup();
    // The heading at once; the form and its save button once both are in.
    expect(screen.getByRole('heading', { name: 'Instellingen' })).toBeTruthy();
    expect(screen.getByText('Laden...')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Opslaan/ })).toBeNull();
    await loaded();
    expect(bridge.commands().slice(0, 2).sort()).toEqual(['get_company', 'get_offerte_defaults']);
    expect(activeTab()).toBe('Bedrijf');
    expect(field('Bedrijfsnaam *').value).toBe('Studio Vos');
    expect(field('Handelsnaam').value).toBe('');
    expect((screen.getByLabelText('Rechtsvorm *') as HTMLSelectElement).value).toBe('sole_proprietor');
    expect(field('IBAN').className).toContain('font-mono');
  });

  it('offers the stored quote texts, and the built-in ones where none is stored', async () => {
    setup();
    await loaded();
    tab('Facturatie');
    expect(field('Inleiding').value).toBe('Eigen inleiding');
    expect(field('Afsluiting').value).toBe(BUILTIN_OFFERTE_OUTRO);
  });

  it.each([
    ['the company', { get_company: () => { throw 'Query returned no rows'; } }],
    ['the quote texts', { get_offerte_defaults: () => { throw 'Database niet beschikbaar. Herstart de app.'; } }],
  ])('shows only "Geen bedrijf gevonden" when %s cannot be read', async (_what, handlers) => {
    setup(handlers);
    await screen.findByText('Geen bedrijf gevonden');
    expect(screen.queryByRole('button', { name: /Opslaan/ })).toBeNull();
    expect(consoleError).toHaveBeenCalledWith('Failed to load settings:', expect.any(String));
  });
});

describe('saving', () => {
  it('sends the whole record with the edits, the quote texts as they stand, and updates the formatting', async () => {
    setup();
    await loaded();
    change('Handelsnaam', 'Vos Ontwerp');
    change('KvK-nummer', '');
    // Pasted with its line break, the address keeps its two lines.
    change('Adres *', 'Keizersgracht 112\n1015 CX Amsterdam');
    tab('Facturatie');
    change('Inleiding', '');
    fireEvent.click(screen.getByLabelText(/KOR-regeling/));
    tab('Opmaak');
    change('Valuta', 'USD');
    change('Decimaalscheidingsteken', '.');
    change('Duizendtalscheidingsteken', ',');
    expect(formatMoney(123456)).toBe('€ 1.234,56');

    await saveAndWait('Opgeslagen');

    const expected: Company = {
      ...COMPANY,
      trade_name: 'Vos Ontwerp',
      kvk_number: '',
      address: 'Keizersgracht 112\n1015 CX Amsterdam',
      is_kor: true,
      currency: 'USD',
      currency_symbol: '$',
      decimal_separator: '.',
      thousands_separator: ',',
    };
    expect(sent('update_company')).toEqual([{ company: expected }]);
    expect(sent('update_offerte_defaults')).toEqual([{ introText: '', outroText: BUILTIN_OFFERTE_OUTRO }]);
    expect(bridge.commands().indexOf('update_company')).toBeLessThan(
      bridge.commands().indexOf('update_offerte_defaults'),
    );
    // The rest of the application formats with the saved settings from now on.
    expect(getFormattingSettings()).toEqual(expected);
    expect(formatMoney(123456)).toBe('$ 1,234.56');
    // Tab changes kept every edit.
    expect(field('Valutateken').value).toBe('$');
  });

  it.each([
    ['a name of blanks', { name: '   ' }, MISSING_NAME_OR_ADDRESS, 'Bedrijf'],
    ['an empty address', { address: '' }, MISSING_NAME_OR_ADDRESS, 'Bedrijf'],
    ['equal separators', { thousands_separator: ',' }, EQUAL_SEPARATORS, 'Opmaak'],
  ])('refuses %s with a message and its tab, sending nothing', async (_what, company, message, tabName) => {
    setup({}, company);
    await loaded();
    tab('Facturatie');
    fireEvent.click(saveButton());
    expect(alertSpy).toHaveBeenCalledWith(message);
    expect(activeTab()).toBe(tabName);
    await act(async () => {});
    expect(sent('update_company')).toEqual([]);
    expect(sent('update_offerte_defaults')).toEqual([]);
    expect(getFormattingSettings()).toBeNull();
  });

  it.each([
    ['a company with only its name', { address: '' }, 'het veld „Adres”', 'settings-address'],
    ['no name and no address', { name: ' ', address: '' }, 'de velden „Bedrijfsnaam” en „Adres”', 'settings-name'],
  ])('says on the page which field on which tab holds the save back: %s', async (_what, company, fields, focused) => {
    setup({}, company);
    await loaded();
    // The KOR switch on Facturatie, saved from there.
    tab('Facturatie');
    fireEvent.click(saveButton());
    const said = await screen.findByText(`Opslaan kan nog niet: vul op het tabblad Bedrijf ${fields} in. Ze staan op elke factuur en offerte.`);
    expect(said.closest('[data-save-blocked]')).toBeTruthy();
    expect(activeTab()).toBe('Bedrijf');
    await waitFor(() => expect(document.activeElement?.id).toBe(focused));
    // Filled in, the page says nothing more and the save goes through.
    fireEvent.change(document.getElementById('settings-name')!, { target: { value: 'Jansen Advies' } });
    fireEvent.change(document.getElementById('settings-address')!, { target: { value: 'Damrak 1, 1012 LG Amsterdam' } });
    expect(document.querySelector('[data-save-blocked]')).toBeNull();
    await saveAndWait('Opgeslagen');
    expect(sent('update_company')).toHaveLength(1);
  });

  it('refuses separators made equal on the formatting tab, and saves once they differ', async () => {
    setup();
    await loaded();
    tab('Opmaak');
    change('Duizendtalscheidingsteken', ',');
    fireEvent.click(saveButton());
    expect(alertSpy).toHaveBeenCalledWith(EQUAL_SEPARATORS);
    change('Duizendtalscheidingsteken', ' ');
    await saveAndWait('Opgeslagen');
    expect(sent('update_company')[0]!.company).toMatchObject({
      decimal_separator: ',',
      thousands_separator: ' ',
    });
  });

  it.each([
    ['the company', 'update_company', 0],
    ['the quote texts', 'update_offerte_defaults', 1],
  ])('shows "Fout bij opslaan" when %s cannot be saved and keeps the edits', async (_what, failing, companyCalls) => {
    setup({
      [failing]: () => {
        throw 'database is locked';
      },
    });
    await loaded();
    change('Bedrijfsnaam *', 'Studio Vos B.V.');
    await saveAndWait('Fout bij opslaan');
    expect(consoleError).toHaveBeenCalledWith('Failed to save:', 'database is locked');
    expect(sent('update_company')).toHaveLength(1);
    expect(sent('update_offerte_defaults')).toHaveLength(companyCalls);
    expect(getFormattingSettings()).toBeNull();
    expect(field('Bedrijfsnaam *').value).toBe('Studio Vos B.V.');
    expect(saveButton().disabled).toBe(false);
  });

  it('shows "Opslaan..." on a disabled button while saving, and clears the status after 3 seconds', async () => {
    let finish: (value: null) => void = () => {};
    setup({ update_company: () => new Promise((resolve) => (finish = resolve)) });
    await loaded();
    vi.useFakeTimers();
    fireEvent.click(saveButton());
    await act(async () => {});
    expect(saveButton().textContent).toBe('Opslaan...');
    expect(saveButton().disabled).toBe(true);
    await act(async () => {
      finish(null);
    });
    await act(async () => {});
    expect(screen.getByText('Opgeslagen')).toBeTruthy();
    expect(saveButton().textContent).toBe('Opslaan');
    act(() => vi.advanceTimersByTime(2999));
    expect(screen.queryByText('Opgeslagen')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('Opgeslagen')).toBeNull();
  });
});

describe('field edits', () => {
  it.each([
    ['', 0],
    ['30', 30],
  ])('stores the payment term typed as "%s" as %d', async (typed, stored) => {
    setup();
    await loaded();
    tab('Facturatie');
    change('Standaard betaaltermijn (dagen)', typed);
    await saveAndWait('Opgeslagen');
    expect(sent('update_company')[0]!.company).toMatchObject({ default_payment_term: stored });
  });

  it('sets the symbol with the currency, and a later symbol edit keeps the currency', async () => {
    setup();
    await loaded();
    tab('Opmaak');
    change('Valuta', 'GBP');
    expect(field('Valutateken').value).toBe('£');
    change('Valutateken', 'GB£');
    expect((screen.getByLabelText('Valuta') as HTMLSelectElement).value).toBe('GBP');
    expect(field('Valutateken').maxLength).toBe(3);
    await saveAndWait('Opgeslagen');
    expect(sent('update_company')[0]!.company).toMatchObject({ currency: 'GBP', currency_symbol: 'GB£' });
  });

  it('previews every edit at once, without saving', async () => {
    setup();
    await loaded();
    tab('Opmaak');
    const amount = () => document.querySelector('[data-preview-amount]')!.textContent;
    const date = () => document.querySelector('[data-preview-date]')!.textContent;
    expect([amount(), date()]).toEqual(['€ 1.234,56', 'Datum: 31-12-2024']);
    change('Duizendtalscheidingsteken', '');
    change('Datumformaat', 'YYYY-MM-DD');
    change('Valutateken', 'EUR');
    expect([amount(), date()]).toEqual(['EUR 1234,56', 'Datum: 2024-12-31']);
    expect(getFormattingSettings()).toBeNull();
    await saveAndWait('Opgeslagen');
    expect(sent('update_company')[0]!.company).toMatchObject({ thousands_separator: '' });
  });

  it('keeps a stored choice that is not in the list instead of showing another one', async () => {
    setup({}, { date_format: 'DD.MM.YYYY', legal_form: 'cooperatie' });
    await loaded();
    expect((screen.getByLabelText('Rechtsvorm *') as HTMLSelectElement).value).toBe('cooperatie');
    tab('Opmaak');
    expect((screen.getByLabelText('Datumformaat') as HTMLSelectElement).value).toBe('DD.MM.YYYY');
    await saveAndWait('Opgeslagen');
    expect(sent('update_company')[0]!.company).toMatchObject({
      date_format: 'DD.MM.YYYY',
      legal_form: 'cooperatie',
    });
  });

  it('puts a quote text back to its built-in text; the button is off while it already is', async () => {
    setup();
    await loaded();
    tab('Facturatie');
    const [introReset, outroReset] = screen.getAllByRole('button', { name: 'Herstel standaardtekst' }) as [
      HTMLButtonElement,
      HTMLButtonElement,
    ];
    expect(introReset.title).toBe('Herstel de standaardtekst');
    expect([introReset.disabled, outroReset.disabled]).toEqual([false, true]);
    fireEvent.click(introReset);
    expect(field('Inleiding').value).toBe(BUILTIN_OFFERTE_INTRO);
    expect(introReset.disabled).toBe(true);
    change('Afsluiting', 'Tot ziens.');
    expect(outroReset.disabled).toBe(false);
    await saveAndWait('Opgeslagen');
    expect(sent('update_offerte_defaults')).toEqual([
      { introText: BUILTIN_OFFERTE_INTRO, outroText: 'Tot ziens.' },
    ]);
  });
});

describe('privacy tab', () => {
  it('shows the privacy card, which the save button leaves alone', async () => {
    setup({ telemetry_get_opt_out: () => true });
    await loaded();
    tab('Privacy');
    const toggle = await screen.findByRole('switch');
    await waitFor(() => expect(toggle.getAttribute('aria-checked')).toBe('false'));
    await saveAndWait('Opgeslagen');
    expect(bridge.commands()).not.toContain('telemetry_set_opt_out');
  });
});
