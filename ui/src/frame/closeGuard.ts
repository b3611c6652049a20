// Closing the program while work is unsaved. The shell asks the page before
// any way of closing (the window's close button, "Venster sluiten",
// "Afsluiten", Ctrl+Q) and waits for its answer; a browser tab asks through
// beforeunload. The question is the editors' own one.
import { useEffect } from 'react';
import { UNSAVED_QUESTION, confirmDiscard, hasUnsavedWork } from '../kit/unsaved';
import { emit, listen } from '../shell/platform';
import type { Unlisten } from '../shell/platform';
import { unloadIsIntended } from '../shell/reload';

export const CLOSE_REQUESTED_EVENT = 'window:close_requested';
export const CLOSE_ANSWER_EVENT = 'window:close_answer';

/** What the page tells the shell: close now, keep the program open, or wait while the user is asked. */
export type CloseAnswer = 'close' | 'stay' | 'asking';

/** Answers the shell's close requests for as long as the frame is mounted. */
export function useCloseGuard(): void {
  useEffect(() => {
    let asking = false;
    let gone = false;
    let stop: Unlisten | null = null;

    const answer = async (said: CloseAnswer) => {
      try {
        await emit(CLOSE_ANSWER_EVENT, said);
      } catch (error) {
        console.error('[App] Failed to answer the close request:', error);
      }
    };

    const onCloseRequested = async () => {
      // A second request while the question is open: the shell only hears that it is still open.
      if (asking) return answer('asking');
      if (!hasUnsavedWork()) return answer('close');
      asking = true;
      await answer('asking');
      const drop = await confirmDiscard();
      asking = false;
      await answer(drop ? 'close' : 'stay');
    };

    void listen(CLOSE_REQUESTED_EVENT, () => void onCloseRequested()).then(
      (unlisten) => {
        if (gone) void unlisten();
        else stop = unlisten;
      },
      (error: unknown) => console.error('[App] Failed to listen for close requests:', error),
    );

    const beforeUnload = (event: BeforeUnloadEvent) => {
      if (unloadIsIntended() || !hasUnsavedWork()) return;
      event.preventDefault();
      // Engines that look only at the returned value ask when it is a text that is not empty
      // (the browser shows its own words, not this one).
      event.returnValue = UNSAVED_QUESTION;
    };
    window.addEventListener('beforeunload', beforeUnload);

    return () => {
      gone = true;
      window.removeEventListener('beforeunload', beforeUnload);
      if (stop) void stop();
    };
  }, []);
}
