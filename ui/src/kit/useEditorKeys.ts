// The keys every editor answers the same way while it is open:
//   Ctrl+S (⌘S)  saves, as the toolbar's save button does;
//   Enter        in a one-line field saves too (a text area keeps its new line,
//                a form's own field submits its form);
//   Esc          leaves, as the back button does (which asks first when there
//                are unsaved changes);
//   Tab          runs from the top of the screen to the bottom and then round to
//                the top again, so the toolbar's buttons are reachable forward.
// An open dialog has the keys to itself.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { tabbableElements, wrapTarget } from './tabbable';

export interface EditorKeys {
  /** Saves as the save button does; null while there is nothing to save or saving is not possible. */
  save: (() => void) | null;
  /** Leaves the editor as its back button does. */
  leave: () => void;
}

/** Fields where Enter only confirms a choice, never saves. */
const NOT_ONE_LINE = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'image', 'color', 'range']);

function savesOnEnter(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLInputElement)) return false;
  return !NOT_ONE_LINE.has(target.type) && target.form === null;
}

export function useEditorKeys(keys: EditorKeys): void {
  const current = useRef(keys);
  useLayoutEffect(() => {
    current.current = keys;
  });

  useEffect(() => {
    let busy = false;
    // A number field takes its typed text when it is left: leave the field
    // first and let the editor draw that value, then save or leave with it,
    // and give the field the keyboard back when the editor is still there.
    const afterLeavingField = async (act: (keys: EditorKeys) => void) => {
      if (busy) return;
      busy = true;
      try {
        const active = document.activeElement;
        if (active instanceof HTMLElement && active !== document.body) {
          active.blur();
          await new Promise((r) => setTimeout(r, 0));
        }
        act(current.current);
        if (active instanceof HTMLElement && active.isConnected) active.focus();
      } finally {
        busy = false;
      }
    };
    const save = () => afterLeavingField((keys) => keys.save?.());

    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.isComposing || e.altKey) return;
      if (document.querySelector('[aria-modal="true"]')) return;
      const mod = e.ctrlKey || e.metaKey;
      if (mod && !e.shiftKey && e.key.toLowerCase() === 's') {
        e.preventDefault();
        if (!e.repeat) void save();
      } else if (!mod && !e.shiftKey && e.key === 'Escape') {
        e.preventDefault();
        void afterLeavingField((keys) => keys.leave());
      } else if (!mod && !e.shiftKey && e.key === 'Enter' && savesOnEnter(e.target)) {
        e.preventDefault();
        void save();
      } else if (!mod && e.key === 'Tab') {
        const wrapTo = wrapTarget(tabbableElements(), document.activeElement, e.shiftKey);
        if (wrapTo) {
          e.preventDefault();
          wrapTo.focus();
        }
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
}
