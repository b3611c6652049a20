// What the bell and the system notifications share: how far ahead they look,
// the status text of one reminder, and the moment maps they keep in web
// storage (invoice id → milliseconds since 1970).
import type { InvoiceNotification } from '../api/notifications';
import type { BadgeTone } from '../kit/Badge';

/** Both look one week ahead. */
export const DAYS_BEFORE_DUE = 7;

/**
 * How many reminders the bell lists (earliest due date first); it says how
 * many more there are. A hundred keeps the badge's count exact up to "99+".
 */
export const BELL_LIMIT = 100;

/** The bell's read marks. */
export const SEEN_KEY = 'invoice_notifications_seen_v1';
/** When each invoice last got a system notification. */
export const COOLDOWN_KEY = 'invoice_notification_cooldown_v1';

export type MomentMap = Record<string, number>;

export function dayUnit(days: number): string {
  return days === 1 ? 'dag' : 'dagen';
}

export function notificationLabel(n: InvoiceNotification): { label: string; tone: BadgeTone } {
  const days = Math.abs(n.days_until_due);
  if (n.is_overdue) return { label: `${days} ${dayUnit(days)} verlopen`, tone: 'danger' };
  if (n.days_until_due === 0) return { label: 'Vervalt vandaag', tone: 'warning' };
  return { label: `Vervalt over ${days} ${dayUnit(days)}`, tone: 'neutral' };
}

/** A stored moment map; a missing, unreadable or non-object value reads as empty. */
export function readMomentMap(key: string): MomentMap {
  try {
    const text = window.localStorage.getItem(key);
    if (text === null) return {};
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
    const map: MomentMap = {};
    for (const [id, moment] of Object.entries(value as Record<string, unknown>)) {
      if (typeof moment === 'number' && Number.isFinite(moment)) map[id] = moment;
    }
    return map;
  } catch {
    return {};
  }
}

/** Stores a moment map; a refused write is ignored. */
export function writeMomentMap(key: string, map: MomentMap): void {
  try {
    window.localStorage.setItem(key, JSON.stringify(map));
  } catch {
    // Web storage full or switched off: the marks live until the next start.
  }
}
