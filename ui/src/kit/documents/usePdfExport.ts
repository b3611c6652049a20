// A document editor's PDF export: the save dialog, the busy flag and the toast.
// Calls the export command the editor hands in (export_invoice_pdf, export_credit_note_pdf, export_offerte_pdf).
// The dialog and the toast are ../exportedFile.ts's.
import { useState } from 'react';
import { exportPdfThroughDialog } from '../exportedFile';
import { useToast } from '../toast';

/**
 * A document editor's PDF export: `exporting` while the file is written, the
 * result in a toast, a failure told through `onError`.
 */
export function usePdfExport(onError: (text: string) => void) {
  const showToast = useToast();
  const [exporting, setExporting] = useState(false);
  const writePdf = (fileStem: string, write: (path: string) => Promise<unknown>) =>
    exportPdfThroughDialog({ fileStem, write, showToast, onError, setExporting });
  return { exporting, writePdf };
}
