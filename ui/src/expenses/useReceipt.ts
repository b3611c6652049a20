// The receipt an expense keeps, as its editor holds it: the file shown (at
// most one through the editor), its name as the user chose it, the files
// taken off it that a save deletes, and a failure of adding or opening one.
// Calls copy_attachment, get_attachment_path and delete_attachment; the
// dialog and the opener are the shell's.
import { useCallback, useState } from 'react';
import type { Expense } from '../api/expenses';
import { copyAttachment, deleteAttachment, getAttachmentPath } from '../api/files';
import { errorText, openDialog, openPath } from '../shell/platform';

const RECEIPT_EXTENSIONS = ['pdf', 'jpg', 'jpeg', 'png', 'doc', 'docx', 'xls', 'xlsx'];

/** The last part of a chosen file's path: its name as the user saw it in the dialog. */
function chosenName(source: string): string {
  return source.slice(Math.max(source.lastIndexOf('/'), source.lastIndexOf('\\')) + 1);
}

export function useReceipt() {
  const [attachments, setAttachments] = useState<string[]>([]);
  const [removed, setRemoved] = useState<string[]>([]);
  // A failure of adding or opening the receipt, shown in the receipt's card.
  const [error, setError] = useState<string | null>(null);
  const [snapshot, setSnapshot] = useState<string[]>([]);
  // The name each receipt's file had when the user chose it, by its stored path.
  const [names, setNames] = useState<Record<string, string>>({});

  /** Shows the receipt `expense` stores (none for a new one) as the stored one. */
  const take = useCallback((expense: Expense | null) => {
    const receipt = expense?.receipt_path ? [expense.receipt_path] : [];
    setAttachments(receipt);
    setNames(expense?.receipt_path && expense.receipt_name ? { [expense.receipt_path]: expense.receipt_name } : {});
    setSnapshot([...receipt]);
  }, []);
  /**
   * Another expense replaces this one: files taken off this one stay with it, since
   * deleting them on the next save would take away a receipt it still names.
   */
  const forgetRemoved = useCallback(() => setRemoved([]), []);

  const add = async () => {
    let chosen: string | string[] | null;
    try {
      chosen = await openDialog({
        multiple: false,
        directory: false,
        filters: [{ name: 'Documents', extensions: RECEIPT_EXTENSIONS }],
      });
    } catch (e) {
      console.error('File dialog failed:', e);
      return;
    }
    const source = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!source) return;
    try {
      const stored = await copyAttachment(source);
      setAttachments((a) => [...a, stored]);
      setNames((n) => ({ ...n, [stored]: chosenName(source) }));
      setError(null);
    } catch (e) {
      console.error('Failed to copy attachment:', e);
      setError(`Fout bij kopiëren van bestand: ${errorText(e)}`);
    }
  };

  const open = async (path: string) => {
    try {
      const absolute = await getAttachmentPath(path);
      await openPath(absolute);
      setError(null);
    } catch (e) {
      console.error('Failed to open attachment:', e);
      setError(`Fout bij openen van bestand: ${errorText(e)}`);
    }
  };

  const remove = (path: string) => {
    setError(null);
    setAttachments((a) => a.filter((p) => p !== path));
    setRemoved((r) => [...r, path]);
  };

  /** After a save: what is shown is what is stored, and the files taken off it are deleted. */
  const saved = async () => {
    setSnapshot([...attachments]);
    for (const path of removed) {
      try {
        await deleteAttachment(path);
      } catch (e) {
        console.error('Failed to delete attachment:', e);
      }
    }
    setRemoved([]);
  };

  const receipt = attachments[0] ?? null;
  return {
    attachments,
    names,
    error,
    setError,
    /** The receipt a save stores, and the name it was chosen under. */
    receipt,
    receiptName: receipt === null ? null : (names[receipt] ?? null),
    /** Whether the receipt differs from the stored one. */
    changed: JSON.stringify(attachments) !== JSON.stringify(snapshot),
    take,
    add,
    open,
    remove,
    saved,
    forgetRemoved,
  };
}
