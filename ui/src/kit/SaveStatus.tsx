// A settings page's save button with the outcome of the last save beside it:
// "Opgeslagen" or "Fout bij opslaan", shown for three seconds.
import { CircleAlert, CircleCheckBig, Save } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';

export const SAVE_STATUS_MS = 3000;

export type SaveOutcome = 'success' | 'error';

/** The outcome of the last save: `start` hides it as a save begins, `finish` shows one for three seconds. */
export function useSaveStatus() {
  const [status, setStatus] = useState<SaveOutcome | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stopTimer, []);
  const start = useCallback(() => {
    stopTimer();
    setStatus(null);
  }, []);
  const finish = useCallback((outcome: SaveOutcome) => {
    stopTimer();
    setStatus(outcome);
    timer.current = setTimeout(() => {
      timer.current = null;
      setStatus(null);
    }, SAVE_STATUS_MS);
  }, []);
  return { status, start, finish };
}

export interface SaveControlsProps {
  status: SaveOutcome | null;
  saving: boolean;
  onSave: () => void;
}

/** The outcome, then "Opslaan" ("Opslaan..." and disabled while a save runs). */
export function SaveControls({ status, saving, onSave }: SaveControlsProps) {
  return (
    <div className="flex items-center gap-3">
      {status === 'success' && (
        <span role="status" className="flex items-center gap-1 text-sm text-success">
          <CircleCheckBig size={16} aria-hidden />
          Opgeslagen
        </span>
      )}
      {status === 'error' && (
        <span role="status" className="flex items-center gap-1 text-sm text-danger">
          <CircleAlert size={16} aria-hidden />
          Fout bij opslaan
        </span>
      )}
      <button type="button" className="btn-primary" disabled={saving} onClick={onSave}>
        <Save size={18} aria-hidden />
        {saving ? 'Opslaan...' : 'Opslaan'}
      </button>
    </div>
  );
}
