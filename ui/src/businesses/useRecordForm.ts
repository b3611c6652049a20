// The form state of the relation and contact editors: the fields, their text inputs, the
// saving flag with its failure, the leave guard and the editor keys. Calls no command: the editor's save does.
// What counts as unsaved is kit/unsaved.ts's rule; the keys are kit/useEditorKeys.ts's.
import { useState } from 'react';
import { useLeaveGuard } from '../kit/unsaved';
import { useEditorKeys } from '../kit/useEditorKeys';

type TextKey<F> = { [K in keyof F]: F[K] extends string ? K : never }[keyof F];

export interface RecordForm<F> {
  form: F;
  set: <K extends keyof F>(key: K, value: F[K]) => void;
  /** The id, value and change handler of the text field of `key`. */
  text: (key: TextKey<F>) => { id: string; value: string; onChange: (event: { target: { value: string } }) => void };
  saving: boolean;
  /** Runs a save with the saving flag set; a failure is shown in a message box and the form keeps its input. */
  save: (run: () => Promise<void>) => Promise<void>;
  /** Whether any field differs from what was loaded or last saved. */
  changed: boolean;
  /** Closes the editor, after asking when a field differs from what was loaded ("Terug", Escape). */
  close: () => void;
}

/**
 * The form of a relation or contact editor, filled from `record` and filled again when it changes;
 * the fields' ids start with `prefix`, and the form's id is `${prefix}-form`. Ctrl+S submits the
 * form as its save button does, with the web view's own checks first; Escape leaves. Every way
 * out asks first while a field differs from what was loaded.
 */
export function useRecordForm<R, F>(
  record: R,
  formFor: (record: R) => F,
  prefix: string,
  onClose: () => void,
): RecordForm<F> {
  const [form, setForm] = useState<F>(() => formFor(record));
  const [filledFrom, setFilledFrom] = useState(record);
  const [loaded, setLoaded] = useState<F>(form);
  const [saving, setSaving] = useState(false);

  // A record handed in anew fills the form again, in the same render: an
  // effect would run after the first paint and could overwrite what was
  // typed in the meantime with the record the form already holds.
  if (filledFrom !== record) {
    setFilledFrom(record);
    const fresh = formFor(record);
    setForm(fresh);
    setLoaded(fresh);
  }
  const changed = JSON.stringify(form) !== JSON.stringify(loaded);
  const { leave } = useLeaveGuard(changed);
  const close = () => void leave(onClose);

  const set = <K extends keyof F>(key: K, value: F[K]) => setForm((f) => ({ ...f, [key]: value }));
  const text = (key: TextKey<F>) => ({
    id: `${prefix}-${String(key)}`,
    value: form[key] as string,
    onChange: (event: { target: { value: string } }) => set(key, event.target.value as F[TextKey<F>]),
  });

  const save = async (run: () => Promise<void>) => {
    setSaving(true);
    try {
      await run();
      setLoaded(form);
    } catch (error) {
      console.error('Failed to save:', error);
      alert(typeof error === 'string' ? error : 'Fout bij opslaan');
    } finally {
      setSaving(false);
    }
  };

  useEditorKeys({
    save: saving ? null : () => (document.getElementById(`${prefix}-form`) as HTMLFormElement | null)?.requestSubmit(),
    leave: close,
  });

  return { form, set, text, saving, save, changed, close };
}
