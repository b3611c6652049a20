// The one question every editor asks before work that is not stored would be
// lost: the back button, a link to another document, the keyboard, the menu.
import { useCallback, useEffect, useRef } from 'react';
import { askYesNo } from './ask';

export const UNSAVED_QUESTION =
  'Je hebt niet-opgeslagen wijzigingen. Weet je zeker dat je wilt sluiten zonder op te slaan?';
export const UNSAVED_TITLE = 'Niet-opgeslagen wijzigingen';

/** Asks whether unsaved work may be dropped. A question box that fails to open counts as "no". */
export function confirmDiscard(): Promise<boolean> {
  return askYesNo(UNSAVED_QUESTION, UNSAVED_TITLE, 'warning');
}

export interface LeaveGuard {
  /** Runs `go` once leaving is allowed; does nothing when the user stays. */
  leave: (go: () => void | Promise<void>) => Promise<void>;
}

/**
 * The guard of an editor's ways out. `dirty` is whether leaving now loses
 * work (unsaved changes on an editable document); `leave` keeps its identity
 * and always reads the latest value.
 */
export function useLeaveGuard(dirty: boolean): LeaveGuard {
  const current = useRef(dirty);
  current.current = dirty;
  // Without unsaved work the way out is taken at once, in the same turn as the click.
  const leave = useCallback(async (go: () => void | Promise<void>) => {
    if (!current.current || (await confirmDiscard())) await go();
  }, []);
  // The frame shows one editor at a time; while this one is shown, ways out
  // that start outside it go through its guard.
  useEffect(() => {
    onScreen = leave;
    return () => {
      if (onScreen === leave) onScreen = null;
    };
  }, [leave]);
  // Closing the program looks at every guarded screen still mounted, also
  // one that an editor in front of it hides.
  useEffect(() => {
    mounted.add(current);
    return () => {
      mounted.delete(current);
    };
  }, []);
  return { leave };
}

let onScreen: LeaveGuard['leave'] | null = null;
const mounted = new Set<{ current: boolean }>();

/** Whether any mounted editor, the settings or the category page holds unsaved work now. */
export function hasUnsavedWork(): boolean {
  for (const guard of mounted) if (guard.current) return true;
  return false;
}

/**
 * A way out that starts outside the editor on screen (the native menu): runs
 * `go` through that editor's guard, or at once when no guarded editor is shown.
 */
export async function leaveEditorOnScreen(go: () => void | Promise<void>): Promise<void> {
  if (onScreen) await onScreen(go);
  else await go();
}
