import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Business } from '../api/businesses';
import { business as relation } from '../api/testing/records';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { BusinessEditor } from './BusinessEditor';

let bridge: FakeBridge;
let alertSpy: ReturnType<typeof vi.fn<(message?: unknown) => void>>;
const onClose = vi.fn();
const onSave = vi.fn();

beforeEach(() => {
  alertSpy = vi.fn<(message?: unknown) => void>();
  vi.spyOn(window, 'alert').mockImplementation(alertSpy);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  onClose.mockReset();
  onSave.mockReset();
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.restoreAllMocks();
});

function setup(business: Business | null, handlers: Record<string, FakeHandler> = {}) {
  bridge = installFakeBridge({
    get_company: () => ({ id: 'company-1' }),
    create_business: ({ business: b }) => ({ ...(b as Business), id: 'new-id' }),
    update_business: () => null,
    telemetry_record_feature: () => null,
    ...handlers,
  });
  return render(<BusinessEditor business={business} onClose={onClose} onSave={onSave} />);
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const save = () => fireEvent.submit(document.getElementById('business-form')!);
const sent = (cmd: string) => bridge.calls.find((c) => c.cmd === cmd)?.args;

describe('an existing relation', () => {
  const stored = relation({
    name: 'Acme BV',
    kvk_number: '12345678',
    address: 'Keizersgracht 124, 1015 CX Amsterdam',
    country: 'Nederland',
    vat_number: 'NL123456789B01',
    payment_term: 14,
    notes: 'Belt graag',
    trade_name: 'Acme',
    legal_form: 'bv',
  });

  it('fills the form and writes the same relation back when nothing changed', async () => {
    setup(stored);
    expect(screen.getByRole('heading', { name: 'Relatie Bewerken' })).toBeTruthy();
    expect([field('Straat').value, field('Huisnummer').value, field('Postcode').value, field('Plaats').value]).toEqual(
      ['Keizersgracht', '124', '1015 CX', 'Amsterdam'],
    );
    expect(field('Land (ISO-code)').value).toBe('NL');
    save();
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    // The stored "Nederland" goes back as "NL"; every field the editor does not show is kept,
    // and its empty fields are left out.
    const { email: _e, phone: _p, website: _w, ...shown } = stored;
    expect(sent('update_business')).toEqual({ business: { ...shown, country: 'NL' } });
    expect(bridge.commands()).not.toContain('get_company');
    expect(bridge.commands()).not.toContain('telemetry_record_feature');
  });

  it('leaves cleared fields out, so they are stored empty', async () => {
    setup(stored);
    type('KvK-nummer', '');
    type('Btw-identificatienummer', ' ');
    type('Straat', '');
    type('Huisnummer', '');
    type('Postcode', '');
    type('Plaats', '');
    save();
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    const business = sent('update_business')!.business as Record<string, unknown>;
    for (const key of ['kvk_number', 'vat_number', 'address']) expect(business).not.toHaveProperty(key);
    expect(business.payment_term).toBe(14);
    expect(business.notes).toBe('Belt graag');
  });

  it('keeps a country code outside the list unless another is chosen', async () => {
    setup(relation({ country: 'SE' }));
    expect(field('Land (ISO-code)').value).toBe('SE');
    save();
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    expect((sent('update_business')!.business as Business).country).toBe('SE');
  });

  it('refills the form when another relation is handed in', () => {
    const view = setup(stored);
    view.rerender(
      <BusinessEditor business={relation({ name: 'Other', kvk_number: null })} onClose={onClose} onSave={onSave} />,
    );
    expect(field('Bedrijfsnaam').value).toBe('Other');
    expect(field('KvK-nummer').value).toBe('');
  });
});

describe('a new relation', () => {
  it('reads the company, creates the relation with cleaned numbers and records the feature', async () => {
    setup(null);
    expect(screen.getByRole('heading', { name: 'Nieuwe Relatie Toevoegen' })).toBeTruthy();
    expect((screen.getByLabelText('Klant') as HTMLInputElement).checked).toBe(true);
    type('Bedrijfsnaam', '  Bakkerij Jansen  ');
    type('KvK-nummer', '1234 5678');
    type('Btw-identificatienummer', 'nl 1234 56789 b01');
    type('Straat', 'Dorpsstraat');
    type('Plaats', 'Ons Dorp');
    type('Website', 'www.jansen.nl');
    fireEvent.click(screen.getByLabelText('Leverancier'));
    fireEvent.change(field('Land (ISO-code)'), { target: { value: 'BE' } });
    save();
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect(sent('create_business')).toEqual({
      business: {
        id: '',
        company_id: 'company-1',
        is_active: true,
        created_at: '',
        kvk_number: '12345678',
        vat_number: 'NL123456789B01',
        website: 'www.jansen.nl',
        address: 'Dorpsstraat, Ons Dorp',
        name: 'Bakkerij Jansen',
        country: 'BE',
        is_customer: true,
        is_supplier: true,
      },
    });
    await waitFor(() => expect(sent('telemetry_record_feature')).toEqual({ name: 'business_created', meta: null }));
  });

  it('an address pasted with its lines into the street fills the four fields, never run together', async () => {
    setup(null);
    type('Bedrijfsnaam', 'Bakkerij Jansen');
    fireEvent.paste(field('Straat'), { clipboardData: { getData: () => 'Keizersgracht 112\n1015 CX Amsterdam' } });
    expect([field('Straat').value, field('Huisnummer').value, field('Postcode').value, field('Plaats').value]).toEqual(
      ['Keizersgracht', '112', '1015 CX', 'Amsterdam'],
    );
    save();
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect((sent('create_business') as { business: Business }).business.address).toBe('Keizersgracht 112, 1015 CX Amsterdam');
  });

  it('a failing feature record does not fail the save', async () => {
    setup(null, {
      telemetry_record_feature: () => {
        throw 'offline';
      },
    });
    type('Bedrijfsnaam', 'Acme');
    save();
    await waitFor(() => expect(console.warn).toHaveBeenCalledWith('[Telemetry] recordFeature failed:', 'offline'));
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(alertSpy).not.toHaveBeenCalled();
  });
});

describe('checks and failures', () => {
  it.each([
    ['   ', {}, 'Vul een bedrijfsnaam in.'],
    ['Acme', { untickCustomer: true }, 'Selecteer ten minste één relatietype (Klant of Leverancier).'],
    ['Acme', { kvk: '1234567' }, 'KvK-nummer moet uit 8 cijfers bestaan.'],
    ['Acme', { kvk: '1234567a' }, 'KvK-nummer moet uit 8 cijfers bestaan.'],
    ['Acme', { vat: 'NL1' }, 'Btw-identificatienummer heeft een ongeldig formaat (bijv. NL000000000B01).'],
    ['Acme', { vat: 'N1234567' }, 'Btw-identificatienummer heeft een ongeldig formaat (bijv. NL000000000B01).'],
  ])('%j %j → %s', async (name, opts: { untickCustomer?: boolean; kvk?: string; vat?: string }, message) => {
    setup(null);
    type('Bedrijfsnaam', name);
    if (opts.untickCustomer) fireEvent.click(screen.getByLabelText('Klant'));
    if (opts.kvk) type('KvK-nummer', opts.kvk);
    if (opts.vat) type('Btw-identificatienummer', opts.vat);
    save();
    await waitFor(() => expect(alertSpy).toHaveBeenCalledWith(message));
    expect(bridge.calls).toEqual([]);
    expect((screen.getByRole('button', { name: 'Opslaan' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('shows a failed save, keeps the input and can save again', async () => {
    let fail = true;
    setup(relation(), {
      update_business: () => {
        if (fail) throw 'Bedrijfsnaam mag niet leeg zijn.';
        return null;
      },
    });
    type('Bedrijfsnaam', 'Nieuw');
    save();
    await waitFor(() => expect(alertSpy).toHaveBeenCalledWith('Bedrijfsnaam mag niet leeg zijn.'));
    expect(console.error).toHaveBeenCalledWith('Failed to save:', 'Bedrijfsnaam mag niet leeg zijn.');
    expect(onSave).not.toHaveBeenCalled();
    expect(field('Bedrijfsnaam').value).toBe('Nieuw');
    fail = false;
    save();
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
  });

  it('"Terug" and "Annuleren" close without saving', () => {
    setup(relation());
    fireEvent.click(screen.getByRole('button', { name: 'Terug' }));
    fireEvent.click(screen.getByRole('button', { name: 'Annuleren' }));
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(bridge.calls).toEqual([]);
  });
});
