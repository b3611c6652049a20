// One answer for the same read asked by several parts of a screen at once:
// the frame and the dashboard both want the company at start, the bell and
// the reminders both want the invoices that fall due. A read asked while the
// same one is on its way gets that answer instead of a call of its own; with
// `keepMs` an answer that came at most that long ago is taken too. A failed
// read is never handed on. Answers belong to the bridge they came through,
// so a new connection (or a test's fake) starts empty.
import { bridgeInUse } from '../shell/platform';

interface Held {
  answer: Promise<unknown>;
  /** When the answer came; null while it is on its way. */
  settledAt: number | null;
}

const heldByBridge = new WeakMap<object, Map<string, Held>>();

export function sharedRead<T>(key: string, read: () => Promise<T>, keepMs = 0): Promise<T> {
  const bridge = bridgeInUse();
  if (bridge === undefined) return read();
  let held = heldByBridge.get(bridge);
  if (!held) {
    held = new Map();
    heldByBridge.set(bridge, held);
  }
  const before = held.get(key);
  if (before && (before.settledAt === null || Date.now() - before.settledAt < keepMs)) {
    return before.answer as Promise<T>;
  }
  const reads = held;
  const entry: Held = { answer: Promise.resolve(), settledAt: null };
  entry.answer = read().then(
    (value) => {
      entry.settledAt = Date.now();
      return value;
    },
    (error: unknown) => {
      if (reads.get(key) === entry) reads.delete(key);
      throw error;
    },
  );
  reads.set(key, entry);
  return entry.answer as Promise<T>;
}
