import { useCallback } from 'react';

export interface AvailableUpdate {
  version: string;
  downloadUrl: string;
  releaseNotes: string | null;
}

export type UpdateCheckResult =
  | { status: 'available'; latestVersion: string }
  | { status: 'up-to-date'; currentVersion: string }
  | { status: 'error' };

export interface UpdateCheck {
  update: AvailableUpdate | null;
  busy: boolean;
  checkNow: () => Promise<UpdateCheckResult>;
}

/**
 * The release-manifest check. Until the update check is built this reports
 * no update and calls nothing; App calls it first so the check keeps its
 * place at the head of the start road.
 */
export function useUpdateCheck(): UpdateCheck {
  const checkNow = useCallback(async (): Promise<UpdateCheckResult> => ({ status: 'error' }), []);
  return { update: null, busy: false, checkNow };
}
