// The release-manifest check of the web application: the core fetches the
// manifest (as a task, so the window never waits on the network), this hook
// decides whether that version is newer than ours and keeps the answer for
// 24 hours in web storage.
import { useCallback, useEffect, useRef, useState } from 'react';
import { recordUpdateCheck } from '../api/telemetry';
import { checkForUpdate } from '../api/update';
import type { UpdateInfo } from '../api/update';
import { APP_VERSION } from '../frame/screens';
import type { AvailableUpdate, UpdateCheck, UpdateCheckResult } from '../frame/screens';

export const UPDATE_CACHE_KEY = 'update_check_cache';
export const UPDATE_CACHE_MAX_AGE_MS = 86_400_000;

interface UpdateCache {
  timestamp: number;
  manifest: UpdateInfo | null;
}

/** Major, minor and patch of a version text; every character but digits and points is dropped. */
function versionParts(version: string): [number, number, number] {
  const pieces = version
    .replace(/[^0-9.]/g, '')
    .split('.')
    .map((piece) => (piece === '' ? 0 : Number(piece)));
  return [pieces[0] ?? 0, pieces[1] ?? 0, pieces[2] ?? 0];
}

/** True when `remote` is a later major, minor or patch than `local` (further pieces are ignored). */
export function isNewerVersion(remote: string, local: string): boolean {
  const r = versionParts(remote);
  const l = versionParts(local);
  for (let i = 0; i < 3; i++) {
    if (r[i]! !== l[i]!) return r[i]! > l[i]!;
  }
  return false;
}

export function toAvailableUpdate(manifest: UpdateInfo): AvailableUpdate {
  return {
    version: manifest.version,
    downloadUrl: manifest.download_url,
    releaseNotes: manifest.release_notes ?? '',
  };
}

function isUpdateInfo(value: unknown): value is UpdateInfo {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.version === 'string' &&
    typeof v.download_url === 'string' &&
    (v.release_notes === null || v.release_notes === undefined || typeof v.release_notes === 'string')
  );
}

/** The stored answer of the last successful fetch; throws when the entry cannot be read. */
function parseCache(text: string): UpdateCache {
  const value: unknown = JSON.parse(text);
  if (typeof value !== 'object' || value === null) throw new Error('update_check_cache is not an object');
  const { timestamp, manifest } = value as Record<string, unknown>;
  if (typeof timestamp !== 'number' || !Number.isFinite(timestamp)) {
    throw new Error('update_check_cache has no timestamp');
  }
  if (manifest !== null && !isUpdateInfo(manifest)) throw new Error('update_check_cache holds no manifest');
  return { timestamp, manifest };
}

/**
 * One check. `announce` receives the update when the manifest names a newer
 * version. A failed fetch is never cached: the next check tries again rather
 * than staying silent for a day.
 */
async function runCheck(force: boolean, announce: (update: AvailableUpdate) => void): Promise<UpdateCheckResult> {
  console.log('[UpdateCheck] Checking for updates (force=' + force + '), current version:', APP_VERSION);
  try {
    if (force) {
      console.log('[UpdateCheck] Forced check, bypassing cache');
    } else {
      const stored = window.localStorage.getItem(UPDATE_CACHE_KEY);
      if (stored === null) {
        console.log('[UpdateCheck] No cache, fetching manifest');
      } else {
        const cache = parseCache(stored);
        const age = Date.now() - cache.timestamp;
        console.log('[UpdateCheck] Cache found, age: ' + Math.round(age / 60_000) + ' minutes');
        if (age < UPDATE_CACHE_MAX_AGE_MS) {
          console.log('[UpdateCheck] Cache is fresh, using cached result');
          if (cache.manifest !== null && isNewerVersion(cache.manifest.version, APP_VERSION)) {
            announce(toAvailableUpdate(cache.manifest));
            return { status: 'available', latestVersion: cache.manifest.version };
          }
          return { status: 'up-to-date', currentVersion: APP_VERSION };
        }
        console.log('[UpdateCheck] Cache expired, fetching fresh manifest');
      }
    }

    const manifest = await checkForUpdate();
    console.log('[UpdateCheck] Manifest:', manifest);
    if (manifest === null) {
      recordUpdateCheck({ success: false, current_version: APP_VERSION });
      return force ? { status: 'error' } : { status: 'up-to-date', currentVersion: APP_VERSION };
    }
    if (manifest.download_url === '') {
      // The core read the manifest but refused its download address (off the
      // vendor's host): a failure, never cached, and not the connection's.
      console.log('[UpdateCheck] Download address not trusted');
      recordUpdateCheck({ success: false, current_version: APP_VERSION });
      return force ? { status: 'error', untrusted: true } : { status: 'up-to-date', currentVersion: APP_VERSION };
    }
    const cache: UpdateCache = { timestamp: Date.now(), manifest };
    window.localStorage.setItem(UPDATE_CACHE_KEY, JSON.stringify(cache));

    const newer = isNewerVersion(manifest.version, APP_VERSION);
    console.log(
      '[UpdateCheck] Remote: ' + manifest.version + ', Local: ' + APP_VERSION + ', isNewer: ' + newer,
    );
    recordUpdateCheck({
      success: true,
      current_version: APP_VERSION,
      latest_version: manifest.version,
      update_available: newer,
    });
    if (newer) {
      announce(toAvailableUpdate(manifest));
      return { status: 'available', latestVersion: manifest.version };
    }
    return { status: 'up-to-date', currentVersion: APP_VERSION };
  } catch (error) {
    console.error('[UpdateCheck] Error during update check:', error);
    recordUpdateCheck({ success: false, current_version: APP_VERSION });
    return { status: 'error' };
  }
}

/**
 * The update check of the frame: one check from the cache at start, as soon
 * as `ready` (an administration is open; before it the core asks no one), and
 * `checkNow` for the menu's forced check. At most one check runs at a time;
 * a second request shares the running one's answer. Once an update is known
 * it stays known while the application runs.
 */
export function useUpdateCheck(ready = true): UpdateCheck {
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef<Promise<UpdateCheckResult> | null>(null);
  const checkedAtStart = useRef(false);

  const start = useCallback((force: boolean): Promise<UpdateCheckResult> => {
    if (running.current) {
      console.log('[UpdateCheck] Check already in progress, awaiting it');
      return running.current;
    }
    setBusy(true);
    const check = runCheck(force, setUpdate).finally(() => {
      if (running.current === check) running.current = null;
      setBusy(false);
    });
    running.current = check;
    return check;
  }, []);

  useEffect(() => {
    if (!ready || checkedAtStart.current) return;
    checkedAtStart.current = true;
    void start(false);
  }, [ready, start]);

  const checkNow = useCallback(() => start(true), [start]);
  return { update, busy, checkNow };
}
