// The screen in place of the pages while the administration could not be opened at start: another
// program holds it, its settings file cannot be read, or its database file holds no administration.
// The reason in Dutch, a button that tries the start again and, where choosing the folder again
// helps, one that leads to the wizard.
// Calls no command: the frame's start runs through onRetry, the wizard through onChooseFolder.
// Widget only; the reasons: ./startProblem.ts.
import { RETRY_TEXT } from '../kit/LoadFailed';

/** The heading above the reason. */
export const OPEN_FAILED_TITLE = 'De administratie kon niet worden geopend';

/** The button that leads to the wizard. */
export const CHOOSE_FOLDER_TEXT = 'Andere map kiezen';

/**
 * The whole window: what went wrong, "Opnieuw proberen" (off while a try
 * runs) and, with `onChooseFolder`, "Andere map kiezen".
 */
export function OpenFailed({
  reason,
  trying,
  onRetry,
  onChooseFolder,
}: {
  reason: string;
  trying: boolean;
  onRetry: () => void;
  onChooseFolder?: () => void;
}) {
  return (
    <div
      role="alert"
      className="flex h-full min-h-screen flex-col items-center justify-center gap-4 bg-bg p-6 text-center"
    >
      <h1 className="text-2xl font-bold text-text-primary">{OPEN_FAILED_TITLE}</h1>
      <p className="max-w-md text-text-secondary">{reason}</p>
      <div className="flex flex-wrap justify-center gap-3">
        <button type="button" className="btn-primary" disabled={trying} onClick={onRetry}>
          {RETRY_TEXT}
        </button>
        {onChooseFolder && (
          <button type="button" className="btn-secondary" disabled={trying} onClick={onChooseFolder}>
            {CHOOSE_FOLDER_TEXT}
          </button>
        )}
      </div>
    </div>
  );
}
