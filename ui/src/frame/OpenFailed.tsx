// The screen in place of the pages while the administration could not be opened at start because
// another program holds it: the core's reason and a button that tries the open again.
// Calls no command: the frame's reopen runs through onRetry.
// Widget only; which failure shows it: BUSY_TEXT in ../kit/refusal.ts.
import { RETRY_TEXT } from '../kit/LoadFailed';

/** The heading above the reason. */
export const OPEN_FAILED_TITLE = 'De administratie kon niet worden geopend';

/** The whole window: what went wrong and "Opnieuw proberen" (off while a try runs). */
export function OpenFailed({ reason, trying, onRetry }: { reason: string; trying: boolean; onRetry: () => void }) {
  return (
    <div
      role="alert"
      className="flex h-full min-h-screen flex-col items-center justify-center gap-4 bg-bg p-6 text-center"
    >
      <h1 className="text-2xl font-bold text-text-primary">{OPEN_FAILED_TITLE}</h1>
      <p className="max-w-md text-text-secondary">{reason}</p>
      <button type="button" className="btn-primary" disabled={trying} onClick={onRetry}>
        {RETRY_TEXT}
      </button>
    </div>
  );
}
