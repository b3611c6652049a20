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

export const notificationCommands = defineCommands({
  get_invoice_notifications: ['daysBeforeDue'],
});

export const getInvoiceNotifications = (daysBeforeDue = 7) =>
  notificationCommands.get_invoice_notifications.call<InvoiceNotification[]>({ daysBeforeDue });

/** How long the start's list serves both the bell and the reminders. */
export const SHARED_NOTIFICATIONS_MS = 10_000;

/** The list as the start reads it: the bell and the first reminder check take one answer. */
export const getInvoiceNotificationsAtStart = (daysBeforeDue = 7) =>
  sharedRead(
    `get_invoice_notifications:${daysBeforeDue}`,
    () => getInvoiceNotifications(daysBeforeDue),
    SHARED_NOTIFICATIONS_MS,
  );
