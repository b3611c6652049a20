// What every document editor keeps: the form and the lines beside what was
// last loaded or saved, whether it is loading or saving, its message, and the
// guard that lets only the latest load put its result in place.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { Dispatch, MutableRefObject, SetStateAction } from 'react';
import { copyEditorLines, newEditorLine, sameEditorLines } from '../../domain/lineMath';
import type { EditorLine } from '../../domain/lineMath';
import { errorText } from '../../shell/platform';

export interface DocumentEditorState<F> {
  form: F;
  setForm: Dispatch<SetStateAction<F>>;
  lines: EditorLine[];
  setLines: Dispatch<SetStateAction<EditorLine[]>>;
  /** Raised by `replaceLines`: the line editor's key, so it starts afresh and drops a number being typed. */
  linesRun: number;
  loading: boolean;
  setLoading: Dispatch<SetStateAction<boolean>>;
  saving: boolean;
  setSaving: Dispatch<SetStateAction<boolean>>;
  error: string | null;
  setError: Dispatch<SetStateAction<string | null>>;
  /** Held from the first click of a save to its end: a second click does nothing. */
  busy: MutableRefObject<boolean>;
  /** Whether the form's fields differ from what was last loaded or saved. */
  formChanged: boolean;
  /** Whether the lines differ from what was last loaded or saved. */
  linesChanged: boolean;
  /** Whether either does. */
  changed: boolean;
  /** A form just loaded (or how to make it from the one there): shown and taken as the stored one. */
  putForm: (form: SetStateAction<F>) => void;
  /** Lines just loaded or read back: shown afresh and taken as the stored ones. */
  replaceLines: (lines: EditorLine[]) => void;
  /** What a save stored becomes what later changes are measured against; without `lines` the lines' stays. */
  markSaved: (form: F, lines?: readonly EditorLine[]) => void;
  /**
   * Loads with `step`, which may put its results in place only while
   * `current()` holds: a later load makes an earlier one stale. A failure is
   * logged as `what` and shown as "Laden mislukt. Probeer opnieuw.".
   */
  runLoad: (what: string, step: (current: () => boolean) => Promise<void>) => Promise<void>;
  /** Runs one save, saving shown and `busy` held meanwhile; false at once while another runs. */
  holdWhileSaving: (step: () => Promise<boolean>) => Promise<boolean>;
  /**
   * Runs one save as `holdWhileSaving` does, its message cleared first; a
   * throw is logged as `what` and shown after "Fout bij opslaan: ".
   */
  saveWith: (what: string, step: () => Promise<boolean>) => Promise<boolean>;
}

/** The shared state of an editor of a document with lines; `fields` are the form's fields compared for changes. */
export function useDocumentEditor<F extends object>(
  initialForm: () => F,
  fields: readonly (keyof F)[],
): DocumentEditorState<F> {
  const [form, setForm] = useState<F>(initialForm);
  const [formSnapshot, setFormSnapshot] = useState<F>(form);
  const [lines, setLines] = useState<EditorLine[]>(() => [newEditorLine()]);
  const [lineSnapshot, setLineSnapshot] = useState<EditorLine[]>(lines);
  const [linesRun, setLinesRun] = useState(0);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const busy = useRef(false);
  const loadRun = useRef(0);

  // Only setters and refs inside: each keeps its identity, so a load callback may hold it.
  const putForm = useCallback((next: SetStateAction<F>) => {
    setForm(next);
    setFormSnapshot(next);
  }, []);
  const replaceLines = useCallback((next: EditorLine[]) => {
    setLines(next);
    setLineSnapshot(copyEditorLines(next));
    setLinesRun((n) => n + 1);
  }, []);
  const markSaved = useCallback((savedForm: F, savedLines?: readonly EditorLine[]) => {
    setFormSnapshot(savedForm);
    if (savedLines) setLineSnapshot(copyEditorLines(savedLines));
  }, []);

  const runLoad = useCallback(async (what: string, step: (current: () => boolean) => Promise<void>) => {
    const run = ++loadRun.current;
    const current = () => run === loadRun.current;
    setLoading(true);
    setError(null);
    try {
      await step(current);
    } catch (e) {
      console.error(`Failed to load ${what}:`, e);
      if (current()) setError('Laden mislukt. Probeer opnieuw.');
    } finally {
      if (current()) setLoading(false);
    }
  }, []);

  const holdWhileSaving = useCallback(async (step: () => Promise<boolean>) => {
    if (busy.current) return false;
    busy.current = true;
    setSaving(true);
    try {
      return await step();
    } finally {
      busy.current = false;
      setSaving(false);
    }
  }, []);

  const saveWith = useCallback(
    (what: string, step: () => Promise<boolean>) =>
      holdWhileSaving(async () => {
        setError(null);
        try {
          return await step();
        } catch (e) {
          console.error(`Failed to save ${what}:`, e);
          setError(`Fout bij opslaan: ${errorText(e)}`);
          return false;
        }
      }),
    [holdWhileSaving],
  );

  const formChanged = fields.some((k) => form[k] !== formSnapshot[k]);
  // Compared once per change of either, not on every drawing.
  const linesChanged = useMemo(() => !sameEditorLines(lines, lineSnapshot), [lines, lineSnapshot]);

  return {
    form,
    setForm,
    lines,
    setLines,
    linesRun,
    loading,
    setLoading,
    saving,
    setSaving,
    error,
    setError,
    busy,
    formChanged,
    linesChanged,
    changed: formChanged || linesChanged,
    putForm,
    replaceLines,
    markSaved,
    runLoad,
    holdWhileSaving,
    saveWith,
  };
}
