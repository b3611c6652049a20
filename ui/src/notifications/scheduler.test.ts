// The system reminders on fake timers and a pinned clock: what each
// notification says, at most one per invoice per 24 hours across the hourly
// checks, the permission question, and failures that stay on the console.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { InvoiceNotification } from '../api/notifications';
import { setFormattingSettings } from '../domain/format';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import type { FakeBridge, FakeHandler } from '../shell/testing/fakeBridge';
import { BELL_LIMIT, COOLDOWN_KEY } from './reminders';
import { CHECK_INTERVAL_MS, checkInvoiceNotifications, startNotificationScheduler } from './scheduler';

const HOUR = CHECK_INTERVAL_MS;
const NINE = new Date('2026-03-02T09:00:00Z').getTime();

function reminder(id: string, number: string, days: number, amount = 12100): InvoiceNotification {
  return { invoice_id: id, invoice_number: number, due_date: '2026-03-02', days_until_due: days, is_overdue: days < 0, amount };
}

let bridge: FakeBridge;
let listed: InvoiceNotification[];

/**
 * What the core answers: with a limit the first of the list and its count;
 * with ids to skip as well, the same of the list without them, and of the
 * others their ids and how many are overdue.
 */
function asCore(list: InvoiceNotification[], args: Record<string, unknown>) {
  if (args.limit === undefined) return list;
  const limit = args.limit as number;
  if (args.skipIds === undefined) return { notifications: list.slice(0, limit), total: list.length };
  const skip = new Set(args.skipIds as string[]);
  const left = list.filter((n) => !skip.has(n.invoice_id));
  const more = left.slice(limit);
  return {
    notifications: left.slice(0, limit),
    total: left.length,
    more: more.map((n) => n.invoice_id),
    more_overdue: more.filter((n) => n.is_overdue).length,
  };
}

function install(extra: Record<string, FakeHandler> = {}) {
  bridge = installFakeBridge({
    'plugin:notification|is_permission_granted': () => true,
    'plugin:notification|request_permission': () => 'granted',
    'plugin:notification|notify': () => null,
    get_invoice_notifications: (args) => asCore(listed, args),
    ...extra,
  });
}

const shown = () =>
  bridge.calls.filter((c) => c.cmd === 'plugin:notification|notify').map((c) => c.args.options as Record<string, string>);
const shownNumbers = () => shown().map((o) => /Factuur (\S+)/.exec(o.body!)![1]);
const cooldown = () => JSON.parse(window.localStorage.getItem(COOLDOWN_KEY) ?? 'null') as Record<string, number> | null;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NINE);
  window.localStorage.clear();
  setFormattingSettings(null);
  listed = [];
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  bridge?.uninstall();
  vi.useRealTimers();
});

describe('checkInvoiceNotifications', () => {
  it('tells overdue, due today and due soon apart, with the sound only for overdue', async () => {
    listed = [
      reminder('a', 'INV-2026-0001', -3, 50000),
      reminder('b', 'INV-2026-0002', -1),
      reminder('c', 'INV-2026-0003', 0),
      reminder('d', 'INV-2026-0004', 1),
      reminder('e', 'INV-2026-0005', 7, 123456),
    ];
    install();
    await checkInvoiceNotifications();
    expect(shown()).toEqual([
      { title: '⚠️ Factuur Verlopen', body: 'Factuur INV-2026-0001 is 3 dagen verlopen. Openstaand: € 500,00', sound: 'default' },
      { title: '⚠️ Factuur Verlopen', body: 'Factuur INV-2026-0002 is 1 dag verlopen. Openstaand: € 121,00', sound: 'default' },
      { title: '🔔 Factuur Vervalt Vandaag', body: 'Factuur INV-2026-0003 vervalt vandaag. Openstaand: € 121,00' },
      { title: '📅 Factuur Vervalt Binnenkort', body: 'Factuur INV-2026-0004 vervalt over 1 dag. Openstaand: € 121,00' },
      { title: '📅 Factuur Vervalt Binnenkort', body: 'Factuur INV-2026-0005 vervalt over 7 dagen. Openstaand: € 1.234,56' },
    ]);
    expect(bridge.calls.find((c) => c.cmd === 'get_invoice_notifications')!.args).toEqual({ daysBeforeDue: 7, limit: BELL_LIMIT });
  });

  it.each([
    ['refused', 'denied', 0],
    ['granted when asked', 'granted', 1],
  ])('asks for permission when it is missing: %s', async (_name, answer, count) => {
    listed = [reminder('a', 'INV-2026-0001', -1)];
    install({
      'plugin:notification|is_permission_granted': () => false,
      'plugin:notification|request_permission': () => answer,
    });
    await checkInvoiceNotifications();
    expect(shown()).toHaveLength(count);
    expect(bridge.commands().includes('get_invoice_notifications')).toBe(count > 0);
    expect(console.error).not.toHaveBeenCalled();
  });

  it('shows the other reminders when one cannot be shown, and tries that one again next time', async () => {
    listed = [reminder('a', 'INV-2026-0001', -2), reminder('b', 'INV-2026-0002', 0), reminder('c', 'INV-2026-0003', 3)];
    install({
      'plugin:notification|notify': (args) => {
        if (String((args.options as { body: string }).body).includes('INV-2026-0002')) throw 'notification service gone';
        return null;
      },
    });
    await checkInvoiceNotifications();
    expect(cooldown()).toEqual({ a: NINE, c: NINE });
    expect(console.error).toHaveBeenCalledWith('Failed to check invoice notifications:', 'notification service gone');

    bridge.handlers['plugin:notification|notify'] = () => null;
    vi.setSystemTime(NINE + HOUR);
    await checkInvoiceNotifications();
    expect(shownNumbers()).toEqual(['INV-2026-0001', 'INV-2026-0002', 'INV-2026-0003', 'INV-2026-0002']);
    expect(cooldown()).toEqual({ a: NINE, b: NINE + HOUR, c: NINE });
  });

  it('ignores a reminder it cannot read', async () => {
    listed = [
      { ...reminder('a', 'INV-2026-0001', 0), days_until_due: null as unknown as number },
      reminder('b', 'INV-2026-0002', 2),
    ];
    install();
    await checkInvoiceNotifications();
    expect(shownNumbers()).toEqual(['INV-2026-0002']);
  });

  it('shows the first few one by one and the rest in one summary, each invoice then resting 24 hours', async () => {
    const overdue = Array.from({ length: 42 }, (_, i) => reminder(`o${i}`, `INV-2025-${1000 + i}`, -400 + i));
    const cases = [
      { name: 'a flood of overdue ones', list: overdue, summary: { title: '⚠️ Factuur Verlopen', body: 'Nog 37 facturen zijn verlopen', sound: 'default' } },
      { name: 'one beyond the few', list: overdue.slice(0, 6), summary: { title: '⚠️ Factuur Verlopen', body: 'Nog 1 factuur is verlopen', sound: 'default' } },
      {
        name: 'overdue and due soon beyond the few',
        list: [...overdue.slice(0, 7), reminder('s1', 'INV-2026-0001', 2), reminder('s2', 'INV-2026-0002', 5)],
        summary: { title: '⚠️ Factuur Verlopen', body: 'Nog 2 facturen zijn verlopen en 2 vervallen binnenkort', sound: 'default' },
      },
      {
        name: 'only due soon beyond the few',
        list: [...overdue.slice(0, 5), reminder('s1', 'INV-2026-0001', 2)],
        summary: { title: '📅 Factuur Vervalt Binnenkort', body: 'Nog 1 factuur vervalt binnenkort' },
      },
      { name: 'no more than the few', list: overdue.slice(0, 5), summary: null },
    ];
    for (const c of cases) {
      window.localStorage.clear();
      listed = c.list;
      install();
      await checkInvoiceNotifications();
      const all = shown();
      expect(all.slice(0, 5).map((o) => /Factuur (\S+)/.exec(o.body!)![1]), c.name).toEqual(
        c.list.slice(0, 5).map((n) => n.invoice_number),
      );
      expect(all.slice(5), c.name).toEqual(c.summary ? [c.summary] : []);
      expect(Object.keys(cooldown() ?? {}).sort(), c.name).toEqual(c.list.map((n) => n.invoice_id).sort());
      // A second check shows nothing again: the summarized invoices rest too.
      const before = all.length;
      await checkInvoiceNotifications();
      expect(shown(), c.name).toHaveLength(before);
      bridge.uninstall();
    }
  });

  it('notifies as many invoices as before when more fall due than the bell lists', async () => {
    // Beyond the bell's few the check asks again with the invoices in their cooldown to skip:
    // each invoice keeps its own cooldown, and the whole list is never read.
    const many = Array.from({ length: BELL_LIMIT + 50 }, (_, i) => reminder(`o${i}`, `INV-2024-${1000 + i}`, -900 + i));
    const cases = [
      { name: 'all fall due', cooled: [] as string[], first: many.slice(0, 5), summary: 'Nog 145 facturen zijn verlopen' },
      // Only those beyond the bell's few are due again: the few alone would show nothing.
      {
        name: 'only those beyond the bell are due',
        cooled: many.slice(0, BELL_LIMIT).map((n) => n.invoice_id),
        first: many.slice(BELL_LIMIT, BELL_LIMIT + 5),
        summary: 'Nog 45 facturen zijn verlopen',
      },
    ];
    for (const c of cases) {
      window.localStorage.clear();
      window.localStorage.setItem(COOLDOWN_KEY, JSON.stringify(Object.fromEntries(c.cooled.map((id) => [id, NINE - HOUR]))));
      listed = many;
      install();
      await checkInvoiceNotifications();
      expect(shown().slice(0, 5).map((o) => /Factuur (\S+)/.exec(o.body!)![1]), c.name).toEqual(
        c.first.map((n) => n.invoice_number),
      );
      expect(shown()[5], c.name).toEqual({ title: '⚠️ Factuur Verlopen', body: c.summary, sound: 'default' });
      expect(shown(), c.name).toHaveLength(6);
      expect(Object.keys(cooldown() ?? {}).sort(), c.name).toEqual(many.map((n) => n.invoice_id).sort());
      expect(
        bridge.calls.filter((call) => call.cmd === 'get_invoice_notifications').map((call) => call.args),
        c.name,
      ).toEqual([{ daysBeforeDue: 7, limit: BELL_LIMIT }, { daysBeforeDue: 7, limit: 5, skipIds: c.cooled }]);
      // An hour later every one rests: nothing is shown, and the check skips them all.
      vi.setSystemTime(NINE + HOUR);
      await checkInvoiceNotifications();
      expect(shown(), c.name).toHaveLength(6);
      const again = bridge.calls.filter((call) => call.cmd === 'get_invoice_notifications').at(-1)!.args;
      expect([...(again.skipIds as string[])].sort(), c.name).toEqual(many.map((n) => n.invoice_id).sort());
      vi.setSystemTime(NINE);
      bridge.uninstall();
    }
  });

  it('never fails outward when the list cannot be read', async () => {
    install({
      get_invoice_notifications: () => {
        throw 'Database niet beschikbaar. Herstart de app.';
      },
    });
    await expect(checkInvoiceNotifications()).resolves.toBeUndefined();
    expect(console.error).toHaveBeenCalledWith(
      'Failed to check invoice notifications:',
      'Database niet beschikbaar. Herstart de app.',
    );
    expect(shown()).toEqual([]);
  });

  it('reads a broken cooldown value as none and drops entries older than 24 hours when it writes', async () => {
    listed = [reminder('a', 'INV-2026-0001', -1)];
    install();
    window.localStorage.setItem(COOLDOWN_KEY, 'niet-json');
    await checkInvoiceNotifications();
    expect(shown()).toHaveLength(1);

    window.localStorage.setItem(COOLDOWN_KEY, JSON.stringify({ gone: NINE - 25 * HOUR, recent: NINE - HOUR }));
    await checkInvoiceNotifications();
    expect(cooldown()).toEqual({ recent: NINE - HOUR, a: NINE });
  });
});

describe('startNotificationScheduler', () => {
  it('checks at once and hourly, notifying each invoice at most once per 24 hours', async () => {
    listed = [reminder('a', 'INV-2026-0001', -1)];
    install();
    const stop = await startNotificationScheduler();
    await vi.advanceTimersByTimeAsync(0);
    expect(shownNumbers()).toEqual(['INV-2026-0001']);

    // A new invoice falls due at 10:00: it is shown then, the first is not again.
    listed = [reminder('a', 'INV-2026-0001', -1), reminder('b', 'INV-2026-0002', 0)];
    await vi.advanceTimersByTimeAsync(HOUR);
    expect(shownNumbers()).toEqual(['INV-2026-0001', 'INV-2026-0002']);

    // Up to 08:00 the next day (23 checks after the first) nothing is shown again.
    await vi.advanceTimersByTimeAsync(22 * HOUR);
    expect(shown()).toHaveLength(2);
    // 09:00 the next day: the first again; the second at 10:00.
    await vi.advanceTimersByTimeAsync(HOUR);
    expect(shownNumbers()).toEqual(['INV-2026-0001', 'INV-2026-0002', 'INV-2026-0001']);
    await vi.advanceTimersByTimeAsync(HOUR);
    expect(shownNumbers()).toEqual(['INV-2026-0001', 'INV-2026-0002', 'INV-2026-0001', 'INV-2026-0002']);

    stop();
    const checks = bridge.calls.filter((c) => c.cmd === 'get_invoice_notifications').length;
    await vi.advanceTimersByTimeAsync(5 * HOUR);
    expect(bridge.calls.filter((c) => c.cmd === 'get_invoice_notifications')).toHaveLength(checks);
  });
});
