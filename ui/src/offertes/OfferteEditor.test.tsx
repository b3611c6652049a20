import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Business } from '../api/businesses';
import type { Company } from '../api/company';
import type { Offerte, OfferteLine } from '../api/offertes';
import { quote, quoteLine } from '../api/testing/records';
import { BUILTIN_OFFERTE_INTRO, BUILTIN_OFFERTE_OUTRO } from '../kit/constants';
import { fillLine, lineField, lineRow, typeNumber } from '../kit/lines/testing';
import { ToastProvider } from '../kit/toast';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { LINES_NOT_LOADED, LOAD_FAILED, NO_RELATION, NO_VALID_LINE, OfferteEditor } from './OfferteEditor';

const COMPANY = {
  id: 'c1',
  name: 'Eigen Bedrijf',
  currency_symbol: '€',
  decimal_separator: ',',
  thousands_separator: '.',
  date_format: 'DD-MM-YYYY',
} as Company;
const CUSTOMER = { id: 'b1', name: 'Klant BV', is_customer: true } as Business;
const SUPPLIER = { id: 'b2', name: 'Leverancier BV', is_customer: false } as Business;

let bridge: FakeBridge;
let answers: boolean[];

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  answers = [];
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.useRealTimers();
});

function setup(given: Offerte | null, handlers: Record<string, FakeHandler> = {}) {
  bridge = installFakeBridge({
    get_company: () => COMPANY,
    get_businesses: () => [CUSTOMER, SUPPLIER],
    get_offerte_defaults: () => ({ intro_text: 'Eigen inleiding', outro_text: null }),
    get_offerte_lines: () => [quoteLine()],
    create_offerte_with_lines: () => quote({ id: 'new', offerte_number: 'OFF-2026-007' }),
    update_offerte: () => null,
    update_offerte_status: () => null,
    convert_offerte_to_invoice: () => ({ id: 'inv1', invoice_number: 'INV-2026-0001' }),
    export_offerte_pdf: (args) => args.path,
    archive_offerte: () => null,
    unarchive_offerte: () => null,
    delete_offerte: () => null,
    telemetry_record_feature: () => null,
    'plugin:dialog|ask': () => answers.shift() ?? true,
    'plugin:dialog|save': () => '/home/jan/Offertes/OFF-2026-001.pdf',
    ...handlers,
  });
  const props = { onClose: vi.fn(), onSave: vi.fn(), onConvertedToInvoice: vi.fn() };
  render(
    <ToastProvider>
      <OfferteEditor offerte={given} {...props} />
    </ToastProvider>,
  );
  return props;
}

const ready = async () => {
  await screen.findByRole('heading', { level: 1 });
  await waitFor(() => expect(screen.queryByText('Laden...')).toBeNull());
};
const action = (id: string) => document.querySelector(`[data-action-id="${id}"]`) as HTMLButtonElement;
const argsOf = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const count = (cmd: string) => argsOf(cmd).length;
const total = (which: string) => document.querySelector(`[data-total="${which}"]`)!.textContent;
const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

/** A command whose answer waits until the test lets it go. */
function held<T>(value: T) {
  let release: () => void = () => {};
  const handler = () =>
    new Promise<T>((resolve) => {
      release = () => resolve(value);
    });
  return { handler, release: () => release() };
}

describe('a new quote', () => {
  it('starts today for thirty days with the stored intro and the built-in closing text', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 0, 31, 0, 15));
    setup(null);
    await ready();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Nieuwe offerte');
    expect(input('Offertedatum').value).toBe('2026-01-31');
    expect(input('Geldig tot').value).toBe('2026-03-02');
    expect(input('Inleiding').value).toBe('Eigen inleiding');
    expect(input('Afsluiting').value).toBe(BUILTIN_OFFERTE_OUTRO);
    const offered = [...(screen.getByLabelText('Relatie *') as HTMLSelectElement).options].map((o) => o.text);
    expect(offered).toEqual(['Selecteer een relatie...', 'Klant BV']);
    expect(
      ['pdf', 'send', 'archive', 'delete', 'save'].map((id) => [id, action(id).disabled, action(id).title]),
    ).toEqual([
      ['pdf', true, 'Sla de offerte eerst op om een PDF te maken.'],
      ['send', true, 'Sla de offerte eerst op.'],
      ['archive', true, 'Sla de offerte eerst op.'],
      ['delete', true, 'Sla de offerte eerst op.'],
      ['save', true, 'Kies een relatie.'],
    ]);
  });

  it('"Geldig tot" moves with "Offertedatum" and keeps its span, until it is set by hand', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 9, 1, 9));
    setup(null);
    await ready();
    expect(input('Geldig tot').value).toBe('2026-10-31');
    fireEvent.change(input('Offertedatum'), { target: { value: '2026-10-05' } });
    expect(input('Geldig tot').value).toBe('2026-11-04');
    // A day that does not exist leaves it; the next real day moves it again.
    fireEvent.change(input('Offertedatum'), { target: { value: '' } });
    expect(input('Geldig tot').value).toBe('2026-11-04');
    fireEvent.change(input('Offertedatum'), { target: { value: '2026-12-20' } });
    expect(input('Geldig tot').value).toBe('2027-01-19');
    fireEvent.change(input('Geldig tot'), { target: { value: '2027-01-15' } });
    fireEvent.change(input('Offertedatum'), { target: { value: '2026-12-01' } });
    expect(input('Geldig tot').value).toBe('2027-01-15');
  });

  it('uses the built-in texts when none are stored', async () => {
    setup(null, { get_offerte_defaults: () => ({ intro_text: null, outro_text: null }) });
    await ready();
    expect(input('Inleiding').value).toBe(BUILTIN_OFFERTE_INTRO);
    expect(input('Afsluiting').value).toBe(BUILTIN_OFFERTE_OUTRO);
  });

  it('creates the quote with the valid lines only, priced in cents, empty texts as null', async () => {
    const props = setup(null);
    await ready();
    fireEvent.change(screen.getByLabelText('Relatie *'), { target: { value: 'b1' } });
    fireEvent.change(input('Inleiding'), { target: { value: '' } });
    fillLine(0, 'Ontwerp', '1,5', '9,99', 'Prijs (€)');
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    fillLine(1, '', '3', '10', 'Prijs (€)');
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    fillLine(2, 'Gratis advies', '1', '0', 'Prijs (€)');
    // Shown with the same rule the core stores: 1,5 × 999 cents = 1498,5 → 1499; the line
    // without a description counts on screen, so it blocks the save until it is removed.
    expect(total('subtotal')).toBe('€ 44,99');
    expect(total('vat')).toBe('€ 9,45');
    expect(action('save').disabled).toBe(true);
    expect(action('save').title).toBe('Regel 2 heeft geen omschrijving: vul die in of verwijder de regel.');
    fireEvent.click(lineRow(1).getByRole('button', { name: 'Regel verwijderen' }));
    expect(total('subtotal')).toBe('€ 14,99');
    fireEvent.click(action('save'));
    // Saved, the editor stays open on the stored quote.
    await waitFor(() => expect(props.onSave).toHaveBeenCalledTimes(1));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('OFF-2026-007');
    expect(action('save').title).toBe('Geen wijzigingen om op te slaan.');
    expect(props.onClose).not.toHaveBeenCalled();
    const request = argsOf('create_offerte_with_lines')[0]!.request as { offerte: Record<string, unknown>; lines: OfferteLine[] };
    expect(request.offerte).toMatchObject({
      company_id: 'c1',
      business_id: 'b1',
      contact_id: null,
      subject: null,
      intro_text: null,
      outro_text: BUILTIN_OFFERTE_OUTRO,
      notes: null,
    });
    expect(request.lines).toEqual([
      { id: null, offerte_id: null, description: 'Ontwerp', quantity: 1.5, unit_price: 999, vat_rate: 21, total: 1499, created_at: null },
    ]);
  });

  it('ignores a second click while saving and creates once', async () => {
    const create = held(quote({ id: 'new', offerte_number: 'OFF-2026-007' }));
    const props = setup(null, { create_offerte_with_lines: create.handler });
    await ready();
    fireEvent.change(screen.getByLabelText('Relatie *'), { target: { value: 'b1' } });
    fillLine(0, 'Ontwerp', '1', '100', 'Prijs (€)');
    const save = action('save');
    fireEvent.click(save);
    fireEvent.click(save);
    await waitFor(() => expect(count('create_offerte_with_lines')).toBe(1));
    fireEvent.click(save);
    create.release();
    await waitFor(() => expect(props.onSave).toHaveBeenCalledTimes(1));
    expect(count('create_offerte_with_lines')).toBe(1);
  });

  it('after a create, saves again into that quote instead of making a second one', async () => {
    // The frame is slow to close the editor: a retry must rewrite what was created.
    let fail = true;
    setup(null, {
      create_offerte_with_lines: () => quote({ id: 'new', offerte_number: 'OFF-2026-007' }),
      update_offerte: () => {
        if (fail) throw 'Database is locked';
        return null;
      },
    });
    await ready();
    fireEvent.change(screen.getByLabelText('Relatie *'), { target: { value: 'b1' } });
    fillLine(0, 'Ontwerp', '1', '100', 'Prijs (€)');
    fireEvent.click(action('save'));
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('OFF-2026-007'));
    fireEvent.change(input('Onderwerp'), { target: { value: 'Nieuw onderwerp' } });
    fireEvent.click(action('save'));
    await waitFor(() => expect(screen.getByText('Database is locked')).toBeTruthy());
    fail = false;
    fireEvent.click(action('save'));
    await waitFor(() => expect(count('update_offerte')).toBe(2));
    expect(count('create_offerte_with_lines')).toBe(1);
    const request = argsOf('update_offerte')[1]!.request as { offerte: Offerte; lines: OfferteLine[] };
    expect(request.offerte).toMatchObject({ id: 'new', subject: 'Nieuw onderwerp' });
    expect(request.lines.map((l) => l.offerte_id)).toEqual(['new']);
  });

  it('shows the load failure of relations, company or defaults', async () => {
    setup(null, {
      get_offerte_defaults: () => {
        throw 'Query returned no rows';
      },
    });
    await waitFor(() => expect(screen.getByText(LOAD_FAILED)).toBeTruthy());
  });
});

describe('an existing quote', () => {
  it('loads its lines, has no changes until one is made, and saves header and lines together', async () => {
    const props = setup(quote(), {
      get_offerte_lines: () => [quoteLine(), quoteLine({ id: 'l2', description: 'Bouw', quantity: 1, unit_price: 12550, total: 12550 })],
    });
    await ready();
    expect(lineField(1, 'Prijs (€)').value).toBe('125,50');
    expect(total('total')).toBe('€ 272,86');
    expect(action('save').disabled).toBe(true);
    expect(action('save').title).toBe('Geen wijzigingen om op te slaan.');
    typeNumber(0, 'Aantal', '3');
    expect(action('save').disabled).toBe(false);
    fireEvent.click(action('save'));
    await waitFor(() => expect(props.onSave).toHaveBeenCalled());
    expect(props.onClose).not.toHaveBeenCalled();
    const request = argsOf('update_offerte')[0]!.request as { offerte: Offerte; lines: OfferteLine[] };
    expect(request.offerte).toMatchObject({ id: 'q1', offerte_number: 'OFF-2026-001', business_id: 'b1' });
    expect(request.lines.map((l) => [l.offerte_id, l.description, l.quantity, l.unit_price, l.total])).toEqual([
      ['q1', 'Ontwerp', 3, 5000, 15000],
      ['q1', 'Bouw', 1, 12550, 12550],
    ]);
  });

  it('shows lines that fail to load as an error and never saves over the stored ones', async () => {
    setup(quote(), {
      get_offerte_lines: () => {
        throw 'disk I/O error';
      },
    });
    await ready();
    expect(screen.getByText(LINES_NOT_LOADED)).toBeTruthy();
    fireEvent.change(input('Onderwerp'), { target: { value: 'Ander onderwerp' } });
    expect(action('save').disabled).toBe(true);
    expect(action('save').title).toBe(LINES_NOT_LOADED);
    expect(lineField(0, 'Omschrijving').disabled).toBe(true);
    // Sending saves the changes first, and that save is refused.
    fireEvent.click(action('send'));
    await waitFor(() => expect(count('plugin:dialog|ask')).toBe(1));
    await waitFor(() => expect(screen.getByText(LINES_NOT_LOADED)).toBeTruthy());
    fireEvent.click(screen.getByLabelText('Sluiten'));
    fireEvent.click(action('pdf'));
    await waitFor(() => expect(screen.getByText(LINES_NOT_LOADED)).toBeTruthy());
    expect(count('update_offerte')).toBe(0);
    expect(count('update_offerte_status')).toBe(0);
    expect(count('export_offerte_pdf')).toBe(0);
  });

  // "Opslaan" is disabled and names what is missing; sending (which saves first) shows the same refusal.
  it.each([
    ['no relation', { relation: '' }, 'Kies een relatie.', NO_RELATION],
    ['only a line without a price', { price: '0' }, NO_VALID_LINE, NO_VALID_LINE],
    ['an empty quote date', { date: '' }, 'Vul een bestaande offertedatum in.', 'Vul een bestaande offertedatum in.'],
    ['an impossible end date', { until: '2026-02-31' }, 'Vul een bestaande geldig-tot-datum in.', 'Vul een bestaande geldig-tot-datum in.'],
    ['a price typed with a point', { price: '49.95' }, 'Regel 1: "49.95" is niet als getal te lezen. Gebruik een komma voor decimalen, bijvoorbeeld 49,95.', null],
  ])('refuses to save with %s', async (_name, change: { relation?: string; price?: string; date?: string; until?: string }, reason, banner) => {
    setup(quote());
    await ready();
    if (change.relation !== undefined) fireEvent.change(screen.getByLabelText('Relatie *'), { target: { value: change.relation } });
    if (change.date !== undefined) fireEvent.change(input('Offertedatum'), { target: { value: change.date } });
    if (change.until !== undefined) fireEvent.change(input('Geldig tot'), { target: { value: change.until } });
    typeNumber(0, 'Prijs (€)', change.price ?? '50');
    expect(action('save').disabled).toBe(true);
    expect(action('save').title).toBe(reason);
    if (change.date !== undefined || change.until !== undefined) {
      expect(document.querySelector('[data-date-problem]')!.textContent).toMatch(/^(Vul een datum in\.|Deze datum bestaat niet\.)$/);
    }
    fireEvent.click(action('send'));
    if (banner !== null) await waitFor(() => expect(screen.getByRole('alert').textContent).toContain(banner));
    else await waitFor(() => expect(screen.getByRole('alert')).toBeTruthy());
    expect(count('update_offerte')).toBe(0);
    expect(count('update_offerte_status')).toBe(0);
  });

  it('keeps a relation that is no longer offered', async () => {
    setup(quote({ business_id: 'gone' }));
    await ready();
    fireEvent.change(input('Onderwerp'), { target: { value: 'Nieuw' } });
    fireEvent.click(action('save'));
    await waitFor(() => expect(count('update_offerte')).toBe(1));
    expect((argsOf('update_offerte')[0]!.request as { offerte: Offerte }).offerte.business_id).toBe('gone');
  });

  it.each([
    ['verstuurd', 'verstuurd', null, 'accept', ['pdf', 'accept', 'reject', 'archive']],
    ['verstuurd', 'verlopen', null, null, ['pdf', 'reject', 'archive', 'delete']],
    ['geaccepteerd', 'geaccepteerd', null, 'convert', ['pdf', 'convert', 'archive']],
    ['geaccepteerd', 'geaccepteerd', 'inv9', null, ['pdf', 'archive']],
    ['afgewezen', 'afgewezen', null, null, ['pdf', 'archive', 'delete']],
  ])('stored %s, read as %s (invoice %s): read-only, primary %s, enabled %j', async (stored, effective, invoiceId, primary, enabled) => {
    setup(quote({ status: stored, effective_status: effective, invoice_id: invoiceId }));
    await ready();
    expect(screen.getByText('Deze offerte is verstuurd en kan niet meer worden bewerkt.')).toBeTruthy();
    expect(input('Onderwerp').disabled).toBe(true);
    expect(screen.queryByRole('button', { name: 'Regel toevoegen' })).toBeNull();
    const ids = [...document.querySelectorAll<HTMLButtonElement>('[data-action-id]')];
    expect(ids.filter((b) => !b.disabled).map((b) => b.dataset.actionId)).toEqual(enabled);
    expect(ids.filter((b) => b.className.includes('btn-primary')).map((b) => b.dataset.actionId)).toEqual(primary ? [primary] : []);
    expect(action('save').title).toBe('Alleen concept-offertes kunnen worden bewerkt.');
    if (invoiceId) {
      expect(action('convert').textContent).toBe('Factuur aangemaakt');
      expect(action('convert').title).toBe('Er is al een factuur aangemaakt voor deze offerte.');
    }
  });
});

describe('the steps of a quote', () => {
  it('under the KOR a quote that charges VAT says why it cannot be sent, exported or converted, before the button', async () => {
    const refusal =
      'Regel 1 (\u201EOntwerp\u201C) rekent 9% btw, maar uw bedrijf valt onder de kleineondernemersregeling (KOR): deze offerte kan zo niet worden verzonden, geëxporteerd of omgezet. Zet de regel op 0% btw.';
    for (const status of ['concept', 'geaccepteerd']) {
      setup(quote({ id: 'q-1', status, effective_status: status }), {
        get_issue_refusal: (args) => (args.offerteId === 'q-1' ? refusal : null),
      });
      await ready();
      expect((await screen.findByText(refusal)).closest('[data-issue-refusal]')).toBeTruthy();
      // A concept is neither sent nor exported; an accepted quote was sent before the switch and
      // prints as it was, but becomes no invoice.
      const steps = status === 'concept' ? ['pdf', 'send'] : ['convert'];
      for (const id of steps) expect([id, action(id).disabled, action(id).title]).toEqual([id, true, refusal]);
      if (status !== 'concept') expect(action('pdf').disabled).toBe(false);
      const step = status === 'concept' ? 'send' : 'convert';
      fireEvent.click(action(step));
      expect(count('update_offerte_status') + count('convert_offerte_to_invoice')).toBe(0);
      cleanup();
      bridge.uninstall();
    }
  });

  it('asks before sending, saves changes first, sets the status and stays open on the quote as the core reads it', async () => {
    answers = [false, true];
    let sent = false;
    const props = setup(quote(), {
      update_offerte_status: () => {
        sent = true;
        return null;
      },
      // The core works out the status: this one was valid until yesterday.
      get_offerte: () =>
        sent ? quote({ subject: 'Gewijzigd', status: 'verstuurd', effective_status: 'verlopen' }) : quote({ subject: 'Gewijzigd' }),
    });
    await ready();
    fireEvent.change(input('Onderwerp'), { target: { value: 'Gewijzigd' } });
    fireEvent.click(action('send'));
    await waitFor(() => expect(count('plugin:dialog|ask')).toBe(1));
    expect(argsOf('plugin:dialog|ask')[0]).toEqual({ message: 'Offerte als verzonden markeren?', title: 'Als verzonden markeren', kind: 'info' });
    expect(count('update_offerte')).toBe(0);
    fireEvent.click(action('send'));
    await screen.findByText('Deze offerte is verstuurd en kan niet meer worden bewerkt.');
    expect(bridge.commands().filter((c) => c.startsWith('update_'))).toEqual(['update_offerte', 'update_offerte_status']);
    expect(argsOf('update_offerte_status')[0]).toEqual({ offerteId: 'q1', newStatus: 'verstuurd' });
    expect(props.onSave).toHaveBeenCalled();
    expect(props.onClose).not.toHaveBeenCalled();
    expect(input('Onderwerp').value).toBe('Gewijzigd');
    expect(input('Onderwerp').disabled).toBe(true);
    expect(action('send').disabled).toBe(true);
    expect(action('accept').disabled).toBe(true);
    expect(action('reject').disabled).toBe(false);
  });

  it('asks once when send is clicked again while the question is open', async () => {
    const question = held(true);
    const props = setup(quote(), { 'plugin:dialog|ask': question.handler });
    await ready();
    fireEvent.click(action('send'));
    await waitFor(() => expect(count('plugin:dialog|ask')).toBe(1));
    fireEvent.click(action('send'));
    fireEvent.click(action('pdf'));
    question.release();
    await waitFor(() => expect(props.onSave).toHaveBeenCalled());
    expect(count('plugin:dialog|ask')).toBe(1);
    expect(count('update_offerte_status')).toBe(1);
    expect(count('plugin:dialog|save')).toBe(0);
  });

  it('shows the refusal of a status step in the banner', async () => {
    setup(quote({ status: 'verstuurd', effective_status: 'verstuurd' }), {
      update_offerte_status: () => {
        throw "Statusovergang van 'verlopen' naar 'geaccepteerd' is niet toegestaan.";
      },
    });
    await ready();
    fireEvent.click(action('accept'));
    await waitFor(() => expect(screen.getByText("Statusovergang van 'verlopen' naar 'geaccepteerd' is niet toegestaan.")).toBeTruthy());
  });

  it('converts an accepted quote once, with the chosen due date, and hands on the invoice', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 0, 31, 10, 0));
    const convert = held({ id: 'inv1', invoice_number: 'INV-2026-0001' });
    const props = setup(quote({ status: 'geaccepteerd', effective_status: 'geaccepteerd' }), {
      convert_offerte_to_invoice: convert.handler,
    });
    await ready();
    fireEvent.click(action('convert'));
    const dialog = within(screen.getByRole('dialog'));
    const date = dialog.getByLabelText('Vervaldatum (datum)') as HTMLInputElement;
    // The company's 30 days from 31 January: no preset gives 2 March.
    expect(date.value).toBe('2026-03-02');
    expect((dialog.getByLabelText('Vervaldatum') as HTMLSelectElement).value).toBe('custom');
    fireEvent.change(dialog.getByLabelText('Vervaldatum'), { target: { value: '1week' } });
    expect(date.value).toBe('2026-02-07');
    expect(date.disabled).toBe(true);
    fireEvent.change(dialog.getByLabelText('Vervaldatum'), { target: { value: 'custom' } });
    fireEvent.change(date, { target: { value: '' } });
    const confirm = dialog.getByRole('button', { name: 'Omzetten naar factuur' }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    fireEvent.change(date, { target: { value: '2026-02-20' } });
    fireEvent.click(confirm);
    fireEvent.click(confirm);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(action('convert'));
    await waitFor(() => expect(count('convert_offerte_to_invoice')).toBe(1));
    convert.release();
    await waitFor(() => expect(props.onConvertedToInvoice).toHaveBeenCalledTimes(1));
    expect(argsOf('convert_offerte_to_invoice')).toEqual([{ offerteId: 'q1', dueDate: '2026-02-20' }]);
    expect(props.onConvertedToInvoice.mock.calls[0]![0]).toMatchObject({ id: 'inv1' });
    // The frame has not taken the editor away yet: this quote cannot be converted again.
    expect(action('convert').textContent).toBe('Factuur aangemaakt');
    expect(action('convert').disabled).toBe(true);
  });

  it.each([
    ['the company\'s 14 days', 14, null, '2weeks', '2026-12-31'],
    ['the company\'s 21 days', 21, null, 'custom', '2027-01-07'],
    ['the company\'s 7 days', 7, null, '1week', '2026-12-24'],
    ['the customer\'s own 14 days over the company\'s 30', 30, 14, '2weeks', '2026-12-31'],
    ['a month that is 31 days', 31, null, '1month', '2027-01-17'],
  ])('starts the conversion on the due date a new invoice gets: %s', async (_n, companyTerm, customerTerm, preset, due) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 11, 17, 10, 0));
    setup(quote({ status: 'geaccepteerd', effective_status: 'geaccepteerd' }), {
      get_company: () => ({ ...COMPANY, default_payment_term: companyTerm }),
      get_businesses: () => [{ ...CUSTOMER, payment_term: customerTerm }, SUPPLIER],
    });
    await ready();
    fireEvent.click(action('convert'));
    const dialog = within(screen.getByRole('dialog'));
    expect((dialog.getByLabelText('Vervaldatum') as HTMLSelectElement).value).toBe(preset);
    expect((dialog.getByLabelText('Vervaldatum (datum)') as HTMLInputElement).value).toBe(due);
    fireEvent.click(dialog.getByRole('button', { name: 'Omzetten naar factuur' }));
    await waitFor(() => expect(argsOf('convert_offerte_to_invoice')).toEqual([{ offerteId: 'q1', dueDate: due }]));
  });

  it('saves a concept before its PDF, asks for the path and shows the file', async () => {
    const props = setup(quote());
    await ready();
    fireEvent.click(action('pdf'));
    await screen.findByText('PDF opgeslagen als OFF-2026-001.pdf');
    expect(count('update_offerte')).toBe(1);
    expect(argsOf('plugin:dialog|save')[0]).toEqual({
      options: { defaultPath: 'OFF-2026-001.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    });
    expect(argsOf('export_offerte_pdf')).toEqual([{ offerteId: 'q1', path: '/home/jan/Offertes/OFF-2026-001.pdf', withNotice: true }]);
    expect(props.onSave).toHaveBeenCalledTimes(1);
    expect(props.onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Toon in map' })).toBeTruthy();
  });

  it('shows one text for any failure of the PDF export', async () => {
    setup(quote({ status: 'verstuurd', effective_status: 'verstuurd' }), {
      export_offerte_pdf: () => {
        throw 'Typst compilation failed: x';
      },
    });
    await ready();
    fireEvent.click(action('pdf'));
    await screen.findByText('PDF export mislukt.');
    expect(count('update_offerte')).toBe(0);
  });

  it.each([
    ['archive', 'archive_offerte', { message: 'Offerte OFF-2026-001 archiveren?', title: 'Archiveren', kind: 'info' }],
    ['delete', 'delete_offerte', { message: 'Offerte OFF-2026-001 verwijderen?', title: 'Offerte verwijderen', kind: 'warning' }],
  ])('asks before %s and closes after it', async (id, cmd, question) => {
    answers = [false];
    const props = setup(quote());
    await ready();
    fireEvent.click(action(id));
    await waitFor(() => expect(count('plugin:dialog|ask')).toBe(1));
    expect(argsOf('plugin:dialog|ask')[0]).toEqual(question);
    expect(count(cmd)).toBe(0);
    fireEvent.click(action(id));
    await waitFor(() => expect(props.onClose).toHaveBeenCalled());
    expect(argsOf(cmd)).toEqual([{ offerteId: 'q1' }]);
  });

  it('brings an archived quote back without asking', async () => {
    const props = setup(quote({ archived_at: '2026-03-02T10:00:00Z' }));
    await ready();
    expect(screen.getByText('Gearchiveerd')).toBeTruthy();
    fireEvent.click(action('unarchive'));
    await waitFor(() => expect(props.onClose).toHaveBeenCalled());
    expect(count('plugin:dialog|ask')).toBe(0);
  });

  it('asks before leaving with changes, and stays on a no', async () => {
    answers = [false];
    const props = setup(quote());
    await ready();
    fireEvent.change(input('Onderwerp'), { target: { value: 'Gewijzigd' } });
    fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
    await waitFor(() => expect(count('plugin:dialog|ask')).toBe(1));
    expect(argsOf('plugin:dialog|ask')[0]).toMatchObject({ title: 'Niet-opgeslagen wijzigingen', kind: 'warning' });
    expect(props.onClose).not.toHaveBeenCalled();
  });
});
