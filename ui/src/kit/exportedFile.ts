// What the document editors show after a PDF was written: the file's name and
// the two ways to it.
import { openPath, revealItemInDir, saveDialog } from '../shell/platform';
import type { ShowToast, ToastAction } from './toast';

/** What a document editor shows when its PDF could not be made. */
export const PDF_EXPORT_FAILED = 'PDF export mislukt.';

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

/** The notice an export answered with (why the logo is left out), or null. */
function noticeOf(answer: unknown): string | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const notice = (answer as { notice?: unknown }).notice;
  return typeof notice === 'string' && notice !== '' ? notice : null;
}

/**
 * A document's PDF: asks where to save `<fileStem>.pdf`, writes it through
 * `write` while `setExporting` is on, and tells the result in a toast (a
 * warning with the core's notice when the PDF lacks something, such as the
 * logo); a failure goes to onError as PDF_EXPORT_FAILED. A cancelled dialog
 * does nothing.
 */
export async function exportPdfThroughDialog(options: {
  fileStem: string;
  write: (path: string) => Promise<unknown>;
  showToast: ShowToast;
  onError: (text: string) => void;
  setExporting: (on: boolean) => void;
}): Promise<void> {
  const { fileStem, write, showToast, onError, setExporting } = options;
  let path: string | null;
  try {
    path = await saveDialog({ defaultPath: `${fileStem}.pdf`, filters: [{ name: 'PDF', extensions: ['pdf'] }] });
  } catch (e) {
    console.error('Save dialog failed:', e);
    onError(PDF_EXPORT_FAILED);
    return;
  }
  if (!path) return;
  setExporting(true);
  let notice: string | null;
  try {
    notice = noticeOf(await write(path));
  } catch (e) {
    console.error(`Failed to export ${fileStem}.pdf:`, e);
    onError(PDF_EXPORT_FAILED);
    return;
  } finally {
    setExporting(false);
  }
  const saved = `PDF opgeslagen als ${fileNameFromPath(path)}`;
  showToast({
    variant: notice === null ? 'success' : 'warning',
    message: notice === null ? saved : `${saved}. ${notice}`,
    actions: exportedFileToastActions(path, onError),
  });
}
