import { useCallback } from 'react';
import type { UpdateCheck, UpdateCheckResult } from '../frame/screens';

/**
 * The release-manifest check. Until the update check is built this reports
 * no update and calls nothing; App calls it first so the check keeps its
 * place at the head of the start road.
 */
export function useUpdateCheck(): UpdateCheck {
  const checkNow = useCallback(async (): Promise<UpdateCheckResult> => ({ status: 'error' }), []);
  return { update: null, busy: false, checkNow };
}
