// Closing the program while work is unsaved. The shell asks the page before
// any way of closing (the window's close button, "Venster sluiten",
// "Afsluiten", Ctrl+Q) with the event "window:close_requested", which the
// frame's one shell listener (menuEvents) hands to answerCloseRequest, and
// waits for the answer; a browser tab asks through beforeunload. The
// question is the editors' own one.
import { useEffect } from 'react';
import { UNSAVED_QUESTION, confirmDiscard, hasUnsavedWork } from '../kit/unsaved';
import { emit } from '../shell/platform';
import { unloadIsIntended } from '../shell/reload';

export const CLOSE_REQUESTED_EVENT = 'window:close_requested';
export const CLOSE_ANSWER_EVENT = 'window:close_answer';

/** What the page tells the shell: close now, keep the program open, or wait while the user is asked. */
export type CloseAnswer = 'close' | 'stay' | 'asking';

// Set while the question is open.
let asking = false;

async function answer(said: CloseAnswer): Promise<void> {
  try {
    await emit(CLOSE_ANSWER_EVENT, said);
  } catch (error) {
    console.error('[App] Failed to answer the close request:', error);
  }
}

/** The page's answer to one close request of the shell. */
export async function answerCloseRequest(): Promise<void> {
  // A second request while the question is open: the shell only hears that it is still open.
  if (asking) return answer('asking');
  if (!hasUnsavedWork()) return answer('close');
  asking = true;
  await answer('asking');
  let drop = false;
  try {
    drop = await confirmDiscard();
  } finally {
    asking = false;
  }
  await answer(drop ? 'close' : 'stay');
}

/** Leaving the page (closing the tab, reloading it) asks while work is unsaved, for as long as the frame is mounted. */
export function useUnloadGuard(): void {
  useEffect(() => {
    const beforeUnload = (event: BeforeUnloadEvent) => {
      if (unloadIsIntended() || !hasUnsavedWork()) return;
      event.preventDefault();
      // Engines that look only at the returned value ask when it is a text that is not empty
      // (the browser shows its own words, not this one).
      event.returnValue = UNSAVED_QUESTION;
    };
    window.addEventListener('beforeunload', beforeUnload);
    return () => window.removeEventListener('beforeunload', beforeUnload);
  }, []);
}
