// The message above a list whose read failed: the core's reason and a button to read again.
// Calls no command: the screen's own read runs again through onRetry.
// Widget only; the core's text or the fallback is ./refusal.ts's refusalOr.
import { AlertBanner } from './AlertBanner';
import { refusalOr } from './refusal';

/** What stands above a screen whose data could not be read, besides the core's reason. */
export const LOAD_FAILED_TEXT = 'De gegevens konden niet worden geladen.';
export const RETRY_TEXT = 'Opnieuw proberen';

/** The text of a failed read: the core's own reason, or LOAD_FAILED_TEXT. */
export const loadFailure = refusalOr(LOAD_FAILED_TEXT);

/**
 * A screen's read that failed (the administration busy, its disk gone): the
 * reason, and the way to read again. Nothing stands when `error` is null.
 */
export function LoadFailed({ error, onRetry }: { error: string | null; onRetry: () => void }) {
  if (error === null) return null;
  return (
    <AlertBanner variant="error" className="mb-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <span>
          {error === LOAD_FAILED_TEXT ? error : `${LOAD_FAILED_TEXT} ${error}`}
        </span>
        <button
          type="button"
          onClick={onRetry}
          className="shrink-0 rounded-md border border-current px-3 py-1 font-medium hover:opacity-80"
        >
          {RETRY_TEXT}
        </button>
      </div>
    </AlertBanner>
  );
}
