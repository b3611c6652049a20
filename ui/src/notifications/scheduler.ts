/**
 * Checks the invoices that fall due for system notifications, at once and
 * then every 60 minutes; resolves to the function that stops it. Until the
 * reminders are built it checks nothing.
 */
export async function startNotificationScheduler(): Promise<() => void> {
  return () => {};
}
