import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CreditNote, CreditNoteLine } from '../api/creditNotes';
import type { Invoice, InvoiceLine } from '../api/invoices';
import { COMPANY, business, creditNote, invoice, invoiceLine } from '../api/testing/records';
import { localToday } from '../domain/documentDates';
import { lineField as field, lineRow, typeNumber } from '../kit/lines/testing';
import { ToastProvider } from '../kit/toast';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { CreditNoteEditor } from './CreditNoteEditor';

let bridge: FakeBridge;
let invoices: Invoice[];
let notes: CreditNote[];
let storedLines: Record<string, CreditNoteLine[]>;

// 1,5 × € 10,03 at 21 %: 1505 + 316 = 1821 cents, made by the same rule as the credit note's.
const INVOICE = invoice({
  id: 'i-1',
  invoice_number: 'INV-2026-0003',
  status: 'sent',
  invoice_date: '2026-03-01',
  subtotal: 1505,
  vat_total: 316,
  total: 1821,
});
const INVOICE_LINES: InvoiceLine[] = [
  invoiceLine({ id: 'l-1', invoice_id: 'i-1', description: 'Ontwerp', quantity: 1.5, unit_price: 1003, total: 1505 }),
];

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  invoices = [INVOICE];
  notes = [];
  storedLines = {};
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

function setup(
  given: CreditNote | null,
  handlers: Record<string, FakeHandler> = {},
  original: { invoice: Invoice | null; lines: InvoiceLine[] | null } = { invoice: INVOICE, lines: INVOICE_LINES },
) {
  bridge = installFakeBridge({
    get_company: () => COMPANY,
    get_businesses: () => [business({ id: 'b-1', name: 'Bakkerij Jansen' })],
    // As the core lists them: what may still be credited is the total less every credit note on it.
    get_invoices: (args) =>
      (args.invoiceId ? invoices.filter((i) => i.id === args.invoiceId) : invoices).map((i) => ({
        ...i,
        creditable: Math.max(i.total - notes.filter((n) => n.original_invoice_id === i.id).reduce((s, n) => s + n.total, 0), 0),
      })),
    get_credit_notes: (args) => (args.invoiceId ? notes.filter((n) => n.original_invoice_id === args.invoiceId) : notes),
    get_credit_note_lines: (args) => storedLines[String(args.creditNoteId)] ?? [],
    create_credit_note_with_lines: (args) => {
      const r = args.request as { original_invoice_id: string; credit_note_date: string; lines: CreditNoteLine[] };
      const created = creditNote({ id: 'cn-new', original_invoice_id: r.original_invoice_id, credit_note_number: 'CN-2026-0001', credit_note_date: r.credit_note_date });
      notes = [...notes, created];
      storedLines['cn-new'] = r.lines.map((l, i) => ({ ...l, id: `s${i}`, credit_note_id: 'cn-new' }));
      return created;
    },
    check_credit_note: () => null,
    update_credit_note: () => null,
    update_credit_note_lines: () => null,
    update_credit_note_status: (args) => {
      notes = notes.map((n) => (n.id === args.creditNoteId ? { ...n, status: 'sent', sent_at: '2025-12-14T10:00:00+00:00' } : n));
      return null;
    },
    delete_credit_note: () => null,
    telemetry_record_feature: () => null,
    'plugin:dialog|ask': () => true,
    ...handlers,
  });
  const props = { onClose: vi.fn(), onSave: vi.fn(), onOpenInvoice: vi.fn() };
  render(
    <ToastProvider>
      <CreditNoteEditor
        creditNote={given}
        originalInvoice={original.invoice}
        originalInvoiceLines={original.lines}
        {...props}
      />
    </ToastProvider>,
  );
  return props;
}

const ready = () => screen.findByRole('heading', { level: 1 });
const action = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const argsOf = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const limitLine = () => document.querySelector('[data-credit-limit]')?.textContent;
const writes = () =>
  bridge.commands().filter((c) => ['create_credit_note_with_lines', 'update_credit_note', 'update_credit_note_lines'].includes(c));

/** A saved draft against INVOICE with one stored line of the given amounts. */
function savedDraft(quantity: number, unitPrice: number, over: Partial<CreditNote> = {}) {
  const cn = creditNote({ id: 'cn-1', original_invoice_id: 'i-1', credit_note_date: '2026-03-05', ...over });
  notes = [...notes, cn];
  storedLines['cn-1'] = [
    { id: 'x1', credit_note_id: 'cn-1', description: 'Korting', quantity, unit_price: unitPrice, vat_rate: 21, total: 0, created_at: null },
  ];
  return cn;
}

describe('a new credit note', () => {
  it('prefills a full credit, and saving it unchanged credits the invoice in full', async () => {
    const props = setup(null);
    expect((await ready()).textContent).toBe('Nieuwe creditnota');
    expect(screen.getByText('Creditering op factuur INV-2026-0003')).toBeTruthy();
    expect(document.querySelector('[data-relation]')!.textContent).toBe('Bakkerij Jansen');
    expect((screen.getByLabelText('Creditnotadatum *') as HTMLInputElement).value).toBe(localToday());
    expect(field(0, 'Prijs per stuk').value).toBe('10,03');
    expect(limitLine()).toBe('Factuurbedrag € 18,21 · nog te crediteren € 18,21');
    expect(document.querySelector('[data-total="total"]')!.textContent).toBe('€ 18,21');
    expect(action('Opslaan').className).toContain('btn-primary');

    fireEvent.click(action('Opslaan'));
    await screen.findByRole('heading', { name: 'Creditnota CN-2026-0001' });
    expect(argsOf('create_credit_note_with_lines')).toEqual([
      {
        request: {
          original_invoice_id: 'i-1',
          credit_note_date: localToday(),
          notes: null,
          lines: [
            { id: null, credit_note_id: null, description: 'Ontwerp', quantity: 1.5, unit_price: 1003, vat_rate: 21, total: 1505, created_at: null },
          ],
        },
      },
    ]);
    expect(argsOf('telemetry_record_feature')).toEqual([{ name: 'credit_note_created', meta: null }]);
    expect(props.onSave).toHaveBeenCalledTimes(1);
    expect(props.onClose).not.toHaveBeenCalled();
  });

  it('is over the limit by one cent more, and lowering a line enables saving again', async () => {
    setup(null);
    await ready();
    typeNumber(0, 'Prijs per stuk', '10,04');
    // 1,5 × 1004 = 1506, VAT 316: 1822, one cent above 1821.
    expect(document.querySelector('[data-total="total"]')!.textContent).toBe('€ 18,22');
    expect(action('Opslaan').disabled).toBe(true);
    expect(action('Opslaan').title).toBe('Het bedrag is hoger dan wat er nog te crediteren valt op deze factuur.');
    expect(
      screen.getByText(
        'Het totaal van deze creditnota (€ 18,22) is hoger dan wat er nog te crediteren valt op factuur INV-2026-0003 (€ 18,21). Verlaag het aantal of de prijs op de regels hieronder.',
      ),
    ).toBeTruthy();
    expect(document.querySelector('[data-remaining]')!.className).toContain('text-danger');
    typeNumber(0, 'Aantal', '1');
    expect(action('Opslaan').disabled).toBe(false);
    expect(writes()).toEqual([]);
  });

  it('counts other credit notes, drafts included, against what remains', async () => {
    notes = [
      creditNote({ id: 'd', original_invoice_id: 'i-1', status: 'draft', total: 821 }),
      creditNote({ id: 'z', original_invoice_id: 'other', total: 5000 }),
    ];
    setup(null);
    await ready();
    expect(limitLine()).toBe('Factuurbedrag € 18,21 · al gecrediteerd € 8,21 · nog te crediteren € 10,00');
    expect(action('Opslaan').disabled).toBe(true);
    // An incomplete line with an amount still counts in the preview.
    typeNumber(0, 'Aantal', '0,5');
    expect(action('Opslaan').disabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    typeNumber(1, 'Prijs per stuk', '50');
    expect(action('Opslaan').disabled).toBe(true);
  });

  it('refuses before any write when another credit note took the rest meanwhile', async () => {
    setup(null);
    await ready();
    notes = [creditNote({ id: 'late', original_invoice_id: 'i-1', status: 'draft', total: 1 })];
    fireEvent.click(action('Opslaan'));
    expect(
      await screen.findByText(
        'Het totaal van deze creditnota (€ 18,21) is hoger dan wat er nog te crediteren valt op factuur INV-2026-0003 (€ 18,20).',
      ),
    ).toBeTruthy();
    expect(writes()).toEqual([]);
  });

  // The line rules are the core's: its check answers before any write, and
  // its refusal is shown as a refused save. A price below a cent is the
  // field's own reason and reaches no command at all.
  const ZERO_LINE = 'De regel "Afronding" komt uit op € 0,00. Verhoog het aantal of de prijs.';
  it.each([
    ['a line that comes to € 0,00', ['Afronding', '0,001', '1'], `Fout bij opslaan: ${ZERO_LINE}`, 1],
    ['a price below one cent', ['Korting', '1', '0,001'], 'Een prijs is in hele centen: typ hoogstens twee cijfers achter de komma, bijvoorbeeld 0,00.', 0],
  ])('refuses %s without a write', async (_, [description, quantity, price], text, checks) => {
    const core = {
      check_credit_note: (args: Record<string, unknown>) => {
        if ((args.lines as CreditNoteLine[]).some((l) => l.total < 1)) throw ZERO_LINE;
        return null;
      },
    };
    setup(null, core, { invoice: INVOICE, lines: null });
    await ready();
    fireEvent.change(field(0, 'Omschrijving'), { target: { value: description! } });
    typeNumber(0, 'Aantal', quantity!);
    typeNumber(0, 'Prijs per stuk', price!);
    fireEvent.click(action('Opslaan'));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(writes()).toEqual([]);
    expect(argsOf('check_credit_note')).toHaveLength(checks);
    if (checks > 0) {
      expect(argsOf('check_credit_note')[0]).toEqual({
        invoiceId: 'i-1',
        creditNoteId: undefined,
        creditNoteDate: localToday(),
        lines: [
          { id: null, credit_note_id: null, description: 'Afronding', quantity: 0.001, unit_price: 100, vat_rate: 21, total: 0, created_at: null },
        ],
      });
    }
  });

  it('keeps a price of 12,345 euros as typed with its reason, never 12,35 unasked, and "-3" likewise', async () => {
    setup(null, {}, { invoice: INVOICE, lines: null });
    await ready();
    fireEvent.change(field(0, 'Omschrijving'), { target: { value: 'Korting' } });
    typeNumber(0, 'Aantal', '-3');
    expect(field(0, 'Aantal').value).toBe('-3');
    expect(screen.getByText('Het aantal moet groter dan 0 zijn.')).toBeTruthy();
    typeNumber(0, 'Aantal', '1');
    typeNumber(0, 'Prijs per stuk', '12,345');
    expect(field(0, 'Prijs per stuk').value).toBe('12,345');
    expect(
      screen.getByText('Een prijs is in hele centen: typ hoogstens twee cijfers achter de komma, bijvoorbeeld 12,34.'),
    ).toBeTruthy();
    fireEvent.click(action('Opslaan'));
    await new Promise((r) => setTimeout(r, 20));
    expect(writes()).toEqual([]);
    typeNumber(0, 'Prijs per stuk', '12,35');
    fireEvent.click(action('Opslaan'));
    await screen.findByRole('heading', { name: 'Creditnota CN-2026-0001' });
    const [{ request }] = argsOf('create_credit_note_with_lines') as [{ request: { lines: CreditNoteLine[] } }];
    expect(request.lines[0]).toMatchObject({ unit_price: 1235, total: 1235 });
  });

  it('creates once for a double click, and a failed read-back does not create again', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    let readFails = true;
    const base = { get_credit_note_lines: () => { if (readFails) throw 'database is locked'; return []; } };
    setup(null, {
      ...base,
      create_credit_note_with_lines: async () => {
        await gate;
        return creditNote({ id: 'cn-new', original_invoice_id: 'i-1', credit_note_number: 'CN-2026-0001' });
      },
    });
    await ready();
    fireEvent.click(action('Opslaan'));
    fireEvent.click(action('Opslaan'));
    await act(async () => release());
    await screen.findByRole('heading', { name: 'Creditnota CN-2026-0001' });
    readFails = false;
    fireEvent.change(screen.getByLabelText('Notities'), { target: { value: 'Korting' } });
    fireEvent.click(action('Opslaan'));
    await waitFor(() => expect(argsOf('update_credit_note_lines')).toHaveLength(1));
    expect(argsOf('create_credit_note_with_lines')).toHaveLength(1);
    expect(argsOf('update_credit_note')).toEqual([{ request: { id: 'cn-new', credit_note_date: localToday(), notes: 'Korting' } }]);
  });
});

describe('a saved draft', () => {
  it('refuses a date before the invoice before storing anything', async () => {
    const cn = savedDraft(1, 1000);
    const early =
      'De creditnotadatum (2026-02-28) ligt vóór de factuurdatum (2026-03-01). Een creditnota kan niet eerder zijn dan de factuur die hij corrigeert.';
    const core = {
      check_credit_note: (args: Record<string, unknown>) => {
        if (args.creditNoteId === 'cn-1' && args.invoiceId === undefined && args.creditNoteDate === '2026-02-28') throw early;
        return null;
      },
    };
    setup(cn, core, { invoice: null, lines: null });
    await ready();
    fireEvent.change(screen.getByLabelText('Creditnotadatum *'), { target: { value: '2026-02-28' } });
    fireEvent.click(action('Opslaan'));
    expect(
      await screen.findByText(
        'Fout bij opslaan: De creditnotadatum (2026-02-28) ligt vóór de factuurdatum (2026-03-01). Een creditnota kan niet eerder zijn dan de factuur die hij corrigeert.',
      ),
    ).toBeTruthy();
    expect(writes()).toEqual([]);
    expect(action('Opslaan').disabled).toBe(false);
  });

  it('leaves a line priced 0 out without a word; with no line left it says so', async () => {
    setup(savedDraft(1, 1000), {}, { invoice: null, lines: null });
    await ready();
    fireEvent.click(screen.getByRole('button', { name: 'Regel toevoegen' }));
    fireEvent.change(field(1, 'Omschrijving'), { target: { value: 'Gratis' } });
    fireEvent.click(action('Opslaan'));
    await waitFor(() => expect(argsOf('update_credit_note_lines')).toHaveLength(1));
    expect((argsOf('update_credit_note_lines')[0]!.lines as CreditNoteLine[]).map((l) => l.description)).toEqual(['Korting']);
    typeNumber(0, 'Prijs per stuk', '0');
    expect(action('Opslaan').disabled).toBe(true);
    expect(action('Opslaan').title).toBe('Voeg ten minste één regel toe met omschrijving, aantal en prijs.');
    fireEvent.click(action('Opslaan'));
    expect(argsOf('update_credit_note_lines')).toHaveLength(1);
  });

  it.each([
    ['the stored credit note itself', true],
    ['a new credit note on the same invoice', false],
  ])('%s shows the rest after every stored credit note of the invoice', async (_, stored) => {
    notes = [creditNote({ id: 'cn-0', original_invoice_id: 'i-1', status: 'sent', total: 821 })];
    const cn = savedDraft(1, 500, { total: 500 });
    if (!stored) notes = notes.filter((n) => n.id !== cn.id).concat({ ...cn, id: 'cn-2' });
    setup(stored ? cn : null, {}, stored ? { invoice: null, lines: null } : undefined);
    await ready();
    expect(limitLine()).toBe('Factuurbedrag € 18,21 · al gecrediteerd € 13,21 · nog te crediteren € 5,00');
  });

  it('re-saves lines that use the whole invoice: its own old total does not count', async () => {
    const cn = savedDraft(1.5, 1003, { total: 1821 });
    setup(cn, {}, { invoice: null, lines: null });
    await ready();
    // Shown: what remains after it; the limit of its save leaves it out.
    expect(limitLine()).toBe('Factuurbedrag € 18,21 · al gecrediteerd € 18,21 · nog te crediteren € 0,00');
    expect(document.querySelector('[data-remaining]')!.className).not.toContain('text-danger');
    fireEvent.change(screen.getByLabelText('Notities'), { target: { value: 'Volledig' } });
    fireEvent.click(action('Opslaan'));
    await waitFor(() => expect(argsOf('update_credit_note_lines')).toHaveLength(1));
    expect(writes()).toEqual(['update_credit_note', 'update_credit_note_lines']);
  });

  // The room the core gives, here less than the visible credit notes leave:
  // the editor follows it and adds back only the note's own stored amount.
  it.each([
    // At 21 %: 8,26 comes to € 9,99 and 8,27 to € 10,01; 12,40 to € 15,00 exactly, 12,41 to € 15,02.
    ['a new credit note', false, '€ 10,00', '8,26', '8,27'],
    ['the stored draft of € 5,00 itself', true, '€ 10,00', '12,40', '12,41'],
  ])('%s takes what may be credited from the core', async (_, stored, shown, fits, over) => {
    const cn = savedDraft(1, 500, { total: 500 });
    if (!stored) notes = [];
    const core = { get_invoices: () => [{ ...INVOICE, creditable: 1000 }] };
    setup(stored ? cn : null, core, stored ? { invoice: null, lines: null } : undefined);
    await ready();
    expect(document.querySelector('[data-remaining]')!.textContent).toBe(shown);
    fireEvent.change(field(0, 'Omschrijving'), { target: { value: 'Korting' } });
    typeNumber(0, 'Aantal', '1');
    typeNumber(0, 'Prijs per stuk', fits);
    expect(action('Opslaan').disabled).toBe(false);
    typeNumber(0, 'Prijs per stuk', over);
    expect(action('Opslaan').disabled).toBe(true);
    expect(action('Opslaan').title).toBe('Het bedrag is hoger dan wat er nog te crediteren valt op deze factuur.');
    expect(writes()).toEqual([]);
  });

  it('saves before marking sent, then is read-only', async () => {
    const cn = savedDraft(1, 1000);
    const props = setup(cn, {}, { invoice: null, lines: null });
    await ready();
    expect(action('Markeer als verzonden').className).toContain('btn-primary');
    typeNumber(0, 'Aantal', '1,5');
    fireEvent.click(action('Markeer als verzonden'));
    await screen.findByText('Deze creditnota is definitief verzonden op 14 december 2025 en kan niet meer worden gewijzigd.');
    expect(bridge.commands().filter((c) => c.startsWith('update_credit_note'))).toEqual([
      'update_credit_note',
      'update_credit_note_lines',
      'update_credit_note_status',
    ]);
    expect(argsOf('plugin:dialog|ask')[0]).toEqual({
      message: 'Weet je zeker dat je deze creditnota als verzonden wilt markeren? Daarna kan hij niet meer worden gewijzigd.',
      title: 'Creditnota markeren als verzonden',
      kind: 'info',
    });
    // Sent: values as text, no fields.
    expect(lineRow(0).queryByLabelText('Aantal')).toBeNull();
    expect(screen.queryByLabelText('Creditnotadatum *')).toBeNull();
    expect(document.querySelector('[data-line-text="unit_price"]')!.textContent).toBe('€ 10,00');
    expect(action('Verwijderen').title).toBe("Verzonden creditnota's kunnen niet worden verwijderd.");
    expect(action('Opslaan').title).toBe("Verzonden creditnota's kunnen niet meer worden bewerkt.");
    expect(props.onSave).toHaveBeenCalledTimes(2);
    // Its invoice and that invoice's credit notes are read by the invoice's id, never as the whole lists.
    const reads = bridge.calls.filter((c) => c.cmd === 'get_invoices' || c.cmd === 'get_credit_notes');
    expect(reads.length).toBeGreaterThanOrEqual(4);
    expect(reads.map((c) => [c.cmd, c.args.invoiceId])).toEqual(reads.map((c) => [c.cmd, 'i-1']));
    fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
    expect(props.onClose).toHaveBeenCalled();
  });

  it('shows the relation a sent credit note printed', async () => {
    const cn = savedDraft(1, 1000, { status: 'sent', sent_at: '2025-12-14T10:00:00+00:00' });
    setup(cn, { get_printed_relation: () => business({ id: 'b-1', name: 'Bakkerij Jansen (bij verzending)' }) }, { invoice: null, lines: null });
    await ready();
    expect(document.querySelector('[data-relation]')!.textContent).toBe('Bakkerij Jansen (bij verzending)');
    expect(argsOf('get_printed_relation')).toEqual([{ documentId: 'cn-1' }]);
  });

  it('stays read-only when a once-sent credit note carries the word draft', async () => {
    // Stored so by an older version of the program; the core keeps its content.
    const cn = savedDraft(1, 1000, { sent_at: '2025-12-14T10:00:00+00:00' });
    setup(cn, {}, { invoice: null, lines: null });
    await ready();
    expect(screen.queryByLabelText('Creditnotadatum *')).toBeNull();
    expect(action('Verwijderen').disabled).toBe(true);
    expect(action('Opslaan').title).toBe("Verzonden creditnota's kunnen niet meer worden bewerkt.");
  });

  it('deletes after the question; a refusal shows its text', async () => {
    const cn = savedDraft(1, 1000);
    const props = setup(cn, {}, { invoice: null, lines: null });
    await ready();
    fireEvent.click(action('Verwijderen'));
    await waitFor(() => expect(props.onClose).toHaveBeenCalled());
    expect(argsOf('delete_credit_note')).toEqual([{ id: 'cn-1' }]);
    expect(argsOf('plugin:dialog|ask')[0]).toEqual({
      message: 'Weet je zeker dat je creditnota CN-2026-cn-1 wilt verwijderen?',
      title: 'Creditnota verwijderen',
      kind: 'warning',
    });
    cleanup();
    setup(cn, { delete_credit_note: () => { throw "Alleen concept-creditnota's kunnen worden verwijderd."; } }, { invoice: null, lines: null });
    await ready();
    fireEvent.click(action('Verwijderen'));
    expect(await screen.findByText("Alleen concept-creditnota's kunnen worden verwijderd.")).toBeTruthy();
  });

  it('shows "-" for a relation no longer active and opens its invoice', async () => {
    const cn = savedDraft(1, 1000, { business_id: 'b-gone' });
    const props = setup(cn, {}, { invoice: null, lines: null });
    await ready();
    expect(document.querySelector('[data-relation]')!.textContent).toBe('-');
    fireEvent.click(screen.getByRole('button', { name: 'Factuur openen' }));
    expect(props.onOpenInvoice).toHaveBeenCalledWith('i-1');
  });

  // A new credit note prefilled from its invoice is unsaved work: each way out asks first.
  it.each([
    ['Terug', 'onClose'],
    ['Factuur openen', 'onOpenInvoice'],
  ] as const)('"%s" asks before unsaved work is left', async (button, callback) => {
    let answer = false;
    const props = setup(null, { 'plugin:dialog|ask': () => answer });
    await ready();
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(argsOf('plugin:dialog|ask')).toHaveLength(1));
    expect(argsOf('plugin:dialog|ask')[0]).toMatchObject({ title: 'Niet-opgeslagen wijzigingen', kind: 'warning' });
    expect(props[callback]).not.toHaveBeenCalled();
    answer = true;
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(props[callback]).toHaveBeenCalledTimes(1));
  });

  it('shows "Laden mislukt. Probeer opnieuw." when loading fails', async () => {
    setup(savedDraft(1, 1000), { get_credit_notes: () => { throw 'weg'; } });
    expect(await screen.findByText('Laden mislukt. Probeer opnieuw.')).toBeTruthy();
  });
});
