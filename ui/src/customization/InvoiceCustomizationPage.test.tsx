import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Company } from '../api/company';
import { getFormattingSettings, setFormattingSettings } from '../domain/format';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { fontMissingText } from './appearance';
import { InvoiceCustomizationPage, LOGO_TOO_LARGE_TEXT, PREVIEW_FAILED_TEXT, UPLOAD_ERROR_TEXT } from './InvoiceCustomizationPage';

// A company as an older file may hold it: no colours, no font, no logo size
// or alignment, and a stored layout.
const COMPANY = {
  id: '00000000-0000-0000-0000-000000000001',
  name: 'Studio Vos',
  trade_name: null,
  legal_form: 'sole_proprietor',
  address: 'Kerkstraat 1, 1234 AB Utrecht',
  country: 'Nederland',
  kvk_number: '12345678',
  vat_number: 'NL001234567B01',
  iban: 'NL91ABNA0417164300',
  bic: null,
  default_payment_term: 21,
  is_kor: false,
  logo_path: null,
  email: 'info@studiovos.nl',
  phone: null,
  date_format: 'DD-MM-YYYY',
  currency: 'EUR',
  currency_symbol: '€',
  decimal_separator: ',',
  thousands_separator: '.',
  primary_color: null,
  secondary_color: null,
  accent_color: null,
  invoice_template: 'bold',
  hide_company_name_in_invoice: false,
  invoice_font: null,
  logo_size: null,
  logo_alignment: null,
  created_at: '2026-01-02 03:04:05',
} as unknown as Company;

let bridge: FakeBridge;
let consoleError: ReturnType<typeof vi.spyOn>;
let consoleWarn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  setFormattingSettings(null);
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
  consoleWarn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
  setFormattingSettings(null);
});

/** The picture the fake core draws for a record: the choices it was drawn with, readable back. */
const PICTURE_FIELDS = ['invoice_template', 'primary_color', 'invoice_font', 'hide_company_name_in_invoice', 'logo_path'] as const;
function pictureOf(record: Company): string {
  return `data:image/svg+xml,${encodeURIComponent(JSON.stringify(PICTURE_FIELDS.map((k) => record[k])))}`;
}
const drawPicture: FakeHandler = ({ company }) => ({ image: pictureOf(company as Company), pages: 1, font_available: true });

function setup(company: Partial<Record<keyof Company, unknown>> = {}, handlers: Record<string, FakeHandler> = {}) {
  bridge = installFakeBridge({
    get_company: () => ({ ...COMPANY, ...company }),
    render_invoice_preview: drawPicture,
    update_company: () => null,
    ensure_invoice_font_cached: () => null,
    get_logo_base64: ({ relativePath }) => `data:image/png;base64,${String(relativePath)}`,
    ...handlers,
  });
  const onBack = vi.fn();
  const view = render(<InvoiceCustomizationPage onBack={onBack} />);
  return { onBack, unmount: view.unmount };
}

const loaded = () => screen.findByRole('heading', { name: 'Factuur Opmaak' });
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const change = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const saveButton = () => screen.getByRole('button', { name: /Opslaan/ }) as HTMLButtonElement;
const preview = () => screen.getByTestId('invoice-preview');
const shownPicture = () => preview().querySelector('img')?.getAttribute('src') ?? null;
/** The records the preview was asked to draw so far. */
const drawn = () =>
  bridge.calls.filter((c) => c.cmd === 'render_invoice_preview').map((c) => c.args.company as Company);
/** Waits until the preview shows the picture of a record matching `fields`, and returns that record. */
async function previewShows(fields: Partial<Record<keyof Company, unknown>>): Promise<Company> {
  let record: Company | undefined;
  await waitFor(() => {
    record = drawn().at(-1);
    expect(record).toMatchObject(fields);
    expect(shownPicture()).toBe(pictureOf(record!));
  });
  return record!;
}

/** The company records sent to update_company so far. */
const stored = () => bridge.calls.filter((c) => c.cmd === 'update_company').map((c) => c.args.company as Company);

async function save() {
  fireEvent.click(saveButton());
  await screen.findByRole('status');
}

describe('opening and saving', () => {
  it('opens a company with nothing chosen at the modern colours in its own layout and stores them so', async () => {
    setup();
    await loaded();
    // The preview draws exactly the record that saving stores.
    const shown = await previewShows({ invoice_template: 'bold' });
    expect(field('Kies een sjabloon').value).toBe('bold');
    expect([field('Primaire Kleur').value, field('Secundaire Kleur').value, field('Accent Kleur').value]).toEqual([
      '#3b82f6',
      '#1e293b',
      '#10b981',
    ]);
    expect(screen.getByText('60pt')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Links' }).getAttribute('aria-pressed')).toBe('true');
    expect(field('Lettertype').value).toBe('default');

    await save();
    expect(screen.getByRole('status').textContent).toBe('Opgeslagen');
    expect(stored()).toEqual([
      {
        ...COMPANY,
        primary_color: '#3b82f6',
        secondary_color: '#1e293b',
        accent_color: '#10b981',
        invoice_template: 'bold',
        hide_company_name_in_invoice: false,
        invoice_font: null,
        logo_size: 60,
        logo_alignment: 'left',
      },
    ]);
    expect(stored()[0]).toEqual(shown);
    // "Standaard" needs no font in the cache.
    expect(bridge.commands()).not.toContain('ensure_invoice_font_cached');
    expect(getFormattingSettings()).toEqual(stored()[0]);
  });

  it.each([
    ['a three-digit colour', '#abc', '#3b82f6'],
    ['a colour name', 'red', '#3b82f6'],
    ['upper-case hex', '#AABBCC', '#AABBCC'],
    ['a valid colour', '#123456', '#123456'],
  ])('a stored primary colour that is %s opens and is stored as %s → %s', async (_what, colour, expected) => {
    setup({ primary_color: colour, invoice_template: 'modern' });
    await loaded();
    expect(field('Primaire Kleur').value).toBe(expected);
    await save();
    expect(stored()[0]!.primary_color).toBe(expected);
  });

  it('keeps the stored template, font, logo size, alignment and hidden name, and reads an unknown font as Standaard', async () => {
    setup({ invoice_template: 'Classic', invoice_font: 'roboto', logo_size: 120, logo_alignment: 'right' });
    await loaded();
    // Layout ids are exact: "Classic" is not one of them.
    await previewShows({ invoice_template: 'modern', invoice_font: 'roboto', logo_size: 120, logo_alignment: 'right' });
    expect(field('Lettertype').value).toBe('roboto');
    expect(screen.getByText('120pt')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Rechts' }).getAttribute('aria-pressed')).toBe('true');
    cleanup();
    bridge.uninstall();

    setup({ invoice_font: 'Inter' });
    await loaded();
    expect(field('Lettertype').value).toBe('default');
  });

  it('switching the template replaces every colour by that template’s own, discarding edits', async () => {
    setup({ invoice_template: 'modern' });
    await loaded();
    change('Primaire Kleur', '#000000');
    change('Kies een sjabloon', 'studio');
    await previewShows({ invoice_template: 'studio', primary_color: '#6B46C1', accent_color: '#A78BFA' });
    expect([field('Primaire Kleur').value, field('Secundaire Kleur').value, field('Accent Kleur').value]).toEqual([
      '#6B46C1',
      '#1e293b',
      '#A78BFA',
    ]);
    expect(screen.getByText('Elegant paars design met diagonale accenten en afgeronde hoeken')).toBeTruthy();
    await save();
    expect(stored()[0]).toMatchObject({
      invoice_template: 'studio',
      primary_color: '#6B46C1',
      secondary_color: '#1e293b',
      accent_color: '#A78BFA',
    });
  });

  it('a colour that is not six hex digits is drawn as saving stores it, the modern default', async () => {
    setup({ invoice_template: 'modern', primary_color: '#112233' });
    await loaded();
    await previewShows({ primary_color: '#112233' });
    change('Primaire Kleur', 'tomato');
    await previewShows({ primary_color: '#3b82f6' });
    change('Primaire Kleur', '#d81b6');
    change('Primaire Kleur', '#d81b60');
    await previewShows({ primary_color: '#d81b60' });
    change('Primaire Kleur', 'tomato');
    // The picker beside it edits the same value.
    fireEvent.input(screen.getByLabelText('Accent Kleur kiezen'), { target: { value: '#445566' } });
    expect(field('Accent Kleur').value).toBe('#445566');
    await save();
    expect(stored()[0]).toMatchObject({ primary_color: '#3b82f6', accent_color: '#445566' });
  });

  it('stores the hidden company name, the size and the alignment as they stand on the page', async () => {
    setup({ invoice_template: 'modern' });
    await loaded();
    await previewShows({ hide_company_name_in_invoice: false });
    fireEvent.click(screen.getByLabelText(/Bedrijfsnaam verbergen op facturen/));
    await previewShows({ hide_company_name_in_invoice: true });
    fireEvent.change(screen.getByLabelText(/^Grootte/), { target: { value: '135' } });
    fireEvent.click(screen.getByRole('button', { name: 'Midden' }));
    await previewShows({ logo_size: 135, logo_alignment: 'center' });
    await save();
    expect(stored()[0]).toMatchObject({ hide_company_name_in_invoice: true, logo_size: 135, logo_alignment: 'center' });
  });

  it('a chosen font is cached after the company is stored; a failed download still shows "Opgeslagen"', async () => {
    setup({}, {
      ensure_invoice_font_cached: () => {
        throw 'Failed to download font from https://127.0.0.1:9/ofl/x.ttf: Couldn’t connect';
      },
    });
    await loaded();
    change('Lettertype', 'ibm-plex-serif');
    await save();
    expect(screen.getByRole('status').textContent).toBe('Opgeslagen');
    const order = bridge.commands().filter((c) => c !== 'get_company' && c !== 'render_invoice_preview');
    expect(order).toEqual(['update_company', 'ensure_invoice_font_cached']);
    expect(bridge.calls.find((c) => c.cmd === 'ensure_invoice_font_cached')!.args).toEqual({ fontId: 'ibm-plex-serif' });
    expect(stored()[0]!.invoice_font).toBe('ibm-plex-serif');
    expect(consoleWarn).toHaveBeenCalledWith(
      'Could not cache invoice font for PDF:',
      'Failed to download font from https://127.0.0.1:9/ofl/x.ttf: Couldn’t connect',
    );
  });

  it('keeps the button on "Opslaan..." until the font download has ended', async () => {
    let finish: () => void = () => {};
    setup({ invoice_font: 'roboto' }, { ensure_invoice_font_cached: () => new Promise<void>((r) => (finish = r)) });
    await loaded();
    fireEvent.click(saveButton());
    await waitFor(() => expect(bridge.commands()).toContain('ensure_invoice_font_cached'));
    expect(saveButton().textContent).toBe('Opslaan...');
    expect(saveButton().disabled).toBe(true);
    fireEvent.click(saveButton());
    await act(async () => finish());
    expect((await screen.findByRole('status')).textContent).toBe('Opgeslagen');
    expect(saveButton().disabled).toBe(false);
    expect(stored()).toHaveLength(1);
  });

  it('a refused save shows "Fout bij opslaan" for three seconds and changes nothing else', async () => {
    setup({}, {
      update_company: () => {
        throw 'database is locked';
      },
    });
    await loaded();
    change('Lettertype', 'roboto');
    vi.useFakeTimers();
    await act(async () => {
      fireEvent.click(saveButton());
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByRole('status').textContent).toBe('Fout bij opslaan');
    expect(consoleError).toHaveBeenCalledWith('Failed to save settings:', 'database is locked');
    expect(bridge.commands()).not.toContain('ensure_invoice_font_cached');
    expect(getFormattingSettings()).toBeNull();
    expect(saveButton().disabled).toBe(false);
    await act(async () => vi.advanceTimersByTimeAsync(2999));
    expect(screen.queryByRole('status')).not.toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('an unreadable company leaves the page at "Laden..." with only the way back', async () => {
    const { onBack } = setup({}, {
      get_company: () => {
        throw 'Database niet beschikbaar. Herstart de app.';
      },
    });
    await waitFor(() =>
      expect(consoleError).toHaveBeenCalledWith('Failed to load company:', 'Database niet beschikbaar. Herstart de app.'),
    );
    expect(screen.getByText('Laden...')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Opslaan/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });
});

describe('the logo', () => {
  it('shows the stored logo, and an upload replaces it in the page and in the saved record', async () => {
    setup({ logo_path: 'attachments/old.png' }, {
      'plugin:dialog|open': () => '/home/anna/nieuw logo.svg',
      copy_attachment: () => 'attachments/0b7c.svg',
    });
    await loaded();
    expect((screen.getByAltText('Logo preview') as HTMLImageElement).src).toBe(
      'data:image/png;base64,attachments/old.png',
    );
    fireEvent.click(document.querySelector('[data-logo-upload]')!);
    await waitFor(() =>
      expect((screen.getByAltText('Logo preview') as HTMLImageElement).src).toBe(
        'data:image/png;base64,attachments/0b7c.svg',
      ),
    );
    const dialog = bridge.calls.find((c) => c.cmd === 'plugin:dialog|open')!;
    expect(dialog.args.options).toEqual({
      multiple: false,
      filters: [{ name: 'Image', extensions: ['png', 'jpg', 'jpeg', 'svg'] }],
    });
    // Copied as a logo: the core refuses one the PDFs could not use.
    expect(bridge.calls.find((c) => c.cmd === 'copy_attachment')!.args).toEqual({
      sourcePath: '/home/anna/nieuw logo.svg',
      purpose: 'logo',
    });
    // The preview is drawn with the new logo, before it is saved.
    await previewShows({ logo_path: 'attachments/0b7c.svg' });
    await save();
    expect(stored()[0]!.logo_path).toBe('attachments/0b7c.svg');
  });

  it.each([
    ['cancelled', null],
    ['several paths', ['/a.png', '/b.png']],
  ])('a %s file dialog changes nothing', async (_what, answer) => {
    setup({ logo_path: 'attachments/old.png' }, { 'plugin:dialog|open': () => answer });
    await loaded();
    fireEvent.click(document.querySelector('[data-logo-upload]')!);
    await waitFor(() => expect(bridge.commands()).toContain('plugin:dialog|open'));
    await save();
    expect(bridge.commands()).not.toContain('copy_attachment');
    expect(stored()[0]!.logo_path).toBe('attachments/old.png');
  });

  it.each([
    ['a failed copy', 'Failed to copy file: Permission denied', UPLOAD_ERROR_TEXT],
    ['a logo above 10 MB', LOGO_TOO_LARGE_TEXT, LOGO_TOO_LARGE_TEXT],
  ])('%s shows the closable banner and keeps the logo as it was', async (_what, refusal, shown) => {
    setup({ logo_path: 'attachments/old.png' }, {
      'plugin:dialog|open': () => '/tmp/kapot.png',
      copy_attachment: () => {
        throw refusal;
      },
    });
    await loaded();
    fireEvent.click(document.querySelector('[data-logo-upload]')!);
    await screen.findByText(shown);
    expect(consoleError).toHaveBeenCalledWith('Failed to upload logo:', refusal);
    expect((screen.getByAltText('Logo preview') as HTMLImageElement).src).toBe(
      'data:image/png;base64,attachments/old.png',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Sluiten' }));
    expect(screen.queryByText(shown)).toBeNull();
    await save();
    expect(stored()[0]!.logo_path).toBe('attachments/old.png');
  });

  it('removing the logo clears the preview and stores no path; the file is left alone', async () => {
    setup({ logo_path: 'attachments/old.png' });
    await loaded();
    fireEvent.click(screen.getByRole('button', { name: 'Logo verwijderen' }));
    expect(screen.queryByAltText('Logo preview')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Logo verwijderen' })).toBeNull();
    expect(screen.getByText('Upload een logo')).toBeTruthy();
    await save();
    expect(stored()[0]!.logo_path).toBeNull();
    expect(bridge.commands()).not.toContain('delete_attachment');
  });

  it('an unreadable stored logo shows none, and saving keeps its path', async () => {
    setup({ logo_path: 'attachments/weg.png' }, {
      get_logo_base64: () => {
        throw 'Failed to read file: No such file or directory';
      },
    });
    await loaded();
    expect(consoleError).toHaveBeenCalledWith('Failed to load logo:', 'Failed to read file: No such file or directory');
    expect(screen.queryByAltText('Logo preview')).toBeNull();
    await save();
    expect(stored()[0]!.logo_path).toBe('attachments/weg.png');
  });
});

describe('the preview', () => {
  it('draws one render at a time: changes made meanwhile are drawn once, as the newest of them', async () => {
    const answers: (() => void)[] = [];
    setup({ invoice_template: 'modern' }, {
      render_invoice_preview: (args) =>
        new Promise((resolve) => answers.push(() => resolve(drawPicture(args)))),
    });
    await loaded();
    await waitFor(() => expect(answers).toHaveLength(1));
    expect(preview().textContent).toBe('Voorbeeld wordt gemaakt...');
    for (const colour of ['#111111', '#222222', '#333333']) change('Primaire Kleur', colour);
    change('Kies een sjabloon', 'minimal');
    change('Primaire Kleur', '#444444');
    // Nothing more is asked while the first render runs.
    expect(drawn()).toHaveLength(1);
    await act(async () => answers[0]!());
    await waitFor(() => expect(drawn()).toHaveLength(2));
    expect(drawn()[1]).toMatchObject({ invoice_template: 'minimal', primary_color: '#444444' });
    // The first answer is shown while the second is drawn.
    expect(shownPicture()).toBe(pictureOf(drawn()[0]!));
    await act(async () => answers[1]!());
    await previewShows({ invoice_template: 'minimal', primary_color: '#444444' });
    expect(drawn()).toHaveLength(2);
  });

  it('a failed render says so and keeps the last picture; the next change draws again', async () => {
    let fail = false;
    setup({ invoice_template: 'modern' }, {
      render_invoice_preview: (args) => {
        if (fail) throw 'Typst compilation failed: the typesetter did not start (exit status 1)';
        return drawPicture(args);
      },
    });
    await loaded();
    const first = await previewShows({ invoice_template: 'modern' });
    fail = true;
    change('Kies een sjabloon', 'footer');
    expect((await screen.findByRole('alert')).textContent).toBe(PREVIEW_FAILED_TEXT);
    expect(shownPicture()).toBe(pictureOf(first));
    expect(consoleError).toHaveBeenCalledWith(
      'Failed to render the invoice preview:',
      'Typst compilation failed: the typesetter did not start (exit status 1)',
    );
    fail = false;
    change('Kies een sjabloon', 'classic');
    await previewShows({ invoice_template: 'classic' });
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('the PDF font', () => {
  it('adds no stylesheet of an outside address; the preview is drawn with the cached font files', async () => {
    setup({ invoice_font: 'source-serif-4' });
    await loaded();
    await previewShows({ invoice_font: 'source-serif-4' });
    change('Lettertype', 'ibm-plex-sans');
    await previewShows({ invoice_font: 'ibm-plex-sans' });
    expect(document.head.querySelectorAll('link').length).toBe(0);
    expect(screen.queryByRole('note')).toBeNull();
  });

  it('a font not in the cache is named with what the PDF uses until it is; a save that fetches it ends the notice', async () => {
    const cached = new Set<string>();
    setup({}, {
      render_invoice_preview: (args) => {
        const font = (args.company as Company).invoice_font;
        return { ...(drawPicture(args) as object), font_available: font === null || cached.has(font) };
      },
      ensure_invoice_font_cached: ({ fontId }) => {
        if (fontId === 'roboto') throw 'Failed to download font from https://127.0.0.1:9/x.ttf: Couldn’t connect';
        cached.add(String(fontId));
        return null;
      },
    });
    await loaded();
    await previewShows({ invoice_font: null });
    expect(screen.queryByRole('note')).toBeNull();

    change('Lettertype', 'roboto');
    await previewShows({ invoice_font: 'roboto' });
    const notice = await screen.findByRole('note');
    expect(notice.textContent).toBe(fontMissingText('roboto'));
    expect(notice.textContent).toBe(
      'Het lettertype Roboto is nog niet beschikbaar op deze computer. Tot het is opgehaald, gebruikt de PDF het ' +
        'standaardlettertype, zoals het voorbeeld laat zien. Het wordt opgehaald bij Opslaan; daarvoor is een ' +
        'internetverbinding nodig.',
    );
    // No network: saved, and the page still says the font is missing.
    await save();
    expect(screen.getByRole('status').textContent).toBe('Opgeslagen');
    await waitFor(() => expect(drawn().filter((r) => r.invoice_font === 'roboto')).toHaveLength(2));
    expect(screen.getByRole('note').textContent).toBe(fontMissingText('roboto'));

    change('Lettertype', 'newsreader');
    await waitFor(() => expect(screen.getByRole('note').textContent).toBe(fontMissingText('newsreader')));
    await save();
    // The save fetched it: the preview is drawn again, now with the font.
    await waitFor(() => expect(drawn().filter((r) => r.invoice_font === 'newsreader')).toHaveLength(2));
    await waitFor(() => expect(screen.queryByRole('note')).toBeNull());

    change('Lettertype', 'default');
    await previewShows({ invoice_font: null });
    expect(screen.queryByRole('note')).toBeNull();
  });
});
