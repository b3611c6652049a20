import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Business } from '../api/businesses';
import type { BusinessContact } from '../api/contacts';
import type { CreditNote } from '../api/creditNotes';
import type { Invoice } from '../api/invoices';
import {
  contact as contactPerson,
  creditNote as storedCreditNote,
  invoice as storedInvoice,
  business as relation,
} from '../api/testing/records';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { BusinessDetail } from './BusinessDetail';
import { initials, latestInvoices, outstanding, primaryContact, yearFigures } from './detailFigures';

// Of relation b1, sent and of no amount unless a case says otherwise.
const invoice = (over: Partial<Invoice> = {}): Invoice =>
  storedInvoice({
    business_id: 'b1',
    invoice_number: 'F-2026-001',
    invoice_date: '2026-02-01',
    due_date: '2026-03-03',
    status: 'sent',
    subtotal: 0,
    vat_total: 0,
    total: 0,
    ...over,
  });
const creditNote = (over: Partial<CreditNote> = {}): CreditNote =>
  storedCreditNote({
    business_id: 'b1',
    credit_note_number: 'C-2026-001',
    credit_note_date: '2026-02-10',
    status: 'sent',
    subtotal: 0,
    vat_total: 0,
    total: 0,
    ...over,
  });

// Mid-year, so every date below lies well inside its year in any time zone.
const NOW = new Date(2026, 5, 15, 12, 0, 0);

describe('year figures', () => {
  it.each([
    // [last year's invoices, this year's invoices, line]
    [[100000], [125000], { thisYear: 125000, lastYear: 100000, change: 25 }],
    [[100000], [50000], { thisYear: 50000, lastYear: 100000, change: -50 }],
    [[], [5000], { thisYear: 5000, lastYear: 0, change: 100 }],
    [[], [], { thisYear: 0, lastYear: 0, change: 0 }],
  ])('last year %j, this year %j', (last, current, expected) => {
    const invoices = [
      ...last.map((total, i) => invoice({ id: `l${i}`, invoice_date: '2025-06-01', total })),
      ...current.map((total, i) => invoice({ id: `c${i}`, invoice_date: '2026-03-01', total })),
    ];
    expect(yearFigures(invoices, [], NOW)).toEqual(expected);
  });

  it('leaves out drafts and cancelled invoices and subtracts sent credit notes of the period', () => {
    const invoices = [
      invoice({ id: 'a', status: 'paid', total: 10000, invoice_date: '2026-01-05' }),
      invoice({ id: 'b', status: 'draft', total: 99900, invoice_date: '2026-02-05' }),
      invoice({ id: 'c', status: 'cancelled', total: 99900, invoice_date: '2026-02-05' }),
      invoice({ id: 'd', status: 'overdue', total: 5000, invoice_date: '2026-02-05' }),
      invoice({ id: 'e', status: 'sent', total: 7000, invoice_date: '2024-12-31' }),
    ];
    const notes = [
      creditNote({ status: 'sent', total: 2000, credit_note_date: '2026-03-01' }),
      creditNote({ status: 'draft', total: 99900, credit_note_date: '2026-03-01' }),
      creditNote({ status: 'sent', total: 3000, credit_note_date: '2025-07-01' }),
    ];
    expect(yearFigures(invoices, notes, NOW)).toEqual({ thisYear: 13000, lastYear: -3000, change: 100 });
  });
});

describe('outstanding balance', () => {
  it("adds what the core says each open invoice still asks, and counts the open invoices the core says stand open", () => {
    // The core's figures: a is credited beyond its total (it stands as credited), b has 1000 of its sent credit notes off.
    const invoices = [
      invoice({ id: 'a', status: 'sent', total: 12100, outstanding: 0 }),
      invoice({ id: 'b', status: 'overdue', total: 5000, outstanding: 4000 }),
      invoice({ id: 'c', status: 'paid', total: 8000, outstanding: 0 }),
      invoice({ id: 'd', status: 'draft', total: 8000, outstanding: 0 }),
    ];
    expect(outstanding(invoices)).toEqual({ balance: 4000, openCount: 1 });
  });
});

describe('contacts and latest invoices', () => {
  it('takes the primary contact, else the first, else none', () => {
    const a = contactPerson({ id: 'a' });
    const b = contactPerson({ id: 'b', is_primary: true });
    expect(primaryContact([a, b])).toBe(b);
    expect(primaryContact([a])).toBe(a);
    expect(primaryContact([])).toBeNull();
  });

  it.each([
    ['jan', 'jansen', 'JJ'],
    ['', 'jansen', 'J'],
    ['', '', '?'],
  ])('initials of %j %j are %j', (first_name, last_name, text) => {
    expect(initials({ first_name, last_name })).toBe(text);
  });

  it('lists the newest five by invoice date, equal dates in their order', () => {
    const dates = ['2026-01-01', '2026-03-01', '2025-12-01', '2026-03-01', '2026-02-01', '2026-04-01', '2024-01-01'];
    const list = dates.map((invoice_date, i) => invoice({ id: `i${i}`, invoice_date }));
    expect(latestInvoices(list).map((i) => i.id)).toEqual(['i5', 'i1', 'i3', 'i4', 'i0']);
  });
});

describe('BusinessDetail', () => {
  let bridge: FakeBridge;
  const callbacks = {
    onClose: vi.fn(),
    onEdit: vi.fn(),
    onAddContact: vi.fn(),
    onViewContact: vi.fn(),
    onEditContact: vi.fn(),
  };

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(NOW);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const fn of Object.values(callbacks)) fn.mockReset();
  });
  afterEach(() => {
    cleanup();
    bridge?.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  async function setup(
    business: Business,
    data: { invoices?: Invoice[]; creditNotes?: CreditNote[]; contacts?: BusinessContact[] },
    handlers: Record<string, FakeHandler> = {},
  ) {
    bridge = installFakeBridge({
      // The core answers the relation's own documents.
      get_invoices: (args) => (data.invoices ?? []).filter((i) => i.business_id === args.businessId),
      get_credit_notes: (args) => (data.creditNotes ?? []).filter((c) => c.business_id === args.businessId),
      get_business_contacts: () => data.contacts ?? [],
      ...handlers,
    });
    const view = render(<BusinessDetail business={business} {...callbacks} />);
    await waitFor(() => expect(screen.queryByText('Laden...')).toBeNull());
    return view;
  }

  it('shows the relation with its figures, contacts and latest invoices', async () => {
    const acme = relation({
      address: 'Keizersgracht 124, 1015 CX Amsterdam',
      kvk_number: '12345678',
      website: 'www.acme.nl',
      email: 'info@acme.nl',
    });
    const primary = contactPerson({
      id: 'p2',
      first_name: 'Anna',
      middle_name: 'van de',
      last_name: 'Berg',
      is_primary: true,
      receives_invoices: true,
      role: 'Inkoper',
      phone: '06 1',
    });
    await setup(acme, {
      invoices: [
        invoice({ id: 'x', invoice_number: 'F-1', invoice_date: '2025-05-01', status: 'paid', total: 100000 }),
        invoice({ id: 'y', invoice_number: 'F-2', invoice_date: '2026-05-01', status: 'sent', total: 125000 }),
        invoice({ id: 'z', invoice_number: 'F-3', invoice_date: '2026-06-01', status: 'draft', total: 777 }),
        invoice({ id: 'o', business_id: 'other', invoice_number: 'F-9', status: 'sent', total: 999999 }),
      ],
      contacts: [primary, contactPerson({ id: 'p3', first_name: '', last_name: '' })],
    });

    expect(screen.getByRole('heading', { name: 'Acme', level: 1 })).toBeTruthy();
    expect(document.querySelector('[data-figure="ytd"]')!.textContent).toBe('€ 1.250,00');
    expect(screen.getByText('25,0% meer dan vorig jaar')).toBeTruthy();
    expect(document.querySelector('[data-figure="outstanding"]')!.textContent).toBe('€ 1.250,00');
    expect(screen.getByText('1 factuur nog te ontvangen')).toBeTruthy();

    const maps = screen.getByRole('link', { name: 'Open in Google Maps' });
    expect(maps.getAttribute('href')).toBe(
      'https://www.google.com/maps?q=Keizersgracht%20124%2C%201015%20CX%20Amsterdam',
    );
    expect(maps.getAttribute('target')).toBe('_blank');
    expect(screen.getByRole('link', { name: 'www.acme.nl' }).getAttribute('href')).toBe('https://www.acme.nl');
    expect(screen.getByRole('link', { name: 'info@acme.nl' }).getAttribute('href')).toBe('mailto:info@acme.nl');
    expect(screen.queryByText('BTW-ID')).toBeNull();
    expect(screen.getByText('BRANCHE')).toBeTruthy();
    expect(document.querySelector('[data-primary-contact]')!.textContent).toBe('Anna van de Berg06 1');

    const rows = document.querySelectorAll('[data-contact-row]');
    expect(rows[0]!.textContent).toContain('AB');
    expect(rows[0]!.textContent).toContain('Primair');
    expect(rows[0]!.textContent).toContain('Facturen');
    expect(rows[0]!.textContent).toContain('Inkoper');
    expect(rows[1]!.textContent!.startsWith('?')).toBe(true);

    const table = screen.getByRole('table');
    const invoiceRows = within(table).getAllByRole('row').slice(1).map((r) => r.textContent);
    expect(invoiceRows).toEqual([
      'F-301-06-2026€ 7,77Concept',
      'F-201-05-2026€ 1.250,00Verzonden',
      'F-101-05-2025€ 1.000,00Betaald',
    ]);
    expect(bridge.calls.find((c) => c.cmd === 'get_business_contacts')!.args).toEqual({ businessId: 'b1' });
    // The relation's own documents are asked for, not every invoice and credit note.
    expect(bridge.calls.find((c) => c.cmd === 'get_invoices')!.args).toEqual({ businessId: 'b1' });
    expect(bridge.calls.find((c) => c.cmd === 'get_credit_notes')!.args).toEqual({ businessId: 'b1' });
  });

  it.each([
    [[], [5000], 'Nieuw dit jaar'],
    [[], [], 'Geen data beschikbaar'],
    [[100000], [50000], '50,0% minder dan vorig jaar'],
    // The company's decimal comma, and no thousands separator in a percentage.
    [[10000], [115900], '1059,0% meer dan vorig jaar'],
  ])('comparison line for last year %j and this year %j', async (last, current, line) => {
    await setup(relation(), {
      invoices: [
        ...last.map((total, i) => invoice({ id: `l${i}`, invoice_date: '2025-06-01', total })),
        ...current.map((total, i) => invoice({ id: `c${i}`, invoice_date: '2026-03-01', total })),
      ],
    });
    expect(screen.getByText(line)).toBeTruthy();
  });

  it('takes where each invoice stands from the core: one credited in full is neither open nor "Verzonden"', async () => {
    await setup(relation(), {
      invoices: [
        invoice({ id: 'full', invoice_number: 'INV-2026-0008', status: 'sent', total: 14520, outstanding: 0 }),
        invoice({ id: 'open', invoice_number: 'INV-2026-0009', status: 'sent', total: 32700, outstanding: 32700 }),
      ],
    });
    expect(screen.getByText('1 factuur nog te ontvangen')).toBeTruthy();
    const row = (number: string) => within(screen.getByText(number).closest('tr') as HTMLElement);
    expect(row('INV-2026-0008').getByText('Gecrediteerd')).toBeTruthy();
    expect(row('INV-2026-0009').getByText('Verzonden')).toBeTruthy();
  });

  it('shows no comparison line when last year is below 0', async () => {
    await setup(relation(), {
      creditNotes: [creditNote({ credit_note_date: '2025-06-01', total: 1000 })],
    });
    for (const text of [/dan vorig jaar/, 'Nieuw dit jaar', 'Geen data beschikbaar']) {
      expect(screen.queryByText(text)).toBeNull();
    }
  });

  it('survives failed loads with empty states', async () => {
    await setup(relation(), {}, {
      get_invoices: () => {
        throw 'kapot';
      },
      get_business_contacts: () => {
        throw 'ook kapot';
      },
    });
    expect(console.error).toHaveBeenCalledWith('Failed to load invoices:', 'kapot');
    expect(console.error).toHaveBeenCalledWith('Failed to load contacts:', 'ook kapot');
    expect(screen.getByText('Geen facturen')).toBeTruthy();
    expect(screen.getByText('Geen contactpersonen')).toBeTruthy();
    expect(screen.getByText('PRIMAIR CONTACT').nextElementSibling!.textContent).toBe('-');
    expect(screen.getAllByText('Geen adres opgegeven')).toHaveLength(2);
    expect(document.querySelector('[data-figure="outstanding"]')!.textContent).toBe('€ 0,00');
  });

  it('asks the frame for the editor, the contact screens and to close', async () => {
    const acme = relation();
    const person = contactPerson();
    const view = await setup(acme, { contacts: [person] });
    fireEvent.click(screen.getAllByRole('button', { name: 'Bewerken' })[0]!);
    expect(callbacks.onEdit).toHaveBeenCalledWith(acme);
    fireEvent.click(within(document.querySelector('[data-contact-row]') as HTMLElement).getByText('Jan Jansen'));
    expect(callbacks.onViewContact).toHaveBeenCalledWith(person, acme);
    fireEvent.click(within(document.querySelector('[data-contact-row]') as HTMLElement).getByTitle('Bewerken'));
    expect(callbacks.onEditContact).toHaveBeenCalledWith(person, 'b1');
    expect(callbacks.onViewContact).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: /Contact Toevoegen/ }));
    expect(callbacks.onAddContact).toHaveBeenCalledWith('b1');
    fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
    expect(callbacks.onClose).toHaveBeenCalled();

    // A fresh copy of the relation loads everything again.
    view.rerender(<BusinessDetail business={{ ...acme }} {...callbacks} />);
    await waitFor(() => expect(bridge.commands().filter((c) => c === 'get_business_contacts')).toHaveLength(2));
    expect(bridge.commands().filter((c) => c === 'get_invoices')).toHaveLength(2);
  });

  it('offers the first contact from the empty state', async () => {
    await setup(relation(), {});
    expect(screen.getByText('PRIMAIR CONTACT').nextElementSibling!.textContent).toBe('-');
    fireEvent.click(screen.getByRole('button', { name: 'Voeg eerste contact toe' }));
    expect(callbacks.onAddContact).toHaveBeenCalledWith('b1');
  });
});
