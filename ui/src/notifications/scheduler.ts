// System notifications for invoices that fall due: one check at once and one
// every hour, at most one notification per invoice per 24 hours. Nothing here
// ever fails outward; the console says what went wrong.
import { getFirstInvoiceNotifications, getFirstInvoiceNotificationsAtStart, getInvoiceNotifications } from '../api/notifications';
import type { InvoiceNotification } from '../api/notifications';
import { formatMoney } from '../domain/format';
import { isPermissionGranted, requestPermission, sendNotification } from '../shell/platform';
import type { NotificationOptions } from '../shell/platform';
import { BELL_LIMIT, COOLDOWN_KEY, DAYS_BEFORE_DUE, dayUnit, readMomentMap, writeMomentMap } from './reminders';
import type { MomentMap } from './reminders';

export const CHECK_INTERVAL_MS = 3_600_000;
export const COOLDOWN_MS = 86_400_000;
/** Reminders shown one by one in a check; the rest share one summary. */
export const MAX_NOTIFICATIONS_PER_CHECK = 5;

function reminderNotification(n: InvoiceNotification): NotificationOptions {
  if (!Number.isFinite(n.days_until_due) || !Number.isFinite(n.amount)) {
    throw new Error(`unreadable reminder for invoice ${n.invoice_number}`);
  }
  const days = Math.abs(n.days_until_due);
  const amount = formatMoney(n.amount);
  if (n.is_overdue) {
    return {
      title: '⚠️ Factuur Verlopen',
      body: `Factuur ${n.invoice_number} is ${days} ${dayUnit(days)} verlopen. Openstaand: ${amount}`,
      sound: 'default',
    };
  }
  if (n.days_until_due === 0) {
    return {
      title: '🔔 Factuur Vervalt Vandaag',
      body: `Factuur ${n.invoice_number} vervalt vandaag. Openstaand: ${amount}`,
    };
  }
  return {
    title: '📅 Factuur Vervalt Binnenkort',
    body: `Factuur ${n.invoice_number} vervalt over ${days} ${dayUnit(days)}. Openstaand: ${amount}`,
  };
}

/** One notification for the reminders beyond the first few of a check. */
function summaryNotification(rest: readonly InvoiceNotification[]): NotificationOptions {
  const overdue = rest.filter((n) => n.is_overdue).length;
  const soon = rest.length - overdue;
  const invoices = (count: number) => `${count} ${count === 1 ? 'factuur' : 'facturen'}`;
  if (soon === 0) {
    return { title: '⚠️ Factuur Verlopen', body: `Nog ${invoices(overdue)} ${overdue === 1 ? 'is' : 'zijn'} verlopen`, sound: 'default' };
  }
  if (overdue === 0) {
    return { title: '📅 Factuur Vervalt Binnenkort', body: `Nog ${invoices(soon)} ${soon === 1 ? 'vervalt' : 'vervallen'} binnenkort` };
  }
  return {
    title: '⚠️ Factuur Verlopen',
    body: `Nog ${invoices(overdue)} ${overdue === 1 ? 'is' : 'zijn'} verlopen en ${soon} ${soon === 1 ? 'vervalt' : 'vervallen'} binnenkort`,
    sound: 'default',
  };
}

/**
 * Every invoice that falls due, as a check weighs them. It first reads the
 * bell's few (at start the very answer the bell has just had); only when the
 * list holds more does it read the whole list, since each invoice keeps its
 * own cooldown.
 */
async function reminderList(atStart: boolean): Promise<InvoiceNotification[]> {
  const first = await (atStart ? getFirstInvoiceNotificationsAtStart : getFirstInvoiceNotifications)(
    BELL_LIMIT,
    DAYS_BEFORE_DUE,
  );
  if (first.total <= first.notifications.length) return first.notifications;
  return getInvoiceNotifications(DAYS_BEFORE_DUE);
}

/**
 * One check: asks for permission when needed, then notifies the listed
 * invoices whose last notification is 24 hours old or more: the first few one
 * by one, the rest in one summary, so a long list of overdue invoices never
 * floods the desktop or the page's own calls. One reminder that cannot be
 * shown does not keep the others back; it is tried again next time.
 */
export async function checkInvoiceNotifications(atStart = false): Promise<void> {
  try {
    if (!(await isPermissionGranted()) && (await requestPermission()) !== 'granted') return;
    const list = await reminderList(atStart);
    if (list.length === 0) return;

    const startedAt = Date.now();
    const cooldown: MomentMap = readMomentMap(COOLDOWN_KEY);
    let shown = 0;
    const due = list.filter((n) => startedAt - (cooldown[n.invoice_id] ?? 0) >= COOLDOWN_MS);
    for (const n of due.slice(0, MAX_NOTIFICATIONS_PER_CHECK)) {
      try {
        await sendNotification(reminderNotification(n));
        cooldown[n.invoice_id] = startedAt;
        shown++;
      } catch (error) {
        console.error('Failed to check invoice notifications:', error);
      }
    }
    const rest = due.slice(MAX_NOTIFICATIONS_PER_CHECK);
    if (rest.length > 0) {
      try {
        await sendNotification(summaryNotification(rest));
        for (const n of rest) cooldown[n.invoice_id] = startedAt;
        shown++;
      } catch (error) {
        console.error('Failed to check invoice notifications:', error);
      }
    }
    if (shown === 0) return;
    const kept: MomentMap = {};
    for (const [id, moment] of Object.entries(cooldown)) {
      if (startedAt - moment < COOLDOWN_MS) kept[id] = moment;
    }
    writeMomentMap(COOLDOWN_KEY, kept);
  } catch (error) {
    console.error('Failed to check invoice notifications:', error);
  }
}

/** Checks at once (not awaited) and then every 60 minutes; resolves to the function that stops it. */
export async function startNotificationScheduler(): Promise<() => void> {
  void checkInvoiceNotifications(true);
  const timer = setInterval(() => void checkInvoiceNotifications(), CHECK_INTERVAL_MS);
  return () => clearInterval(timer);
}
