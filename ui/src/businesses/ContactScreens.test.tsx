import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BusinessContact } from '../api/contacts';
import { contact as contactPerson, business as relation } from '../api/testing/records';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { ContactDetail } from './ContactDetail';
import { ContactEditor } from './ContactEditor';

let bridge: FakeBridge;
let alertSpy: ReturnType<typeof vi.fn<(message?: unknown) => void>>;
const onClose = vi.fn();
const onSave = vi.fn();
const onEdit = vi.fn();
const onDelete = vi.fn();

beforeEach(() => {
  alertSpy = vi.fn<(message?: unknown) => void>();
  vi.spyOn(window, 'alert').mockImplementation(alertSpy);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  for (const fn of [onClose, onSave, onEdit, onDelete]) fn.mockReset();
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.restoreAllMocks();
});

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const button = (name: string) => screen.getByText(name, { selector: 'button' }) as HTMLButtonElement;
const sent = (cmd: string) => bridge.calls.find((c) => c.cmd === cmd)?.args;

describe('ContactEditor', () => {
  function setup(contact: BusinessContact | null, handlers: Record<string, FakeHandler> = {}) {
    bridge = installFakeBridge({
      create_business_contact: ({ contact: c }) => ({ ...(c as BusinessContact), id: 'new' }),
      update_business_contact: ({ contact: c }) => c,
      ...handlers,
    });
    render(<ContactEditor contact={contact} businessId="b1" onClose={onClose} onSave={onSave} />);
  }
  const save = () => fireEvent.submit(document.getElementById('contact-form')!);

  it('sends a new contact with an empty id, trimmed names and without empty fields', async () => {
    setup(null);
    expect(screen.getByText('Nieuw Contact')).toBeTruthy();
    expect(button('Opslaan').getAttribute('form')).toBe('contact-form');
    type('Voornaam', '  Anna ');
    type('Tussenvoegsel', ' van de ');
    type('Achternaam', ' Berg  ');
    type('Direct e-mailadres', 'anna@berg.nl');
    fireEvent.click(field('Vrouw'));
    fireEvent.click(screen.getByLabelText(/Ontvangt facturen/));
    save();
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    const contact = sent('create_business_contact')!.contact;
    expect(contact).toEqual({
      id: '',
      business_id: 'b1',
      gender: 'female',
      first_name: 'Anna',
      middle_name: ' van de ',
      last_name: 'Berg',
      email: 'anna@berg.nl',
      is_primary: false,
      receives_invoices: true,
    });
    expect(Object.keys(contact as object)).toEqual([
      'id', 'business_id', 'gender', 'first_name', 'middle_name', 'last_name', 'email', 'is_primary', 'receives_invoices',
    ]);
  });

  it('updates an existing contact: "Geen voorkeur" leaves gender out, notes go back unchanged', async () => {
    const stored = contactPerson({ gender: 'male', notes: 'Alleen ochtenden\nniet op vrijdag', role: 'CFO', is_primary: true });
    setup(stored);
    expect(screen.getByText('Contact Bewerken')).toBeTruthy();
    expect(field('Man').checked).toBe(true);
    expect(field('Functie').value).toBe('CFO');
    fireEvent.click(field('Geen voorkeur'));
    save();
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect(sent('update_business_contact')).toEqual({
      contact: {
        id: 'p1',
        business_id: 'b1',
        first_name: 'Jan',
        last_name: 'Jansen',
        role: 'CFO',
        is_primary: true,
        receives_invoices: false,
        notes: 'Alleen ochtenden\nniet op vrijdag',
      },
    });
    expect(bridge.commands()).not.toContain('create_business_contact');
  });

  it.each([
    [{ first: '  ', last: 'Jansen' }, 'Vul een voor- en achternaam in.'],
    [{ first: 'Jan', last: ' ' }, 'Vul een voor- en achternaam in.'],
    [{ first: 'Jan', last: 'Jansen', invoices: true }, 'Vul een e-mailadres in om facturen te kunnen ontvangen.'],
  ])('refuses %j with an alert and sends nothing', async (input: { first: string; last: string; invoices?: boolean }, message) => {
    setup(null);
    type('Voornaam', input.first);
    type('Achternaam', input.last);
    if (input.invoices) fireEvent.click(screen.getByLabelText(/Ontvangt facturen/));
    save();
    await waitFor(() => expect(alertSpy).toHaveBeenCalledWith(message));
    expect(bridge.calls).toEqual([]);
    expect(onSave).not.toHaveBeenCalled();
  });

  it('shows a failed save and stays open with the form', async () => {
    const refusal = 'CHECK constraint failed: gender';
    setup(contactPerson(), {
      update_business_contact: () => {
        throw refusal;
      },
    });
    type('Functie', 'Directeur');
    save();
    await waitFor(() => expect(alertSpy).toHaveBeenCalledWith(refusal));
    expect(console.error).toHaveBeenCalledWith('Failed to save:', refusal);
    expect(onSave).not.toHaveBeenCalled();
    expect(field('Functie').value).toBe('Directeur');
    expect(button('Opslaan').disabled).toBe(false);
  });

  it('"Terug" closes without saving', () => {
    setup(contactPerson());
    fireEvent.click(button('Terug'));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(bridge.calls).toEqual([]);
  });
});

describe('ContactDetail', () => {
  const business = relation();

  function setup(contact: BusinessContact, handlers: Record<string, FakeHandler> = {}, withCallbacks = true) {
    bridge = installFakeBridge({
      get_business_contacts: () => [contact],
      'plugin:dialog|ask': () => true,
      delete_business_contact: () => null,
      ...handlers,
    });
    return render(
      <ContactDetail
        contact={contact}
        business={business}
        onClose={onClose}
        {...(withCallbacks ? { onEdit, onDelete } : {})}
      />,
    );
  }
  const line = (label: string) => screen.queryByText(label)?.nextElementSibling?.textContent ?? null;

  it('shows the stored contact after loading, and its fields', async () => {
    const given = contactPerson({ first_name: 'Anna', middle_name: 'van de', last_name: 'Berg' });
    const stored = { ...given, gender: 'female', email: 'anna@berg.nl', phone: '06 1', notes: 'regel 1\nregel 2', is_primary: true };
    setup(given, { get_business_contacts: () => [contactPerson({ id: 'other' }), stored] });
    expect(screen.getByText('Anna van de Berg', { selector: 'h1' })).toBeTruthy();
    expect(line('GESLACHT')).toBeNull();
    await waitFor(() => expect(line('GESLACHT')).toBe('Vrouw'));
    expect(line('TUSSENVOEGSEL')).toBe('van de');
    expect(line('FUNCTIE')).toBeNull();
    expect(screen.getByText('anna@berg.nl').closest('a')!.getAttribute('href')).toBe('mailto:anna@berg.nl');
    expect(screen.getByText('06 1').closest('a')!.getAttribute('href')).toBe('tel:06 1');
    expect(document.querySelector('[data-flag="Primaire contactpersoon"]')!.getAttribute('data-set')).toBe('true');
    expect(document.querySelector('[data-flag="Ontvangt facturen"]')!.getAttribute('data-set')).toBe('false');
    expect(screen.getByText('Notities')).toBeTruthy();
    expect(bridge.calls.find((c) => c.cmd === 'get_business_contacts')!.args).toEqual({ businessId: 'b1' });

    fireEvent.click(button('Bewerken'));
    expect(onEdit).toHaveBeenCalledWith(stored);
  });

  it('sets a name part with a right-to-left override apart, so it cannot reverse the parts after it', async () => {
    const given = contactPerson({ first_name: 'Anna\u202E', middle_name: null, last_name: 'de Vries' });
    setup(given, { get_business_contacts: () => [given] });
    await waitFor(() => expect(bridge.commands()).toContain('get_business_contacts'));
    expect(document.querySelector('h1')!.textContent).toBe('\u2068Anna\u202E\u2069 de Vries');
  });

  it('keeps the given contact when loading fails, and has no edit button without onEdit', async () => {
    setup(contactPerson(), {
      get_business_contacts: () => {
        throw 'weg';
      },
    }, false);
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Failed to load contact:', 'weg'));
    expect(screen.getByText('Jan Jansen', { selector: 'h1' })).toBeTruthy();
    expect(screen.queryByText('Bewerken', { selector: 'button' })).toBeNull();
    expect(screen.queryByText('Notities')).toBeNull();
  });

  it('a fresh copy of the contact loads it again', async () => {
    const contact = contactPerson();
    const view = setup(contact);
    await waitFor(() => expect(bridge.commands()).toContain('get_business_contacts'));
    view.rerender(<ContactDetail contact={{ ...contact }} business={business} onClose={onClose} />);
    await waitFor(() => expect(bridge.commands().filter((c) => c === 'get_business_contacts')).toHaveLength(2));
  });

  it('deletes after a yes, then reports the delete and closes', async () => {
    setup(contactPerson());
    fireEvent.click(button('Verwijderen'));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(sent('plugin:dialog|ask')).toEqual({ message: 'Contact verwijderen?', title: 'Bevestigen', kind: 'warning' });
    expect(sent('delete_business_contact')).toEqual({ id: 'p1' });
    expect(onDelete).toHaveBeenCalledTimes(1);
    expect(onDelete.mock.invocationCallOrder[0]!).toBeLessThan(onClose.mock.invocationCallOrder[0]!);
  });

  it('does nothing on no, and shows a refusal while staying open', async () => {
    let answer = false;
    const refusal = 'Dit contact kan niet worden verwijderd omdat er nog facturen of offertes aan gekoppeld zijn.';
    setup(contactPerson(), {
      'plugin:dialog|ask': () => answer,
      delete_business_contact: () => {
        throw refusal;
      },
    });
    fireEvent.click(button('Verwijderen'));
    await waitFor(() => expect(bridge.commands()).toContain('plugin:dialog|ask'));
    await new Promise((r) => setTimeout(r, 0));
    expect(bridge.commands()).not.toContain('delete_business_contact');

    answer = true;
    fireEvent.click(button('Verwijderen'));
    await waitFor(() => expect(alertSpy).toHaveBeenCalledWith(refusal));
    expect(console.error).toHaveBeenCalledWith('Failed to delete:', refusal);
    expect(onDelete).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });
});
