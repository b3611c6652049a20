// Reading the date and time texts the core and the database write. Web
// engines disagree on what `new Date(text)` accepts (a blank between date and
// time, nine fraction digits, a date without time read as UTC or local), so
// these texts are read here, field by field.

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
// "YYYY-MM-DD HH:MM:SS" (SQLite, UTC) or RFC 3339 "YYYY-MM-DDTHH:MM:SS[.f](Z|±HH:MM)".
const DATE_TIME =
  /^(\d{4})-(\d{2})-(\d{2})([Tt ])(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?([Zz]|[+-]\d{2}:\d{2})?$/;

function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

function validDate(year: number, month: number, day: number): boolean {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

/** The parts of a "YYYY-MM-DD" text, or null when it is not a real calendar date. */
export function parseIsoDate(text: string): { year: number; month: number; day: number } | null {
  const m = DATE.exec(text);
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  return validDate(year, month, day) ? { year, month, day } : null;
}

/** Whether a stored date (a "YYYY-MM-DD" text, perhaps with a time after it) names a real calendar day. */
export function isRealDay(text: string | null | undefined): boolean {
  return parseIsoDate((text ?? '').slice(0, 10)) !== null;
}

/** A "YYYY-MM-DD" text as local midnight of that day, or null. */
export function parseLocalDate(text: string): Date | null {
  const d = parseIsoDate(text);
  return d ? new Date(d.year, d.month - 1, d.day) : null;
}

/** A local date as "YYYY-MM-DD". */
export function toIsoDate(date: Date): string {
  const y = String(date.getFullYear()).padStart(4, '0');
  const m = String(date.getMonth() + 1).padStart(2, '0');
  const d = String(date.getDate()).padStart(2, '0');
  return `${y}-${m}-${d}`;
}

/**
 * A moment written by the database or the core, as milliseconds since the
 * epoch, or null when the text is not one. SQLite's "YYYY-MM-DD HH:MM:SS" and
 * RFC 3339 text without an offset are UTC; a "YYYY-MM-DD" date alone is UTC
 * midnight. Fraction digits beyond milliseconds are dropped.
 */
export function parseTimestamp(text: string | null | undefined): number | null {
  if (!text) return null;
  const dateOnly = parseIsoDate(text);
  if (dateOnly) return Date.UTC(dateOnly.year, dateOnly.month - 1, dateOnly.day);
  const m = DATE_TIME.exec(text);
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  const hour = Number(m[5]);
  const minute = Number(m[6]);
  const second = Number(m[7]);
  if (!validDate(year, month, day) || hour > 23 || minute > 59 || second > 60) return null;
  const millis = m[8] ? Number(m[8].slice(0, 3).padEnd(3, '0')) : 0;
  let offsetMinutes = 0;
  const zone = m[9];
  if (zone && zone !== 'Z' && zone !== 'z') {
    const sign = zone.startsWith('-') ? -1 : 1;
    const oh = Number(zone.slice(1, 3));
    const om = Number(zone.slice(4, 6));
    if (oh > 23 || om > 59) return null;
    offsetMinutes = sign * (oh * 60 + om);
  }
  // A leap second is read as the last millisecond-exact second of its minute.
  const utc = Date.UTC(year, month - 1, day, hour, minute, Math.min(second, 59), millis);
  return utc - offsetMinutes * 60_000;
}

/** Like parseTimestamp, as a Date. */
export function parseDateTime(text: string | null | undefined): Date | null {
  const ms = parseTimestamp(text);
  return ms === null ? null : new Date(ms);
}
