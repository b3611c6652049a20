// The road every document editor takes with its stored document: the record
// the frame hands in and the load that follows it, whether the user changed
// anything, the refusal of a save's check, reading the record back after a
// save or a status step, the PDF export, and what the core would refuse
// about the document leaving the program. Calls the read, export and
// get_issue_refusal commands the editor hands in; the form itself is
// ./useDocumentEditor.ts's.
//
//   const doc = useEditedDocument({
//     given, initialForm, fields,                 // the form, as useDocumentEditor takes it
//     what: 'invoice editor',                     // "Failed to load invoice editor:"
//     load: async (target, current) => {...},     // reads and puts in place while current()
//     read: getInvoice, noun: 'invoice',          // reading the record back
//     worthSaving: (form, lines) => ...,          // a new document holds work
//     issue: ASK_ISSUE,                           // what get_issue_refusal is asked, if any
//   });
//   doc.record, doc.stored.current, doc.setRecord(r)   the record (state, latest, replace)
//   doc.unsaved                                  new: worth saving; stored: changed
//   doc.refuse(text)                             shows a check's refusal; true when there is one
//   await doc.load(doc.stored.current)           loads afresh (after a status step)
//   await doc.readBack(fallback)                 the core's record, else `fallback`
//   await doc.exportPdf(saveFirst, stem, write)  saves when asked, then the dialog and the file
//   doc.refusal                                  the core's issue refusal (./issueRefusal.tsx)
//
// Every field of useDocumentEditor is there too (form, lines, error, saveWith ...).
import { useCallback, useEffect, useRef, useState } from 'react';
import type { MutableRefObject } from 'react';
import type { EditorLine } from '../../domain/lineMath';
import { useIssueRefusal } from './issueRefusal';
import type { IssueQuery } from './issueRefusal';
import { useDocumentEditor } from './useDocumentEditor';
import type { DocumentEditorState } from './useDocumentEditor';
import { usePdfExport } from './usePdfExport';

export interface EditedDocumentOptions<D extends { id: string }, F extends object> {
  /** The frame's record, null for a new document: each one given is shown and loaded afresh. */
  given: D | null;
  /** The form shown until the first load puts its own. */
  initialForm: () => F;
  /** The form's fields compared for changes. */
  fields: readonly (keyof F)[];
  /** Named in the log line of a failed load: "Failed to load <what>:". */
  what: string;
  /**
   * Reads what the editor shows for `target` (null: a new document) and puts
   * it in place, but only while `current()` holds: a later load makes it
   * stale. The latest one given is used, so it need not keep its identity.
   */
  load: (target: D | null, current: () => boolean) => Promise<void>;
  /**
   * Reads the stored record again (for readBack), named `noun` in a
   * failure's log line; without it readBack takes its fallback.
   */
  read?: (id: string) => Promise<D | null | undefined>;
  noun?: string;
  /** Whether a new document holds work a save keeps (and leaving would lose). */
  worthSaving: (form: F, lines: readonly EditorLine[]) => boolean;
  /** False while the stored lines failed to load: the lines shown are not compared with them. */
  linesKnown?: boolean;
  /** What the core is asked before the document leaves the program (see useIssueRefusal); a function defined once. */
  issue?: (record: D) => IssueQuery | null;
}

export interface EditedDocument<D, F> extends DocumentEditorState<F> {
  /** The stored record as shown; null until a new document's first save. */
  record: D | null;
  /** The same record as the latest step left it, for a step that goes on after an await. */
  stored: MutableRefObject<D | null>;
  /** Replaces the record (both of the above). */
  setRecord: (record: D | null) => void;
  /** Loads `target` afresh through the editor's load, with its loading state and message. */
  load: (target: D | null) => Promise<void>;
  /** New: `worthSaving`; stored: the form or the lines differ from what was loaded or saved. */
  unsaved: boolean;
  /** Shows `text` as the editor's message when there is one; true then, so the step stops. */
  refuse: (text: string | null) => boolean;
  /** The record as the core now holds it, else `fallback` when it cannot be read; it becomes the record. */
  readBack: (fallback: D) => Promise<D>;
  /** While a PDF is written. */
  exporting: boolean;
  /**
   * Exports the stored record's PDF: the message cleared, `saveFirst` run
   * (false stops here), then the save dialog at `stem(record)`.pdf and
   * `write(record, path)`; the result in a toast, a failure as the message.
   */
  exportPdf: (
    saveFirst: () => Promise<boolean>,
    stem: (record: D) => string,
    write: (record: D, path: string) => Promise<unknown>,
  ) => Promise<void>;
  /** The core's refusal of the document leaving the program, or null. */
  refusal: string | null;
}

const NEVER_ASKED = () => null;

/** The shared road of one document editor; see the top of this file. */
export function useEditedDocument<D extends { id: string }, F extends object>(
  options: EditedDocumentOptions<D, F>,
): EditedDocument<D, F> {
  const { given, initialForm, fields, what, read, noun = 'document', worthSaving } = options;
  const { linesKnown = true, issue = NEVER_ASKED } = options;
  const editor = useDocumentEditor<F>(initialForm, fields);
  const { runLoad, setError } = editor;
  const [record, setRecordState] = useState<D | null>(given);
  const stored = useRef<D | null>(given);
  const setRecord = useCallback((next: D | null) => {
    stored.current = next;
    setRecordState(next);
  }, []);

  // The editor's latest load; `load` keeps its identity, so the frame's record alone starts one.
  const step = useRef(options.load);
  step.current = options.load;
  const load = useCallback(
    (target: D | null) => runLoad(what, (current) => step.current(target, current)),
    [runLoad, what],
  );

  // Another record from the frame replaces ours and is loaded afresh.
  useEffect(() => {
    setRecord(given);
    void load(given);
  }, [given, load, setRecord]);

  const unsaved =
    record === null
      ? worthSaving(editor.form, editor.lines)
      : editor.formChanged || (linesKnown && editor.linesChanged);

  const refuse = useCallback(
    (text: string | null) => {
      if (text === null) return false;
      setError(text);
      return true;
    },
    [setError],
  );

  const readBack = async (fallback: D) => {
    let fresh: D | null | undefined = null;
    try {
      fresh = read ? await read(fallback.id) : null;
    } catch (e) {
      console.error(`Failed to read the ${noun} back:`, e);
    }
    const next = fresh ?? fallback;
    setRecord(next);
    return next;
  };

  const { exporting, writePdf } = usePdfExport(setError);
  const exportPdf = async (
    saveFirst: () => Promise<boolean>,
    stem: (record: D) => string,
    write: (record: D, path: string) => Promise<unknown>,
  ) => {
    if (stored.current === null) return;
    setError(null);
    if (!(await saveFirst())) return;
    const target = stored.current;
    if (target === null) return;
    await writePdf(stem(target), (path) => write(target, path));
  };

  const refusal = useIssueRefusal(record, issue);

  return { ...editor, record, stored, setRecord, load, unsaved, refuse, readBack, exporting, exportPdf, refusal };
}
