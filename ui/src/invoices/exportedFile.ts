// What the document editors show after writing a PDF: its file name and the
// two toast actions that open it.
import type { ToastAction } from '../kit/toast';
import { openPath, revealItemInDir } from '../shell/platform';

/** The last part of a path (after "/" or "\"), or the whole path when that part is empty. */
export function fileNameFromPath(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  const name = path.slice(cut + 1);
  return name === '' ? path : name;
}

/**
 * "Toon in map" and "Openen" for a written file. A failing shell call is
 * reported through onError and keeps the toast open.
 */
export function exportedFileToastActions(path: string, onError: (text: string) => void): ToastAction[] {
  const run = (call: () => Promise<void>, failure: string) => async () => {
    try {
      await call();
      return true;
    } catch (e) {
      console.error(failure, e);
      onError(failure);
      return false;
    }
  };
  return [
    { label: 'Toon in map', onClick: run(() => revealItemInDir(path), 'Kon de map niet openen.') },
    { label: 'Openen', onClick: run(() => openPath(path), 'Kon het bestand niet openen.') },
  ];
}
