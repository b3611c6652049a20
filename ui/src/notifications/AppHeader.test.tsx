// The reminder bell against the fake bridge: the unread badge, the read marks
// in web storage, the panel's loads and refreshes, and a failed load.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { InvoiceNotification } from '../api/notifications';
import { setFormattingSettings } from '../domain/format';
import { ThemeProvider } from '../kit/theme';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { AppHeader, BELL_REFRESH_MS } from './AppHeader';
import { BELL_LIMIT, SEEN_KEY, notificationLabel } from './reminders';

function reminder(id: string, number: string, due: string, days: number, amount = 12100): InvoiceNotification {
  return { invoice_id: id, invoice_number: number, due_date: due, days_until_due: days, is_overdue: days < 0, amount };
}

// As the core lists them: by due date.
const LISTED = [
  reminder('i-old', 'INV-2026-0001', '2026-02-20', -10, 50000),
  reminder('i-late', 'INV-2026-0002', '2026-03-01', -1),
  reminder('i-today', 'INV-2026-0003', '2026-03-02', 0),
  reminder('i-soon', 'INV-2026-0004', '2026-03-04', 2, 123456),
];

let bridge: FakeBridge;

/** What the core answers: with a limit the first of the list and its count. */
function asCore(handler: FakeHandler): FakeHandler {
  return (args) => {
    const list = handler(args) as InvoiceNotification[];
    return args.limit === undefined ? list : { notifications: list.slice(0, args.limit as number), total: list.length };
  };
}

function show(handler: FakeHandler = () => LISTED, onOpen = vi.fn()) {
  bridge = installFakeBridge({ get_invoice_notifications: asCore(handler) });
  render(
    <ThemeProvider>
      <AppHeader onOpenInvoiceById={onOpen} />
    </ThemeProvider>,
  );
  return onOpen;
}

const loads = () => bridge.calls.filter((c) => c.cmd === 'get_invoice_notifications');
const bell = () => screen.getByRole('button', { name: /^Notificaties/ });
const panel = () => screen.getByRole('dialog', { name: 'Notificaties' });
const entries = () => within(panel()).getAllByRole('button', { name: /^Factuur / });
const storedSeen = () => JSON.parse(window.localStorage.getItem(SEEN_KEY) ?? 'null') as Record<string, number> | null;

async function openPanel() {
  fireEvent.click(bell());
  await waitFor(() => expect(within(panel()).queryByText('Laden…')).toBeNull());
}

beforeEach(() => {
  window.localStorage.clear();
  setFormattingSettings(null);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.useRealTimers();
});

describe('notificationLabel', () => {
  it.each([
    [-10, 'danger', '10 dagen verlopen'],
    [-1, 'danger', '1 dag verlopen'],
    [0, 'warning', 'Vervalt vandaag'],
    [1, 'neutral', 'Vervalt over 1 dag'],
    [7, 'neutral', 'Vervalt over 7 dagen'],
  ])('%i days', (days, tone, label) => {
    expect(notificationLabel(reminder('x', 'X', '2026-03-02', days))).toEqual({ label, tone });
  });
});

describe('AppHeader', () => {
  it('counts the unread invoices on the bell and lists them overdue first, then by due date', async () => {
    // Handed over in another order than the core's, to show the panel sorts itself.
    show(() => [LISTED[3], LISTED[2], LISTED[1], LISTED[0]]);
    await waitFor(() => expect(bell().getAttribute('aria-label')).toBe('Notificaties (4 ongelezen)'));
    expect(bell().textContent).toBe('4');
    // Shown quietly at first: one load, and a second when the panel opens.
    expect(loads()).toHaveLength(1);
    expect(loads()[0]!.args).toEqual({ daysBeforeDue: 7, limit: BELL_LIMIT });
    await openPanel();
    expect(loads()).toHaveLength(2);

    expect(entries().map((e) => e.textContent)).toEqual([
      'Factuur INV-2026-0001Nieuw10 dagen verlopenVervaldatum: 20-02-2026€ 500,00',
      'Factuur INV-2026-0002Nieuw1 dag verlopenVervaldatum: 01-03-2026€ 121,00',
      'Factuur INV-2026-0003NieuwVervalt vandaagVervaldatum: 02-03-2026€ 121,00',
      'Factuur INV-2026-0004NieuwVervalt over 2 dagenVervaldatum: 04-03-2026€ 1.234,56',
    ]);
  });

  it('shows 99+ above 99 unread invoices', async () => {
    const many = Array.from({ length: 150 }, (_, i) => reminder(`i${i}`, `INV-2026-${i}`, '2026-03-01', -1));
    show(() => many);
    await waitFor(() => expect(bell().getAttribute('aria-label')).toBe('Notificaties (150 ongelezen)'));
    expect(bell().textContent).toBe('99+');
  });

  it('lists the first hundred of a long list, says how many more, and counts those as unread', async () => {
    // Earliest due date first, as the core lists them: the oldest overdue ones lead.
    const many = Array.from({ length: 1234 }, (_, i) =>
      reminder(`i${i}`, `INV-2020-${String(i).padStart(4, '0')}`, `2020-01-01`, -2000 + i),
    );
    window.localStorage.setItem(SEEN_KEY, JSON.stringify({ i0: 1, i1: 1, i500: 1 }));
    let current = many;
    show(() => current);
    // Two of the listed hundred carry a mark, and one beyond them that "Alles gelezen" left.
    await waitFor(() => expect(bell().getAttribute('aria-label')).toBe('Notificaties (1231 ongelezen)'));
    expect(bell().textContent).toBe('99+');
    await openPanel();
    expect(entries()).toHaveLength(BELL_LIMIT);
    expect(entries()[0]!.textContent).toBe('Factuur INV-2020-00002000 dagen verlopenVervaldatum: 01-01-2020€ 121,00');
    expect(entries()[BELL_LIMIT - 1]!.textContent).toContain('Factuur INV-2020-0099Nieuw');
    expect(within(panel()).getByText('… en nog 1134 meer')).toBeTruthy();

    // "Alles gelezen" marks every reminder, those beyond the listed hundred too:
    // it reads the whole list once, on that click only.
    const before = loads().length;
    fireEvent.click(within(panel()).getByRole('button', { name: 'Alles gelezen' }));
    await waitFor(() => expect(bell().getAttribute('aria-label')).toBe('Notificaties'));
    expect(loads().slice(before).map((c) => c.args.limit)).toEqual([undefined]);
    expect(Object.keys(storedSeen()!)).toHaveLength(1234);
    expect((within(panel()).getByRole('button', { name: 'Alles gelezen' }) as HTMLButtonElement).disabled).toBe(true);

    // One paid since: the bell's next load counts it out and finds nothing unread.
    current = many.slice(1);
    fireEvent.click(within(panel()).getByRole('button', { name: 'Ververs' }));
    await waitFor(() => expect(loads().length).toBe(before + 2));
    expect(bell().getAttribute('aria-label')).toBe('Notificaties');
  });

  it('keeps read marks for listed invoices only, and opens a clicked invoice', async () => {
    // A mark of an invoice that has left the list, and one of a listed invoice.
    window.localStorage.setItem(SEEN_KEY, JSON.stringify({ 'i-paid': 1, 'i-old': 2 }));
    const onOpen = show();
    await waitFor(() => expect(bell().getAttribute('aria-label')).toBe('Notificaties (3 ongelezen)'));

    await openPanel();
    fireEvent.click(entries()[2]!);
    expect(onOpen).toHaveBeenCalledWith('i-today');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(Object.keys(storedSeen()!).sort()).toEqual(['i-old', 'i-today']);
    expect(bell().getAttribute('aria-label')).toBe('Notificaties (2 ongelezen)');

    await openPanel();
    fireEvent.click(within(panel()).getByRole('button', { name: 'Alles gelezen' }));
    expect(Object.keys(storedSeen()!).sort()).toEqual(['i-late', 'i-old', 'i-soon', 'i-today']);
    expect(bell().getAttribute('aria-label')).toBe('Notificaties');
    expect(bell().textContent).toBe('');
    expect(within(panel()).queryByText('Nieuw')).toBeNull();
    expect((within(panel()).getByRole('button', { name: 'Alles gelezen' }) as HTMLButtonElement).disabled).toBe(true);

    // The next start reads the marks back.
    cleanup();
    show();
    await waitFor(() => expect(loads()).toHaveLength(1));
    await act(async () => {});
    expect(bell().getAttribute('aria-label')).toBe('Notificaties');
  });

  it('reads a broken read-mark value as no marks', async () => {
    window.localStorage.setItem(SEEN_KEY, '["i-old"]');
    show();
    await waitFor(() => expect(bell().getAttribute('aria-label')).toBe('Notificaties (4 ongelezen)'));
  });

  it('keeps the list and says so when a load fails, and the error can be dismissed', async () => {
    show();
    await openPanel();
    bridge.handlers.get_invoice_notifications = () => {
      throw 'Database niet beschikbaar. Herstart de app.';
    };
    fireEvent.click(within(panel()).getByRole('button', { name: 'Ververs' }));
    await waitFor(() => expect(within(panel()).getByText('Kon notificaties niet laden')).toBeTruthy());
    expect(console.error).toHaveBeenCalledWith(
      'Failed to load invoice notifications:',
      'Database niet beschikbaar. Herstart de app.',
    );
    expect(entries()).toHaveLength(4);
    fireEvent.click(within(panel()).getByRole('button', { name: 'Sluiten' }));
    expect(within(panel()).queryByText('Kon notificaties niet laden')).toBeNull();
  });

  it('says so when nothing falls due', async () => {
    show(() => []);
    await openPanel();
    expect(within(panel()).getByText('Geen meldingen 🎉')).toBeTruthy();
    expect(bell().getAttribute('aria-label')).toBe('Notificaties');
  });

  it('looks again quietly every 15 minutes while shown', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    let answer = LISTED.slice(0, 1);
    show(() => answer);
    await waitFor(() => expect(bell().getAttribute('aria-label')).toBe('Notificaties (1 ongelezen)'));
    answer = LISTED;
    act(() => void vi.advanceTimersByTime(BELL_REFRESH_MS - 1));
    expect(loads()).toHaveLength(1);
    act(() => void vi.advanceTimersByTime(1));
    expect(loads()).toHaveLength(2);
    await waitFor(() => expect(bell().getAttribute('aria-label')).toBe('Notificaties (4 ongelezen)'));
    cleanup();
    act(() => void vi.advanceTimersByTime(BELL_REFRESH_MS));
    expect(loads()).toHaveLength(2);
  });

  it.each([
    ['the Escape key', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a press outside', () => fireEvent.mouseDown(document.body)],
  ])('closes the panel on %s, not on a press inside it', async (_name, close) => {
    show();
    await openPanel();
    fireEvent.mouseDown(within(panel()).getByText('Notificaties'));
    expect(screen.getByRole('dialog')).toBeTruthy();
    close();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
