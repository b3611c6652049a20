// The relation screens inside the frame: from the list to the detail view, a new
// contact person and its deletion, each screen loading again when the frame says so.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { BusinessContact } from './api/contacts';
import { business as relation } from './api/testing/records';
import { App } from './frame/App';
import { screens } from './pages';
import { installFakeBridge } from './shell/testing/fakeBridge';
import type { FakeBridge } from './shell/testing/fakeBridge';

vi.mock('./dashboard/DashboardPage', () => ({ DashboardPage: () => <h1>Dashboard</h1> }));
vi.mock('./update/useUpdateCheck', () => ({
  useUpdateCheck: () => ({ update: null, busy: false, checkNow: async () => ({ status: 'error' }) }),
}));

const COMPANY = {
  id: 'c1',
  date_format: 'DD-MM-YYYY',
  currency_symbol: '€',
  decimal_separator: ',',
  thousands_separator: '.',
};

let bridge: FakeBridge;
beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.restoreAllMocks();
});

it('adds a contact person from the detail view and deletes it from its detail', async () => {
  let contacts: BusinessContact[] = [];
  bridge = installFakeBridge({
    check_onboarding: () => ({ data_path: '/d', initialized: true }),
    reinitialize_database: () => null,
    get_company: () => COMPANY,
    telemetry_record_screen_view: () => null,
    get_businesses: () => [relation()],
    get_invoices: () => [],
    get_credit_notes: () => [],
    get_business_contacts: () => contacts,
    create_business_contact: ({ contact }) => {
      const stored = { ...(contact as BusinessContact), id: 'p9', created_at: 'x' };
      contacts = [stored];
      return stored;
    },
    'plugin:dialog|ask': () => true,
    delete_business_contact: () => {
      contacts = [];
      return null;
    },
  });
  render(<App screens={screens} />);
  await screen.findByRole('heading', { name: 'Dashboard' });
  fireEvent.click(screen.getByRole('button', { name: 'Relaties' }));
  fireEvent.click(await screen.findByText('Acme'));
  await screen.findByText('Geen contactpersonen');

  fireEvent.click(screen.getByText('Voeg eerste contact toe'));
  await screen.findByText('Nieuw Contact');
  fireEvent.change(screen.getByLabelText('Voornaam'), { target: { value: 'Anna' } });
  fireEvent.change(screen.getByLabelText('Achternaam'), { target: { value: 'Berg' } });
  fireEvent.submit(document.getElementById('contact-form')!);

  // Back on the detail view, which loads its contacts again.
  await screen.findByText('Anna Berg', { selector: 'span' });
  expect(bridge.calls.find((c) => c.cmd === 'create_business_contact')!.args.contact).toMatchObject({
    id: '',
    business_id: 'b1',
    first_name: 'Anna',
    last_name: 'Berg',
  });

  fireEvent.click(screen.getByText('Anna Berg', { selector: 'span' }));
  await screen.findByText('Anna Berg', { selector: 'h1' });
  fireEvent.click(screen.getByText('Verwijderen', { selector: 'button' }));
  await screen.findByText('Geen contactpersonen');
  expect(screen.getByText('Acme', { selector: 'h1' })).toBeTruthy();
  await waitFor(() =>
    expect(bridge.calls.filter((c) => c.cmd === 'telemetry_record_screen_view').map((c) => c.args.screen)).toEqual(
      expect.arrayContaining(['businesses', 'business_detail', 'contact_editor', 'contact_detail']),
    ),
  );
});

it('shows the relation as saved in its detail view after an edit from there', async () => {
  let stored = relation();
  bridge = installFakeBridge({
    check_onboarding: () => ({ data_path: '/d', initialized: true }),
    reinitialize_database: () => null,
    get_company: () => COMPANY,
    telemetry_record_screen_view: () => null,
    get_businesses: () => [stored],
    get_invoices: () => [],
    get_credit_notes: () => [],
    get_business_contacts: () => [],
    // The core tidies the name before it stores it.
    update_business: ({ business }) => {
      const sent = business as ReturnType<typeof relation>;
      stored = { ...sent, name: sent.name.trim() };
      return null;
    },
  });
  render(<App screens={screens} />);
  await screen.findByRole('heading', { name: 'Dashboard' });
  fireEvent.click(screen.getByRole('button', { name: 'Relaties' }));
  fireEvent.click(await screen.findByText('Acme'));
  await screen.findByText('Acme', { selector: 'h1' });

  fireEvent.click(screen.getByText('Bewerken', { selector: 'button' }));
  await screen.findByText('Relatie Bewerken');
  fireEvent.change(screen.getByLabelText('Bedrijfsnaam'), { target: { value: '  Acme Holland  ' } });
  fireEvent.change(screen.getByLabelText('Algemeen e-mailadres'), { target: { value: 'info@acme.nl' } });
  fireEvent.submit(document.getElementById('business-form')!);

  await screen.findByText('Acme Holland', { selector: 'h1' });
  expect(screen.getByText('info@acme.nl')).toBeTruthy();
});
