// A stand-in for the shell's bridge object in unit tests: it records every
// call, answers from a table of handlers and delivers events to the page's
// listeners the way the shell does.
import type { Bridge, ShellEvent } from '../platform';

export type FakeHandler = (args: Record<string, unknown>) => unknown;

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeBridge extends Bridge {
  registerHandler(callback: (event: ShellEvent) => void): number;
  unregisterHandler(handler: number): void;
  calls: FakeCall[];
  handlers: Record<string, FakeHandler>;
  /** Delivers an event to every listener of that name, as the core would. */
  emit(event: string, payload?: unknown): void;
  /** Names of the events that have a listener now (one listener may hear several). */
  listening(): string[];
  /** The commands called so far, in order. */
  commands(): string[];
  uninstall(): void;
}

/**
 * Installs a fake as window.__brevaanBridge. A handler's return value is the
 * answer; a thrown value becomes the rejection (a string, like the core's).
 * A command without a handler is refused as the core refuses unknown names.
 */
export function installFakeBridge(handlers: Record<string, FakeHandler> = {}): FakeBridge {
  const callbacks = new Map<number, (e: ShellEvent) => void>();
  const listeners = new Map<number, { events: string[]; handler: number }>();
  let nextHandler = 1;
  let nextEventId = 1;

  const fake: FakeBridge = {
    calls: [],
    handlers,
    async invoke(cmd: string, args: Record<string, unknown>) {
      fake.calls.push({ cmd, args });
      await Promise.resolve();
      if (cmd === 'plugin:event|listen' && !(cmd in fake.handlers)) {
        const eventId = nextEventId++;
        const events = Array.isArray(args.event) ? args.event.map(String) : [String(args.event)];
        listeners.set(eventId, { events, handler: Number(args.handler) });
        return eventId;
      }
      if (cmd === 'plugin:event|emit' && !(cmd in fake.handlers)) {
        fake.emit(String(args.event), args.payload ?? null);
        return null;
      }
      if (cmd === 'plugin:event|unlisten' && !(cmd in fake.handlers)) {
        listeners.delete(Number(args.eventId));
        return null;
      }
      const handler = fake.handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      const result = await handler(args);
      return result === undefined ? null : result;
    },
    registerHandler(callback: (event: ShellEvent) => void) {
      const id = nextHandler++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterHandler(handler: number) {
      callbacks.delete(handler);
    },
    emit(event: string, payload: unknown = null) {
      for (const [id, l] of listeners) {
        if (l.events.includes(event)) callbacks.get(l.handler)?.({ event, id, payload });
      }
    },
    listening() {
      return [...listeners.values()].flatMap((l) => l.events);
    },
    commands() {
      return fake.calls.map((c) => c.cmd);
    },
    uninstall() {
      if (window.__brevaanBridge === fake) delete window.__brevaanBridge;
    },
  };
  window.__brevaanBridge = fake;
  return fake;
}
