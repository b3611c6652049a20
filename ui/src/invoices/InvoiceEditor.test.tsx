import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CreditNote } from '../api/creditNotes';
import type { Invoice, InvoiceLine } from '../api/invoices';
import { COMPANY, asListed, business, creditNote, invoice, invoiceLine } from '../api/testing/records';
import { addDays, localToday } from '../domain/documentDates';
import { fillLine, lineField as field, lineRow, typeNumber } from '../kit/lines/testing';
import { ToastProvider } from '../kit/toast';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { InvoiceEditor, NOTHING_TO_CREDIT } from './InvoiceEditor';

let bridge: FakeBridge;
let stored: Invoice[];
let storedLines: Record<string, InvoiceLine[]>;
let creditNotes: CreditNote[];
let answer: boolean;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  stored = [];
  storedLines = {};
  creditNotes = [];
  answer = true;
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

const CUSTOMERS = [
  business({ id: 'b-1', name: 'Bakkerij Jansen' }),
  business({ id: 'b-2', name: 'Smit Advies' }),
  business({ id: 'b-sup', name: 'Alleen Leverancier', is_customer: false, is_supplier: true }),
];

function setup(given: Invoice | null, handlers: Record<string, FakeHandler> = {}) {
  bridge = installFakeBridge({
    get_company: () => COMPANY,
    get_businesses: () => CUSTOMERS,
    get_invoices: (args) => (args.invoiceId ? stored.filter((i) => i.id === args.invoiceId) : stored).map(asListed),
    get_invoice_lines: (args) => storedLines[String(args.invoiceId)] ?? [],
    get_credit_notes: (args) =>
      args.invoiceId ? creditNotes.filter((n) => n.original_invoice_id === args.invoiceId) : creditNotes,
    get_offerte_for_invoice: () => null,
    create_invoice_with_lines: (args) => {
      const request = args.request as { invoice: Invoice; lines: InvoiceLine[] };
      const created = { ...request.invoice, id: 'new-1', invoice_number: 'INV-2026-0001', created_at: 'x' };
      storedLines['new-1'] = request.lines.map((l, i) => ({ ...l, id: `n${i}`, invoice_id: 'new-1' }));
      stored = [created];
      return created;
    },
    update_invoice: (args) => {
      const inv = args.invoice as Invoice;
      stored = stored.map((i) => (i.id === inv.id ? inv : i));
      if (args.lines) storedLines[inv.id] = (args.lines as InvoiceLine[]).map((l, i) => ({ ...l, id: `u${i}`, invoice_id: inv.id }));
      return null;
    },
    update_invoice_status: (args) => {
      stored = stored.map((i) =>
        i.id === args.invoiceId ? { ...i, status: String(args.status), sent_at: '2026-01-15T12:00:00+00:00' } : i,
      );
      return null;
    },
    delete_invoice: () => null,
    export_invoice_pdf: (args) => args.path,
    telemetry_record_feature: () => null,
    'plugin:dialog|ask': () => answer,
    'plugin:dialog|save': () => '/home/jan/Facturen/INV-2026-0001.pdf',
    ...handlers,
  });
  const props = {
    onClose: vi.fn(),
    onSave: vi.fn(),
    onOpenOfferte: vi.fn(async () => {}),
    onCreateCreditNote: vi.fn(),
    onOpenCreditNote: vi.fn(),
  };
  render(
    <ToastProvider>
      <InvoiceEditor invoice={given} {...props} />
    </ToastProvider>,
  );
  return props;
}

const ready = () => screen.findByRole('heading', { level: 1 });
const action = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const argsOf = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const total = (which: string) => document.querySelector(`[data-total="${which}"]`)!.textContent;
const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

const draft = (over: Partial<Invoice> = {}) =>
  invoice({ id: 'i-1', invoice_number: 'INV-2026-0007', invoice_date: '2026-03-01', due_date: '2026-03-15', ...over });

describe('a new invoice', () => {
  it("starts today by the local calendar with the company's own term, and lists customers only", async () => {
    setup(null, { get_company: () => ({ ...COMPANY, default_payment_term: 14 }) });
    expect((await ready()).textContent).toBe('Nieuwe Factuur');
    expect(input('Factuurdatum *').value).toBe(localToday());
    // The company's 14 days, shown as the preset they match.
    expect(input('Vervaldatum *').value).toBe(addDays(localToday(), 14));
    expect(input('Vervaldatum *').disabled).toBe(true);
    expect((screen.getByLabelText('Betalingstermijn') as HTMLSelectElement).value).toBe('2weeks');
    expect(screen.getByText('14 dagen')).toBeTruthy();
    const options = [...(screen.getByLabelText('Klant *') as HTMLSelectElement).options].map((o) => o.text);
    expect(options).toEqual(['Selecteer klant', 'Bakkerij Jansen', 'Smit Advies']);
    expect(action('Opslaan').disabled).toBe(true);
    expect(action('Opslaan').title).toBe('Kies een klant.');
    expect(action('PDF').title).toBe('Sla de factuur eerst op om een PDF te maken.');
    expect(action('Markeer als verzonden').title).toBe('Sla de factuur eerst op.');
  });

  it('moves the due date with the term and the invoice date, and types it only when "Aangepast"', async () => {
    setup(null);
    await ready();
    // The company's 30 days from 31 January; then one calendar month.
    fireEvent.change(input('Factuurdatum *'), { target: { value: '2026-01-31' } });
    expect(input('Vervaldatum *').value).toBe('2026-03-02');
    expect((screen.getByLabelText('Betalingstermijn') as HTMLSelectElement).value).toBe('custom');
    expect(screen.getByText('30 dagen')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Betalingstermijn'), { target: { value: '1month' } });
    expect(input('Vervaldatum *').value).toBe('2026-03-03');
    fireEvent.change(screen.getByLabelText('Betalingstermijn'), { target: { value: '1week' } });
    fireEvent.change(input('Factuurdatum *'), { target: { value: '2026-03-25' } });
    expect(input('Vervaldatum *').value).toBe('2026-04-01');
    expect(screen.getByText('7 dagen')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Betalingstermijn'), { target: { value: 'custom' } });
    expect(input('Vervaldatum *').disabled).toBe(false);
    fireEvent.change(input('Vervaldatum *'), { target: { value: '2026-05-05' } });
    fireEvent.change(input('Factuurdatum *'), { target: { value: '2026-03-26' } });
    expect(input('Vervaldatum *').value).toBe('2026-05-05');
    expect(document.querySelector('[data-term-days]')).toBeNull();
  });

  describe("the due date follows the customer's term, else the company's, until a term or date is chosen", () => {
    const TERMS = [
      business({ id: 'b-7', name: 'Week Klant', payment_term: 7 }),
      business({ id: 'b-none', name: 'Geen Termijn', payment_term: null }),
      business({ id: 'b-45', name: 'Lange Klant', payment_term: 45 }),
    ];
    const term = () => (screen.getByLabelText('Betalingstermijn') as HTMLSelectElement).value;
    const choose = (id: string) => fireEvent.change(screen.getByLabelText('Klant *'), { target: { value: id } });
    const start = async () => {
      setup(null, { get_company: () => ({ ...COMPANY, default_payment_term: 14 }), get_businesses: () => TERMS });
      await ready();
      fireEvent.change(input('Factuurdatum *'), { target: { value: '2026-03-02' } });
    };

    it.each([
      ['b-7', '2026-03-09', '1week', '7 dagen'],
      ['b-none', '2026-03-16', '2weeks', '14 dagen'],
      ['b-45', '2026-04-16', 'custom', '45 dagen'],
    ])('customer %s: due %s, shown as %s', async (id, due, shown, days) => {
      await start();
      choose(id);
      expect(input('Vervaldatum *').value).toBe(due);
      expect(term()).toBe(shown);
      expect(document.querySelector('[data-term-days]')?.textContent).toBe(days);
      // The invoice date moves it by the same days.
      fireEvent.change(input('Factuurdatum *'), { target: { value: '2026-03-03' } });
      expect(input('Vervaldatum *').value).toBe(addDays('2026-03-03', Number.parseInt(days, 10)));
    });

    it('another customer moves it; a term or a date set by hand stays', async () => {
      await start();
      choose('b-7');
      choose('b-45');
      expect(input('Vervaldatum *').value).toBe('2026-04-16');
      fireEvent.change(screen.getByLabelText('Betalingstermijn'), { target: { value: '1month' } });
      choose('b-7');
      expect(input('Vervaldatum *').value).toBe('2026-04-02');
      expect(term()).toBe('1month');
      fireEvent.change(screen.getByLabelText('Betalingstermijn'), { target: { value: 'custom' } });
      fireEvent.change(input('Vervaldatum *'), { target: { value: '2026-05-05' } });
      choose('b-none');
      expect(input('Vervaldatum *').value).toBe('2026-05-05');
    });
  });

  it.each([
    [
      'its name only',
      { address: '-', kvk_number: null, vat_number: null, iban: null },
      'Op deze factuur ontbreken: adres, KvK-nummer, btw-id en IBAN van uw bedrijf. Vul ze aan bij Instellingen.',
    ],
    ['everything a Dutch invoice names', { kvk_number: '12345678', vat_number: 'NL1B01', iban: 'NL91' }, null],
  ])('says what the invoice will lack of a company with %s', async (_, over, text) => {
    setup(null, { get_company: () => ({ ...COMPANY, ...over }) });
    await ready();
    expect(document.querySelector('[data-seller-missing]')?.textContent ?? null).toBe(text);
  });

  it.each([
    [true, ['0'], '0'],
    [false, ['21', '9', '0'], '21'],
  ])('under the KOR (%s) the rate field offers %j and a new line starts at %s', async (kor, offered, rate) => {
    setup(null, { get_company: () => ({ ...COMPANY, is_kor: kor }) });
    await ready();
    const vat = (i: number) => lineRow(i).getByLabelText('BTW') as HTMLSelectElement;
    expect([...vat(0).options].map((o) => o.value)).toEqual(offered);
    expect(vat(0).value).toBe(rate);
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    expect(vat(1).value).toBe(rate);
    expect(document.querySelector('[data-line-hint="vat_rate"]')).toBeNull();
    fireEvent.click(lineRow(1).getByRole('button', { name: 'Regel verwijderen' }));
    fireEvent.change(screen.getByLabelText('Klant *'), { target: { value: 'b-1' } });
    fillLine(0, 'Advies', '1', '100');
    fireEvent.click(action('Opslaan'));
    await screen.findByRole('heading', { name: 'Factuur INV-2026-0001' });
    const [{ request }] = argsOf('create_invoice_with_lines') as [{ request: { lines: InvoiceLine[] } }];
    expect(request.lines.map((l) => l.vat_rate)).toEqual([Number(rate)]);
  });

  it('under the KOR a stored line at 21 % is shown as it is, marked, until 0 % is chosen', async () => {
    stored = [draft({ business_id: 'b-1' })];
    storedLines['i-1'] = [invoiceLine({ id: 'l-1', invoice_id: 'i-1', description: 'Advies', vat_rate: 21 })];
    setup(stored[0]!, { get_company: () => ({ ...COMPANY, is_kor: true }) });
    await ready();
    const vat = lineRow(0).getByLabelText('BTW') as HTMLSelectElement;
    expect(vat.value).toBe('21');
    expect([...vat.options].map((o) => o.value)).toEqual(['21', '0']);
    const mark = () => document.querySelector('[data-line-index="0"] [data-line-hint="vat_rate"]')?.textContent ?? null;
    expect(mark()).toBe('Je valt onder de KOR-regeling en rekent geen btw: kies 0%. Met 21% kan deze regel niet worden opgeslagen.');
    fireEvent.change(vat, { target: { value: '0' } });
    expect(mark()).toBeNull();
  });

  it('prices in whole cents first, refuses a priced line without description, header and lines in one create', async () => {
    const props = setup(null);
    await ready();
    fillLine(0, 'Advies', '3', '0,33');
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    // Priced but without description: in the totals, so it is marked and blocks the save.
    typeNumber(1, 'Prijs per stuk', '10,02');
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    fillLine(2, 'Reis', '1', '10,02');
    // 3 × 33 = 99 (not 100); VAT 21 + 210 + 210, each line rounded by itself (not 21 % of 2103).
    expect([total('subtotal'), total('vat'), total('total')]).toEqual(['€ 21,03', '€ 4,41', '€ 25,44']);
    expect(screen.getByText('BTW (21%)')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Klant *'), { target: { value: 'b-2' } });
    expect(lineRow(1).getByText('Vul een omschrijving in of verwijder deze regel.')).toBeTruthy();
    expect(action('Opslaan').disabled).toBe(true);
    expect(action('Opslaan').title).toBe('Regel 2 heeft geen omschrijving: vul die in of verwijder de regel.');
    fireEvent.click(lineRow(1).getByRole('button', { name: 'Regel verwijderen' }));
    // What is shown now is what is stored.
    expect([total('subtotal'), total('vat'), total('total')]).toEqual(['€ 11,01', '€ 2,31', '€ 13,32']);

    fireEvent.click(action('Opslaan'));
    expect((await screen.findByRole('heading', { name: 'Factuur INV-2026-0001' })).textContent).toBeTruthy();
    const [{ request }] = argsOf('create_invoice_with_lines') as [{ request: { invoice: Invoice; lines: InvoiceLine[] } }];
    expect(request.invoice).toEqual({
      id: '',
      company_id: 'comp-1',
      business_id: 'b-2',
      invoice_number: '',
      invoice_date: localToday(),
      due_date: addDays(localToday(), 30),
      status: 'draft',
      subtotal: 1101,
      vat_total: 231,
      total: 1332,
      created_at: '',
    });
    expect(request.lines).toEqual([
      { id: '', invoice_id: '', description: 'Advies', quantity: 3, unit_price: 33, vat_rate: 21, total: 99 },
      { id: '', invoice_id: '', description: 'Reis', quantity: 1, unit_price: 1002, vat_rate: 21, total: 1002 },
    ]);
    expect(document.querySelectorAll('[data-line-index]')).toHaveLength(2);
    expect(props.onSave).toHaveBeenCalledTimes(1);
    expect(action('Opslaan').disabled).toBe(true);

    // The second save of the same invoice is one update with its lines.
    fireEvent.change(screen.getByLabelText('Notities'), { target: { value: 'Graag binnen 30 dagen' } });
    fireEvent.click(action('Opslaan'));
    await waitFor(() => expect(argsOf('update_invoice')).toHaveLength(1));
    const [update] = argsOf('update_invoice') as [{ invoice: Invoice; lines: InvoiceLine[] }];
    expect(update.invoice).toMatchObject({ id: 'new-1', notes: 'Graag binnen 30 dagen', subtotal: 1101, total: 1332 });
    expect(update.lines.map((l) => [l.id, l.invoice_id, l.created_at, l.unit_price, l.total])).toEqual([
      [null, null, null, 33, 99],
      [null, null, null, 1002, 1002],
    ]);
    expect(bridge.commands()).not.toContain('update_invoice_lines');
    expect(argsOf('create_invoice_with_lines')).toHaveLength(1);
  });

  it('is changed only with a customer and a complete line', async () => {
    setup(null);
    await ready();
    typeNumber(0, 'Prijs per stuk', '50');
    fireEvent.change(screen.getByLabelText('Klant *'), { target: { value: 'b-1' } });
    expect(action('Opslaan').disabled).toBe(true);
    fireEvent.change(field(0, 'Omschrijving'), { target: { value: 'Werk' } });
    expect(action('Opslaan').disabled).toBe(false);
    expect(action('Opslaan').className).toContain('btn-primary');
  });

  it('creates once when Opslaan is clicked again while the first save runs', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    setup(null, {
      create_invoice_with_lines: async (args) => {
        await gate;
        const request = args.request as { invoice: Invoice };
        return { ...request.invoice, id: 'new-1', invoice_number: 'INV-2026-0001' };
      },
    });
    await ready();
    fillLine(0, 'Werk', '1', '100');
    fireEvent.change(screen.getByLabelText('Klant *'), { target: { value: 'b-1' } });
    const button = action('Opslaan');
    fireEvent.click(button);
    fireEvent.click(button);
    fireEvent.click(button);
    await act(async () => release());
    await screen.findByRole('heading', { name: 'Factuur INV-2026-0001' });
    expect(argsOf('create_invoice_with_lines')).toHaveLength(1);
  });

  it('does not create a second invoice when reading the created one back fails', async () => {
    let readFails = true;
    const props = setup(null, {
      get_invoice_lines: (args) => {
        if (readFails) throw 'database is locked';
        return storedLines[String(args.invoiceId)] ?? [];
      },
    });
    await ready();
    fillLine(0, 'Werk', '1', '100');
    fireEvent.change(screen.getByLabelText('Klant *'), { target: { value: 'b-1' } });
    fireEvent.click(action('Opslaan'));
    await screen.findByRole('heading', { name: 'Factuur INV-2026-0001' });
    expect(props.onSave).toHaveBeenCalledTimes(1);
    readFails = false;
    typeNumber(0, 'Aantal', '2');
    fireEvent.click(action('Opslaan'));
    await waitFor(() => expect(argsOf('update_invoice')).toHaveLength(1));
    expect(argsOf('create_invoice_with_lines')).toHaveLength(1);
  });

  it('shows the core refusal after "Fout bij opslaan: " and keeps the input', async () => {
    setup(null, {
      create_invoice_with_lines: () => {
        throw 'FOREIGN KEY constraint failed';
      },
    });
    await ready();
    fillLine(0, 'Werk', '1', '100');
    fireEvent.change(screen.getByLabelText('Klant *'), { target: { value: 'b-1' } });
    fireEvent.click(action('Opslaan'));
    expect(await screen.findByText('Fout bij opslaan: FOREIGN KEY constraint failed')).toBeTruthy();
    expect(field(0, 'Omschrijving').value).toBe('Werk');
    expect(action('Opslaan').disabled).toBe(false);
  });
});

describe('a stored draft', () => {
  it('loads its lines and term, and one update stores header and lines', async () => {
    const inv = draft();
    stored = [inv];
    storedLines['i-1'] = [invoiceLine({ id: 'l-1', unit_price: 1250, quantity: 3, vat_rate: 9, total: 3750 })];
    const props = setup(inv);
    expect((await ready()).textContent).toBe('Factuur INV-2026-0007');
    expect((screen.getByLabelText('Betalingstermijn') as HTMLSelectElement).value).toBe('2weeks');
    expect(field(0, 'Prijs per stuk').value).toBe('12,50');
    expect([total('subtotal'), total('vat')]).toEqual(['€ 37,50', '€ 3,38']);
    expect(screen.getByText('BTW (9%)')).toBeTruthy();
    expect(action('Opslaan').disabled).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    fillLine(1, 'Extra', '1', '1');
    fireEvent.change(lineRow(1).getByLabelText('BTW'), { target: { value: '21' } });
    expect(screen.getByText('BTW (Gemengd)')).toBeTruthy();
    fireEvent.click(action('Opslaan'));
    await waitFor(() => expect(props.onSave).toHaveBeenCalled());
    const [update] = argsOf('update_invoice') as [{ invoice: Invoice; lines: InvoiceLine[] }];
    expect(update.invoice).toEqual({ ...inv, subtotal: 3850, vat_total: 359, total: 4209 });
    expect(update.lines).toHaveLength(2);
    expect(bridge.commands()).not.toContain('update_invoice_lines');
    await waitFor(() => expect(action('Opslaan').disabled).toBe(true));
  });

  it('refuses to save without a complete line, and sends nothing', async () => {
    storedLines['i-1'] = [invoiceLine()];
    setup(draft());
    await ready();
    typeNumber(0, 'Prijs per stuk', '0');
    expect(action('Opslaan').disabled).toBe(true);
    expect(action('Opslaan').title).toBe('Voeg ten minste één factuurregel toe met omschrijving, aantal en prijs.');
    fireEvent.click(action('Opslaan'));
    expect(bridge.commands()).not.toContain('update_invoice');
  });

  it('keeps a relation no longer offered when saved without choosing another', async () => {
    const inv = draft({ business_id: 'b-gone' });
    stored = [inv];
    storedLines['i-1'] = [invoiceLine()];
    setup(inv);
    await ready();
    expect((screen.getByLabelText('Klant *') as HTMLSelectElement).value).toBe('');
    fireEvent.change(field(0, 'Omschrijving'), { target: { value: 'Anders' } });
    fireEvent.click(action('Opslaan'));
    await waitFor(() => expect(argsOf('update_invoice')).toHaveLength(1));
    expect((argsOf('update_invoice')[0]!.invoice as Invoice).business_id).toBe('b-gone');
  });

  it('makes one line from the totals of an invoice stored without lines', async () => {
    setup(draft({ subtotal: 10000, vat_total: 900 }));
    await ready();
    expect(field(0, 'Omschrijving').value).toBe('Werkzaamheden');
    expect(field(0, 'Prijs per stuk').value).toBe('100,00');
    expect((lineRow(0).getByLabelText('BTW') as HTMLSelectElement).value).toBe('9');
  });

  it('saves unsaved changes before marking sent, then locks', async () => {
    const inv = draft();
    stored = [inv];
    storedLines['i-1'] = [invoiceLine()];
    const props = setup(inv);
    await ready();
    expect(action('Markeer als verzonden').disabled).toBe(false);
    typeNumber(0, 'Aantal', '2');
    fireEvent.click(action('Markeer als verzonden'));
    await screen.findByText(/Deze factuur is definitief verzonden op 15 januari 2026\./);
    expect(bridge.commands().filter((c) => ['update_invoice', 'update_invoice_status'].includes(c))).toEqual([
      'update_invoice',
      'update_invoice_status',
    ]);
    expect(argsOf('plugin:dialog|ask')[0]).toEqual({
      message: 'Weet je zeker dat je deze factuur als verzonden wilt markeren?',
      title: 'Factuur markeren als verzonden',
      kind: 'info',
    });
    expect(lineRow(0).queryByLabelText('Aantal')).toBeNull();
    expect(action('Opslaan').title).toBe('Verzonden facturen kunnen niet meer worden bewerkt.');
    expect(action('Verwijderen').title).toBe('Verzonden facturen kunnen niet worden verwijderd.');
    expect(props.onSave).toHaveBeenCalledTimes(2);
    // The invoice and its credit notes are read by its id, never as the whole lists.
    const reads = bridge.calls.filter((c) => c.cmd === 'get_invoices' || c.cmd === 'get_credit_notes');
    expect(reads.filter((c) => c.cmd === 'get_invoices').length).toBeGreaterThan(0);
    expect(reads.map((c) => [c.cmd, c.args.invoiceId])).toEqual(reads.map((c) => [c.cmd, 'i-1']));
  });

  it('under the KOR a draft that charges VAT says why it cannot be sent or exported, before the button', async () => {
    const refusal =
      'Regel 1 (\u201EWerk\u201C) rekent 21% btw, maar uw bedrijf valt onder de kleineondernemersregeling (KOR): deze factuur kan zo niet worden verzonden, geëxporteerd of gemaild. Zet de regel op 0% btw.';
    const inv = draft();
    stored = [inv];
    storedLines['i-1'] = [invoiceLine()];
    setup(inv, { get_issue_refusal: (args) => (args.invoiceId === 'i-1' ? refusal : null) });
    await ready();
    expect((await screen.findByText(refusal)).closest('[data-issue-refusal]')).toBeTruthy();
    for (const name of ['PDF', 'Markeer als verzonden']) {
      expect([name, action(name).disabled, action(name).title]).toEqual([name, true, refusal]);
    }
    fireEvent.click(action('Markeer als verzonden'));
    expect(bridge.commands()).not.toContain('update_invoice_status');
    expect(argsOf('get_issue_refusal')).toContainEqual({ invoiceId: 'i-1', offerteId: undefined });
  });

  it('does not mark sent when the save before it fails', async () => {
    const inv = draft();
    storedLines['i-1'] = [invoiceLine()];
    setup(inv, { update_invoice: () => { throw 'disk I/O error'; } });
    await ready();
    typeNumber(0, 'Aantal', '2');
    fireEvent.click(action('Markeer als verzonden'));
    expect(await screen.findByText('Fout bij opslaan: disk I/O error')).toBeTruthy();
    expect(bridge.commands()).not.toContain('update_invoice_status');
  });

  it('deletes after the question and closes; a refusal shows its text', async () => {
    const inv = draft();
    const props = setup(inv);
    await ready();
    fireEvent.click(action('Verwijderen'));
    await waitFor(() => expect(props.onClose).toHaveBeenCalled());
    expect(argsOf('delete_invoice')).toEqual([{ id: 'i-1' }]);
    expect(argsOf('plugin:dialog|ask')[0]).toMatchObject({
      message: 'Weet je zeker dat je factuur INV-2026-0007 wilt verwijderen?',
      kind: 'warning',
    });
    cleanup();
    setup(inv, { delete_invoice: () => { throw 'FOREIGN KEY constraint failed'; } });
    await ready();
    fireEvent.click(action('Verwijderen'));
    expect(await screen.findByText('FOREIGN KEY constraint failed')).toBeTruthy();
  });

  it('asks before closing with unsaved changes, and closes at once without', async () => {
    const props = setup(draft());
    await ready();
    fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(bridge.commands()).not.toContain('plugin:dialog|ask');
    fireEvent.change(screen.getByLabelText('Notities'), { target: { value: 'x' } });
    answer = false;
    fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
    await waitFor(() => expect(argsOf('plugin:dialog|ask')).toHaveLength(1));
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  // Every way out of an editable invoice with unsaved changes asks the one question first.
  it.each([
    ['Terug', 'onClose', () => screen.getByRole('button', { name: 'Terug' })],
    ['Offerte openen', 'onOpenOfferte', () => screen.getByRole('button', { name: 'Offerte openen' })],
    ['a credit note of the invoice', 'onOpenCreditNote', () => screen.getByText('CN-2026-c1')],
  ] as const)('"%s" asks before unsaved work is left', async (_, callback, target) => {
    creditNotes = [creditNote({ id: 'c1', original_invoice_id: 'i-1' })];
    const props = setup(draft(), { get_offerte_for_invoice: () => ({ offerte_id: 'o-1', offerte_number: 'OFF-2026-004' }) });
    await ready();
    fireEvent.change(screen.getByLabelText('Notities'), { target: { value: 'x' } });
    answer = false;
    fireEvent.click(target());
    await waitFor(() => expect(argsOf('plugin:dialog|ask')).toHaveLength(1));
    expect(argsOf('plugin:dialog|ask')[0]).toEqual({
      message: 'Je hebt niet-opgeslagen wijzigingen. Weet je zeker dat je wilt sluiten zonder op te slaan?',
      title: 'Niet-opgeslagen wijzigingen',
      kind: 'warning',
    });
    expect(props[callback]).not.toHaveBeenCalled();
    answer = true;
    fireEvent.click(target());
    await waitFor(() => expect(props[callback]).toHaveBeenCalledTimes(1));
  });

  it('exports a PDF to the chosen file and offers to open it', async () => {
    const inv = draft();
    setup(inv);
    await ready();
    fireEvent.click(action('PDF'));
    expect(await screen.findByText('PDF opgeslagen als INV-2026-0001.pdf')).toBeTruthy();
    expect(argsOf('plugin:dialog|save')).toEqual([
      { options: { defaultPath: 'INV-2026-0007.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] } },
    ]);
    expect(argsOf('export_invoice_pdf')).toEqual([
      { invoiceId: 'i-1', path: '/home/jan/Facturen/INV-2026-0001.pdf', withNotice: true },
    ]);
    expect(argsOf('telemetry_record_feature')).toEqual([{ name: 'invoice_pdf_export', meta: null }]);
    expect(screen.getByRole('button', { name: 'Toon in map' })).toBeTruthy();
  });

  it('says so when the PDF was made without the logo', async () => {
    const notice = 'Het logo staat niet in de PDF: het is groter dan 10 MB. Kies bij Uiterlijk een kleiner bestand.';
    setup(draft(), { export_invoice_pdf: (a) => ({ path: a.path, notice }) });
    await ready();
    fireEvent.click(action('PDF'));
    expect(await screen.findByText(`PDF opgeslagen als INV-2026-0001.pdf. ${notice}`)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Toon in map' })).toBeTruthy();
  });

  it.each([
    ['the export fails', { export_invoice_pdf: () => { throw 'Typst compilation failed: x'; } }, 'PDF export mislukt.'],
    ['opening the file fails', { 'plugin:opener|open_path': () => { throw 'no viewer'; } }, 'Kon het bestand niet openen.'],
  ])('shows a message when %s', async (_, handlers, text) => {
    setup(draft(), handlers as Record<string, FakeHandler>);
    await ready();
    fireEvent.click(action('PDF'));
    // Either the toast with its "Openen" or the message comes; waiting for the button alone would wait out its timeout.
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Openen' }) ?? screen.queryByText(text)).toBeTruthy());
    const openButton = screen.queryByRole('button', { name: 'Openen' });
    if (openButton) fireEvent.click(openButton);
    expect(await screen.findByText(text)).toBeTruthy();
  });
});

describe('a sent invoice', () => {
  const sent = () => draft({ status: 'sent', sent_at: '2026-03-02T09:00:00+00:00' });

  it('is read-only, offers paid and credit note, and hands its lines on in cents', async () => {
    const inv = sent();
    stored = [inv];
    storedLines['i-1'] = [
      invoiceLine({ id: 'l-1', description: 'Werk', quantity: 1.5, unit_price: 1003, total: 1505 }),
      invoiceLine({ id: 'l-2', description: 'Reis', quantity: 1, unit_price: 5000, vat_rate: 0, total: 5000 }),
    ];
    const props = setup(inv);
    await ready();
    expect(screen.getByText(/Deze factuur is definitief verzonden op 2 maart 2026\./)).toBeTruthy();
    // Values as text, not as disabled fields.
    for (const label of ['Klant *', 'Factuurdatum *', 'Notities', 'Omschrijving']) {
      expect(screen.queryByLabelText(label)).toBeNull();
    }
    const texts = (field: string) => [...document.querySelectorAll(`[data-line-text="${field}"]`)].map((e) => e.textContent);
    expect(texts('unit_price')).toEqual(['€ 10,03', '€ 50,00']);
    expect(texts('quantity')).toEqual(['1,50', '1,00']);
    expect(texts('vat_rate')).toEqual(['21%', '0%']);
    expect(texts('description')).toEqual(['Werk', 'Reis']);
    expect(document.querySelector('[data-locked-fields]')!.textContent).toContain('01-03-2026');
    expect(screen.queryByRole('button', { name: 'Regel toevoegen' })).toBeNull();
    expect(action('Markeer als verzonden').title).toBe('Deze factuur is al gemarkeerd als verzonden.');
    expect(action('Opslaan').disabled).toBe(true);

    fireEvent.click(action('Creditnota maken'));
    expect(props.onCreateCreditNote).toHaveBeenCalledWith(inv, [
      { id: 'l-1', invoice_id: 'i-1', description: 'Werk', quantity: 1.5, unit_price: 1003, vat_rate: 21, total: 1505, created_at: null },
      { id: 'l-2', invoice_id: 'i-1', description: 'Reis', quantity: 1, unit_price: 5000, vat_rate: 0, total: 5000, created_at: null },
    ]);

    // The payment date is asked in the question itself: today at first, never after today or before the invoice.
    fireEvent.click(action('Markeer betaald'));
    const dialog = within(await screen.findByRole('dialog', { name: 'Factuur betaald markeren' }));
    expect(dialog.getByText('Weet je zeker dat je deze factuur als betaald wilt markeren?')).toBeTruthy();
    const paidOn = dialog.getByLabelText('Betaaldatum') as HTMLInputElement;
    const confirm = dialog.getByRole('button', { name: 'Markeer betaald' }) as HTMLButtonElement;
    expect(paidOn.value).toBe(localToday());
    for (const [date, refusal] of [
      [addDays(localToday(), 1), 'De betaaldatum kan niet in de toekomst liggen.'],
      [addDays(inv.invoice_date, -1), 'De betaaldatum kan niet voor de factuurdatum liggen.'],
    ] as const) {
      fireEvent.change(paidOn, { target: { value: date } });
      expect(dialog.getByRole('alert').textContent).toBe(refusal);
      expect(confirm.disabled).toBe(true);
      fireEvent.click(confirm);
    }
    expect(argsOf('update_invoice_status')).toEqual([]);
    fireEvent.change(paidOn, { target: { value: inv.invoice_date } });
    fireEvent.click(confirm);
    await screen.findByRole('button', { name: 'Betaald' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(argsOf('update_invoice_status')).toEqual([{ invoiceId: 'i-1', status: 'paid', paymentDate: inv.invoice_date }]);
    expect(argsOf('plugin:dialog|ask')).toEqual([]);
    expect(action('Betaald').disabled).toBe(true);
    expect(action('Creditnota maken').disabled).toBe(false);
    expect(props.onSave).toHaveBeenCalledTimes(1);
  });

  it('shows the relation a sent invoice printed, a draft the record of today', async () => {
    const printed = business({ id: 'b-1', name: 'Bakkerij Jansen (bij verzending)' });
    const relations: Record<string, unknown> = { 'i-1': printed, 'i-2': null };
    const handlers = { get_printed_relation: (args: Record<string, unknown>) => relations[String(args.documentId)] };
    setup(sent(), handlers);
    await ready();
    expect(document.querySelector('[data-locked-fields]')!.textContent).toContain('Bakkerij Jansen (bij verzending)');
    expect(argsOf('get_printed_relation')).toEqual([{ documentId: 'i-1' }]);
    cleanup();
    bridge.uninstall();
    setup(draft({ id: 'i-2', business_id: 'b-1' }), handlers);
    await ready();
    expect((screen.getByLabelText('Klant *') as HTMLSelectElement).selectedOptions[0]!.textContent).toBe('Bakkerij Jansen');
  });

  it('stays read-only when a once-sent invoice carries the word draft, and offers no delete', async () => {
    // Stored so by an older version of the program; the core keeps its content.
    setup(draft({ status: 'draft', sent_at: '2026-03-02T09:00:00+00:00' }));
    await ready();
    expect(screen.queryByLabelText('Klant *')).toBeNull();
    expect(action('Opslaan').disabled).toBe(true);
    expect(action('Verwijderen').disabled).toBe(true);
    expect(action('Creditnota maken').disabled).toBe(false);
  });

  it.each([
    ['credited in full', 0, true, 'Deze factuur is volledig gecrediteerd; er staat niets meer open.'],
    ['partly credited', 4520, false, 'Markeren als betaald (nog € 45,20 open)'],
  ])('offers marking paid by what a sent invoice still asks: %s', async (_name, outstanding, disabled, title) => {
    setup(draft({ status: 'overdue', sent_at: '2026-03-02T09:00:00+00:00', total: 14520, outstanding }));
    await ready();
    const paid = document.querySelector('[data-action-id="paid"]') as HTMLButtonElement;
    expect(paid.disabled).toBe(disabled);
    expect(paid.title).toBe(title);
  });

  // The core's standing, what it still asks and what may still be credited, as the editor shows them.
  it.each([
    ['credited in full', { outstanding: 0, creditable: 0 }, 'Gecrediteerd', null, 'Markeer betaald', NOTHING_TO_CREDIT],
    ['partly credited', { outstanding: 4520, creditable: 4520 }, 'Verlopen', 'Nog € 45,20 te betalen van € 145,20', 'Markeer betaald (€ 45,20)', null],
    ['a draft credit note takes the rest', { outstanding: 14520, creditable: 0 }, 'Verlopen', null, 'Markeer betaald', NOTHING_TO_CREDIT],
    ['nothing credited', { outstanding: 14520, creditable: 14520 }, 'Verlopen', null, 'Markeer betaald', null],
  ])('shows where a sent invoice stands: %s', async (_name, over, badge, left, paidLabel, creditRefusal) => {
    setup(draft({ status: 'overdue', sent_at: '2026-03-02T09:00:00+00:00', total: 14520, ...over }));
    const heading = (await ready()).parentElement!;
    expect(within(heading).getByText(badge)).toBeTruthy();
    expect(heading.querySelector('[data-outstanding]')?.textContent ?? null).toBe(left);
    expect((document.querySelector('[data-action-id="paid"]') as HTMLButtonElement).getAttribute('aria-label')).toBe(paidLabel);
    const credit = action('Creditnota maken');
    expect(credit.disabled).toBe(creditRefusal !== null);
    if (creditRefusal !== null) expect(credit.title).toBe(creditRefusal);
  });

  it('names what is still open when a partly credited invoice is marked paid', async () => {
    setup(draft({ status: 'sent', sent_at: '2026-03-02T09:00:00+00:00', total: 14520, outstanding: 4520 }));
    await ready();
    fireEvent.click(action('Markeer betaald (€ 45,20)'));
    const dialog = within(await screen.findByRole('dialog', { name: 'Factuur betaald markeren' }));
    expect(
      dialog.getByText('Weet je zeker dat je deze factuur als betaald wilt markeren? Er staat nog € 45,20 open.'),
    ).toBeTruthy();
  });

  it('shows "Fout bij markeren als betaald." when the status change fails', async () => {
    setup(draft({ status: 'overdue' }), { update_invoice_status: () => { throw ' '; } });
    await ready();
    fireEvent.click(action('Markeer betaald'));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Markeer betaald' }));
    expect(await screen.findByText('Fout bij markeren als betaald.')).toBeTruthy();
  });

  it('shows the quote it came from and its credit notes', async () => {
    creditNotes = [
      creditNote({ id: 'c1', original_invoice_id: 'i-1', status: 'sent', total: 2000 }),
      creditNote({ id: 'c2', original_invoice_id: 'other' }),
    ];
    const props = setup(sent(), {
      get_offerte_for_invoice: () => ({ offerte_id: 'o-1', offerte_number: 'OFF-2026-004' }),
    });
    await ready();
    const strip = within(document.querySelector('[data-source-offerte]') as HTMLElement);
    expect(strip.getByText('Omgezet van offerte OFF-2026-004')).toBeTruthy();
    fireEvent.click(strip.getByRole('button', { name: 'Offerte openen' }));
    expect(props.onOpenOfferte).toHaveBeenCalledWith('o-1');

    const card = within(document.querySelector('[data-credit-notes]') as HTMLElement);
    expect(card.queryByText('CN-2026-c2')).toBeNull();
    fireEvent.click(card.getByText('CN-2026-c1'));
    expect(props.onOpenCreditNote).toHaveBeenCalledWith(creditNotes[0]);
    expect(card.getByText('€ 20,00')).toBeTruthy();

    props.onOpenOfferte.mockRejectedValueOnce('Offerte niet gevonden.');
    fireEvent.click(strip.getByRole('button', { name: 'Offerte openen' }));
    expect(await screen.findByText('Kon offerte niet openen. Probeer het opnieuw.')).toBeTruthy();
  });

  it('shows "Laden mislukt. Probeer opnieuw." when loading fails', async () => {
    setup(sent(), { get_invoice_lines: () => { throw 'weg'; } });
    expect(await screen.findByText('Laden mislukt. Probeer opnieuw.')).toBeTruthy();
  });
});

describe('a paid invoice', () => {
  const paidInvoice = () =>
    draft({ status: 'paid', sent_at: '2026-03-02T09:00:00+00:00', paid_at: '2026-03-10T12:00:00+00:00' });

  it('corrects its payment date under the checks of marking paid, and stays paid', async () => {
    stored = [paidInvoice()];
    const props = setup(paidInvoice(), {
      update_invoice_status: (args) => {
        stored = stored.map((i) => (i.id === args.invoiceId ? { ...i, paid_at: `${String(args.paymentDate)}T12:00:00+00:00` } : i));
        return null;
      },
    });
    await ready();
    expect(action('Betaald').disabled).toBe(true);
    expect(action('Betaaldatum wijzigen').disabled).toBe(false);

    fireEvent.click(action('Betaaldatum wijzigen'));
    let dialog = within(await screen.findByRole('dialog', { name: 'Betaaldatum wijzigen' }));
    expect(dialog.getByText('Nu staat 10-03-2026 als betaaldatum. Op welke dag is deze factuur betaald?')).toBeTruthy();
    const paidOn = () => dialog.getByLabelText('Betaaldatum') as HTMLInputElement;
    const confirm = () => dialog.getByRole('button', { name: 'Betaaldatum opslaan' }) as HTMLButtonElement;
    // It starts at the stored day.
    expect(paidOn().value).toBe('2026-03-10');
    for (const [date, refusal] of [
      [addDays(localToday(), 1), 'De betaaldatum kan niet in de toekomst liggen.'],
      ['2026-02-28', 'De betaaldatum kan niet voor de factuurdatum liggen.'],
    ] as const) {
      fireEvent.change(paidOn(), { target: { value: date } });
      expect(dialog.getByRole('alert').textContent).toBe(refusal);
      expect(confirm().disabled).toBe(true);
    }
    // Cancelled, or the same day again: nothing is sent.
    fireEvent.click(dialog.getByRole('button', { name: 'Annuleren' }));
    fireEvent.click(action('Betaaldatum wijzigen'));
    dialog = within(await screen.findByRole('dialog', { name: 'Betaaldatum wijzigen' }));
    fireEvent.click(confirm());
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(argsOf('update_invoice_status')).toEqual([]);

    fireEvent.click(action('Betaaldatum wijzigen'));
    dialog = within(await screen.findByRole('dialog', { name: 'Betaaldatum wijzigen' }));
    fireEvent.change(paidOn(), { target: { value: '2026-03-01' } });
    fireEvent.click(confirm());
    await waitFor(() => expect(argsOf('update_invoice_status')).toEqual([{ invoiceId: 'i-1', status: 'paid', paymentDate: '2026-03-01' }]));
    await waitFor(() => expect(props.onSave).toHaveBeenCalledTimes(1));
    // The record read back: the question now starts at the corrected day.
    fireEvent.click(action('Betaaldatum wijzigen'));
    dialog = within(await screen.findByRole('dialog', { name: 'Betaaldatum wijzigen' }));
    expect(paidOn().value).toBe('2026-03-01');
    expect(action('Betaald').disabled).toBe(true);
  });

  it("shows the core's refusal, and is offered to a paid invoice only", async () => {
    stored = [paidInvoice()];
    setup(paidInvoice(), {
      update_invoice_status: () => {
        throw 'De betaaldatum kan niet voor de factuurdatum liggen.';
      },
    });
    await ready();
    fireEvent.click(action('Betaaldatum wijzigen'));
    const dialog = within(await screen.findByRole('dialog', { name: 'Betaaldatum wijzigen' }));
    fireEvent.change(dialog.getByLabelText('Betaaldatum'), { target: { value: '2026-03-05' } });
    fireEvent.click(dialog.getByRole('button', { name: 'Betaaldatum opslaan' }));
    expect(await screen.findByText('De betaaldatum kan niet voor de factuurdatum liggen.')).toBeTruthy();
    cleanup();
    bridge.uninstall();
    setup(draft({ status: 'sent', sent_at: '2026-03-02T09:00:00+00:00' }));
    await ready();
    expect(screen.queryByRole('button', { name: 'Betaaldatum wijzigen' })).toBeNull();
  });
});
