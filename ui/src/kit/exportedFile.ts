// What the document editors show after a PDF was written: the file's name and
// the two ways to it.
import { openPath, revealItemInDir } from '../shell/platform';
import type { ToastAction } from './toast';

/** The part of a path after its last "/" or "\", or the whole path when that part is empty. */
export function fileNameFromPath(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name === '' ? path : name;
}

/**
 * "Toon in map" and "Openen" for a written file. A failed shell call is told
 * through onError and keeps the toast open.
 */
export function exportedFileToastActions(path: string, onError: (text: string) => void): ToastAction[] {
  const run = async (call: () => Promise<void>, failure: string) => {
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
    { label: 'Toon in map', onClick: () => run(() => revealItemInDir(path), 'Kon de map niet openen.') },
    { label: 'Openen', onClick: () => run(() => openPath(path), 'Kon het bestand niet openen.') },
  ];
}
