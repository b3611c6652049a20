// The one place in the web application that talks to the desktop shell.
//
// The shell (the GTK window or the devserver) defines `window.__brevaanBridge`
// before any page script runs; see docs/bridge.md. Everything else in the UI
// goes through the functions below, so unit tests can swap the bridge for a
// fake with `setBridge`.

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type ShellEventHandler<T = unknown> = (event: ShellEvent<T>) => void;

export interface Bridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Keeps `fn` under a new handler number; `event(handler, …)` delivers to it. */
  registerHandler?(fn: ShellEventHandler): number;
  unregisterHandler?(handler: number): void;
  /** Called by the shell for every event sent to a listener of this page. */
  event?(handler: number, event: ShellEvent): void;
}

declare global {
  interface Window {
    __brevaanBridge?: Bridge;
  }
}

let override: Bridge | null = null;

/** Replaces the shell's bridge (tests); `null` goes back to the real one. */
export function setBridge(bridge: Bridge | null): void {
  override = bridge;
  fallbackHandlers.clear();
  fallbackInstalledOn = null;
}

function currentBridge(): Bridge {
  const bridge = override ?? (typeof window !== 'undefined' ? window.__brevaanBridge : undefined);
  if (!bridge || typeof bridge.invoke !== 'function') {
    throw 'De verbinding met de applicatie is niet beschikbaar.';
  }
  return bridge;
}

/**
 * What answers the calls now (the shell's bridge, or a test's), for keeping
 * answers that belong to one connection; undefined without one.
 */
export function bridgeInUse(): object | undefined {
  return override ?? (typeof window !== 'undefined' ? window.__brevaanBridge : undefined);
}

/** Turns whatever a failed call rejected with into the plain error text. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  if (error === undefined) return 'undefined';
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}

/**
 * Calls a command of the core (or a `plugin:` shell function) with one argument
 * object. Resolves with the JSON result; rejects with the error as plain text.
 */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await currentBridge().invoke(cmd, args)) as T;
  } catch (error) {
    throw errorText(error);
  }
}

// --- events -----------------------------------------------------------------

// Used only when the bridge has no handler registry of its own: we then hook
// the bridge's `event` delivery and keep the handler numbers here.
const fallbackHandlers = new Map<number, ShellEventHandler>();
let fallbackNext = 1;
let fallbackInstalledOn: Bridge | null = null;

function registerHandler(bridge: Bridge, fn: ShellEventHandler): number {
  if (typeof bridge.registerHandler === 'function') return bridge.registerHandler(fn);
  if (fallbackInstalledOn !== bridge) {
    const previous = bridge.event;
    bridge.event = (handler: number, event: ShellEvent) => {
      const own = fallbackHandlers.get(handler);
      if (own) own(event);
      else previous?.call(bridge, handler, event);
    };
    fallbackInstalledOn = bridge;
  }
  const id = fallbackNext++;
  fallbackHandlers.set(id, fn);
  return id;
}

function unregisterHandler(bridge: Bridge, handler: number): void {
  if (typeof bridge.registerHandler === 'function') bridge.unregisterHandler?.(handler);
  else fallbackHandlers.delete(handler);
}

export type Unlisten = () => Promise<void>;

/**
 * Subscribes to a named event from the core (the menu events), or with a
 * list of names to all of them in one call: the handler then tells them
 * apart by `event.event`. Resolves with a function that ends the subscription.
 */
export async function listen<T = unknown>(
  event: string | readonly string[],
  handler: ShellEventHandler<T>,
): Promise<Unlisten> {
  const bridge = currentBridge();
  const handlerId = registerHandler(bridge, handler as ShellEventHandler);
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: handlerId,
    });
  } catch (error) {
    unregisterHandler(bridge, handlerId);
    throw error;
  }
  let done = false;
  return async () => {
    if (done) return;
    done = true;
    unregisterHandler(bridge, handlerId);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}

/** Sends an event of the page's own to the core (and every listener); resolves once it was handed over. */
export async function emit(event: string, payload: unknown = null): Promise<void> {
  await invoke('plugin:event|emit', { event, payload });
}

// --- dialogs ----------------------------------------------------------------

export type DialogKind = 'info' | 'warning' | 'error';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
  title?: string;
}

/** Only the keys the caller set go to the shell. */
function defined(values: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(values)) if (value !== undefined) out[key] = value;
  return out;
}

/** File or folder picker: the chosen path, a list of paths when `multiple`, or null when cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', { options: defined({ ...options }) });
}

/** Save-file dialog: the chosen path, or null when cancelled. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { options: defined({ ...options }) });
}

export interface AskOptions {
  title?: string;
  kind?: DialogKind;
  okLabel?: string;
  cancelLabel?: string;
}

/** Yes/no question box; true when the user answers yes. */
export async function ask(message: string, options: AskOptions = {}): Promise<boolean> {
  const answer = await invoke<unknown>(
    'plugin:dialog|ask',
    defined({
      message,
      title: options.title,
      kind: options.kind,
      yesButtonLabel: options.okLabel,
      noButtonLabel: options.cancelLabel,
    }),
  );
  return answer === true;
}

export interface MessageOptions {
  title?: string;
  kind?: DialogKind;
  okLabel?: string;
}

/** Message box with one button. */
export async function message(text: string, options: MessageOptions = {}): Promise<void> {
  await invoke(
    'plugin:dialog|message',
    defined({ message: text, title: options.title, kind: options.kind, okButtonLabel: options.okLabel }),
  );
}

// --- opener -----------------------------------------------------------------

/** Opens a web, mailto: or tel: address in the default program. */
export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url });
}

/** Opens a file or folder with its default program. */
export async function openPath(path: string): Promise<void> {
  await invoke('plugin:opener|open_path', { path });
}

/** Shows a file selected in its folder. */
export async function revealItemInDir(path: string): Promise<void> {
  await invoke('plugin:opener|reveal_item_in_dir', { paths: [path] });
}

// --- notifications ----------------------------------------------------------

export interface NotificationOptions {
  title: string;
  body?: string;
  sound?: string;
}

export async function isPermissionGranted(): Promise<boolean> {
  return (await invoke<unknown>('plugin:notification|is_permission_granted', {})) === true;
}

/** Asks for permission to notify; resolves with the permission word ("granted", "denied", …). */
export async function requestPermission(): Promise<string> {
  return errorText(await invoke<unknown>('plugin:notification|request_permission', {}));
}

/** Shows an operating-system notification. */
export async function sendNotification(options: NotificationOptions): Promise<void> {
  await invoke('plugin:notification|notify', { options: defined({ ...options }) });
}
