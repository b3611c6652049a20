// Due-date reminders.
import { defineCommands } from './client';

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
