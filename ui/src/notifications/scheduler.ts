// System notifications for invoices that fall due: one check at once and one
// every hour, at most one notification per invoice per 24 hours. Nothing here
// ever fails outward; the console says what went wrong.
import { getDueInvoiceReminders, getFirstInvoiceNotifications, getFirstInvoiceNotificationsAtStart } from '../api/notifications';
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

/** One notification for the reminders beyond the first few of a check: how many are overdue and how many due soon. */
function summaryNotification(overdue: number, soon: number): NotificationOptions {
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

/** What a check notifies: the first few due one by one, and the ids of the rest with how many are overdue. */
interface DueNow {
  few: InvoiceNotification[];
  rest: string[];
  restOverdue: number;
}

/**
 * The invoices that fall due and are out of their cooldown. It first reads
 * the bell's few (at start the very answer the bell has just had); only when
 * the list holds more does it ask again, with the invoices still in their
 * cooldown to skip, for the first few of the others and the ids of the rest:
 * each invoice keeps its own cooldown, and no check reads every reminder.
 */
async function dueNow(atStart: boolean, cooldown: MomentMap, startedAt: number): Promise<DueNow> {
  const resting = (id: string) => startedAt - (cooldown[id] ?? 0) < COOLDOWN_MS;
  const first = await (atStart ? getFirstInvoiceNotificationsAtStart : getFirstInvoiceNotifications)(
    BELL_LIMIT,
    DAYS_BEFORE_DUE,
  );
  if (first.total <= first.notifications.length) {
    const due = first.notifications.filter((n) => !resting(n.invoice_id));
    const rest = due.slice(MAX_NOTIFICATIONS_PER_CHECK);
    return {
      few: due.slice(0, MAX_NOTIFICATIONS_PER_CHECK),
      rest: rest.map((n) => n.invoice_id),
      restOverdue: rest.filter((n) => n.is_overdue).length,
    };
  }
  const skip = Object.keys(cooldown).filter(resting);
  const due = await getDueInvoiceReminders(MAX_NOTIFICATIONS_PER_CHECK, skip, DAYS_BEFORE_DUE);
  return { few: due.notifications, rest: due.more, restOverdue: due.more_overdue };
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
    const startedAt = Date.now();
    const cooldown: MomentMap = readMomentMap(COOLDOWN_KEY);
    const { few, rest, restOverdue } = await dueNow(atStart, cooldown, startedAt);
    if (few.length === 0 && rest.length === 0) return;

    let shown = 0;
    for (const n of few) {
      try {
        await sendNotification(reminderNotification(n));
        cooldown[n.invoice_id] = startedAt;
        shown++;
      } catch (error) {
        console.error('Failed to check invoice notifications:', error);
      }
    }
    if (rest.length > 0) {
      try {
        await sendNotification(summaryNotification(restOverdue, rest.length - restOverdue));
        for (const id of rest) cooldown[id] = startedAt;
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
