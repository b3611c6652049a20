// Due-date reminders.
import { defineCommands } from './client';
import { sharedRead } from './sharedRead';

export interface InvoiceNotification {
  invoice_id: string;
  invoice_number: string;
  due_date: string;
  days_until_due: number;
  is_overdue: boolean;
  amount: number;
}

/** The first reminders of the list and how many the whole list holds. */
export interface FirstInvoiceNotifications {
  notifications: InvoiceNotification[];
  total: number;
}

/**
 * The reminders a check may still show: of the list without the skipped
 * invoices the first few, how many it holds, and of the others only their
 * ids (in order) and how many of them are overdue.
 */
export interface DueInvoiceReminders extends FirstInvoiceNotifications {
  more: string[];
  more_overdue: number;
}

export const notificationCommands = defineCommands({
  get_invoice_notifications: ['daysBeforeDue', 'limit', 'skipIds'],
});

/** Every invoice that falls due or is overdue, earliest due date first. */
export const getInvoiceNotifications = (daysBeforeDue = 7) =>
  notificationCommands.get_invoice_notifications.call<InvoiceNotification[]>({
    daysBeforeDue,
    limit: undefined,
    skipIds: undefined,
  });

/**
 * The first `limit` of that list with the whole list's count, so a large
 * administration's thousands of overdue invoices never cross to the page when
 * a few are shown. A plain list (a core without the limit) reads as all of it.
 */
export async function getFirstInvoiceNotifications(limit: number, daysBeforeDue = 7): Promise<FirstInvoiceNotifications> {
  const answer = await notificationCommands.get_invoice_notifications.call<
    FirstInvoiceNotifications | InvoiceNotification[]
  >({ daysBeforeDue, limit, skipIds: undefined });
  return Array.isArray(answer) ? { notifications: answer, total: answer.length } : answer;
}

/**
 * The list without the invoices `skipIds` names (those reminded of within
 * the cooldown): its first `limit` whole and of the others only the ids, so
 * a check on thousands of overdue invoices reads ids, not every reminder.
 */
export const getDueInvoiceReminders = (limit: number, skipIds: readonly string[], daysBeforeDue = 7) =>
  notificationCommands.get_invoice_notifications.call<DueInvoiceReminders>({ daysBeforeDue, limit, skipIds });

/** How long the start's answer serves both the bell and the reminders. */
export const SHARED_NOTIFICATIONS_MS = 10_000;

/** The first reminders as the start reads them: the bell and the first reminder check take one answer. */
export const getFirstInvoiceNotificationsAtStart = (limit: number, daysBeforeDue = 7) =>
  sharedRead(
    `get_invoice_notifications:${daysBeforeDue}:${limit}`,
    () => getFirstInvoiceNotifications(limit, daysBeforeDue),
    SHARED_NOTIFICATIONS_MS,
  );
