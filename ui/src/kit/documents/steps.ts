// The steps an editor takes on a stored document besides saving it: one that
// is asked first (delete, mark paid) and marking it as sent.
import { useState } from 'react';

export interface ConfirmedStep {
  /** The question; anything but a yes leaves everything as it is. */
  confirm: () => Promise<boolean>;
  run: () => Promise<unknown>;
  /** Named in the log line of a failure: "Failed to <what>:". */
  what: string;
  /** The message a failure shows. */
  failed: (error: unknown) => string;
  onError: (text: string) => void;
}

/** Asks, and on a yes runs the step; true once it ran, false on a no or a failure (shown). */
export async function confirmedStep({ confirm, run, what, failed, onError }: ConfirmedStep): Promise<boolean> {
  if (!(await confirm())) return false;
  try {
    await run();
  } catch (e) {
    console.error(`Failed to ${what}:`, e);
    onError(failed(e));
    return false;
  }
  return true;
}

/** The core's own refusal text, or `fallback` when it gave none. */
export const refusalOr =
  (fallback: string) =>
  (error: unknown): string =>
    typeof error === 'string' && error !== '' ? error : fallback;

export interface SendStep {
  confirm: () => Promise<boolean>;
  /** Stores unsaved work first; false stops here. */
  saveFirst: () => Promise<boolean>;
  /** Sets the status to sent. */
  send: () => Promise<unknown>;
  /** Named in the log line of a failure: "Failed to mark <what> as sent:". */
  what: string;
  onError: (text: string) => void;
  /** After the status changed: tells the frame and reads the document back. */
  afterSent: () => Promise<void>;
}

/**
 * Marking a draft as sent: asked first, unsaved work stored before, and
 * `marking` held from the status change until the document is read back.
 */
export function useMarkSent() {
  const [marking, setMarking] = useState(false);
  const markSent = async ({ confirm, saveFirst, send, what, onError, afterSent }: SendStep) => {
    if (!(await confirm())) return;
    if (!(await saveFirst())) return;
    setMarking(true);
    try {
      try {
        await send();
      } catch (e) {
        console.error(`Failed to mark ${what} as sent:`, e);
        onError('Fout bij markeren als verzonden.');
        return;
      }
      await afterSent();
    } finally {
      setMarking(false);
    }
  };
  return { marking, markSent };
}
