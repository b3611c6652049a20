// The steps an editor takes on a stored document besides saving it: one that
// is asked first (delete, mark paid, a status change) and marking it as sent,
// and the runner that lets one step run at a time.
import { useCallback, useState } from 'react';
import type { MutableRefObject } from 'react';

/**
 * Runs an editor's steps one at a time: while one runs, its question open
 * included, a step started beside it does nothing. `busy` is the editor's
 * own flag (`useDocumentEditor().busy`), so its save counts as a step too.
 */
export function useExclusiveSteps(busy: MutableRefObject<boolean>) {
  return useCallback(
    async (step: () => Promise<void>) => {
      if (busy.current) return;
      busy.current = true;
      try {
        await step();
      } finally {
        busy.current = false;
      }
    },
    [busy],
  );
}

export interface ConfirmedStep {
  /** The question; anything but a yes leaves everything as it is. */
  confirm: () => Promise<boolean>;
  /** Stores unsaved work after the yes and before the step; false stops here (its message is shown). */
  saveFirst?: () => Promise<boolean>;
  /** Told true after the yes and false once the step ended, however it ended. */
  onRunning?: (running: boolean) => void;
  run: () => Promise<unknown>;
  /** Named in the log line of a failure: "Failed to <what>:". */
  what: string;
  /** The message a failure shows. */
  failed: (error: unknown) => string;
  onError: (text: string) => void;
}

/** Asks, and on a yes runs the step; true once it ran, false on a no or a failure (shown). */
export async function confirmedStep({
  confirm,
  saveFirst,
  onRunning,
  run,
  what,
  failed,
  onError,
}: ConfirmedStep): Promise<boolean> {
  if (!(await confirm())) return false;
  onRunning?.(true);
  try {
    if (saveFirst && !(await saveFirst())) return false;
    await run();
  } catch (e) {
    console.error(`Failed to ${what}:`, e);
    onError(failed(e));
    return false;
  } finally {
    onRunning?.(false);
  }
  return true;
}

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
