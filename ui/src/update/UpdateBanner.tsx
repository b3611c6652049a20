// The bar at the bottom of the window that announces a newer version. The
// frame gives it its own row below the screen, so it covers nothing. The
// download is never fetched by the program: its address goes to the system's
// default program, and only when it is an https address on the vendor's host
// (the core refuses any other address in the manifest as well).
import { Download, X } from 'lucide-react';
import { useState } from 'react';
import type { AvailableUpdate } from '../frame/screens';
import { openUrl } from '../shell/platform';

export const UPDATE_DISMISSED_KEY = 'update_dismissed_version';

/** The one host a download address may carry. */
export const VENDOR_DOWNLOAD_HOST = 'www.brevaan.nl';

function readDismissed(): string | null {
  try {
    return window.localStorage.getItem(UPDATE_DISMISSED_KEY);
  } catch {
    return null;
  }
}

/**
 * Why `url` may not be opened, or null when it may: it must parse, be https
 * and carry exactly the vendor's host (no other host, no subdomain).
 */
export function downloadRefusal(url: string): 'invalid' | 'untrusted' | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return 'invalid';
  }
  if (parsed.protocol !== 'https:' || parsed.hostname !== VENDOR_DOWNLOAD_HOST) return 'untrusted';
  return null;
}

export interface UpdateBannerProps {
  update: AvailableUpdate;
}

export function UpdateBanner({ update }: UpdateBannerProps) {
  const [dismissed, setDismissed] = useState(readDismissed);
  if (dismissed === update.version) return null;

  const download = () => {
    const refusal = downloadRefusal(update.downloadUrl);
    if (refusal === 'invalid') {
      console.error('[UpdateBanner] Invalid download URL:', update.downloadUrl);
      return;
    }
    if (refusal === 'untrusted') {
      console.error('[UpdateBanner] Untrusted download URL rejected:', update.downloadUrl);
      return;
    }
    openUrl(update.downloadUrl).catch((error: unknown) => {
      console.error('[UpdateBanner] Failed to open download URL:', error);
    });
  };

  const close = () => {
    try {
      window.localStorage.setItem(UPDATE_DISMISSED_KEY, update.version);
    } catch (error) {
      console.error('[UpdateBanner] Failed to store the dismissed version:', error);
    }
    setDismissed(update.version);
  };

  const notes = update.releaseNotes ?? '';
  return (
    <div
      role="status"
      aria-label="Update beschikbaar"
      className="flex shrink-0 items-center gap-3 bg-warning px-6 py-3 text-sm text-on-accent"
      data-update-banner
    >
      <Download size={18} className="shrink-0" aria-hidden />
      <p className="min-w-0 flex-1 truncate">
        <strong className="font-semibold">Update beschikbaar — v{update.version}</strong>
        {notes !== '' && (
          <>
            <span className="mx-2" aria-hidden>
              ·
            </span>
            <span>{notes.split(/\r?\n/, 1)[0]}</span>
          </>
        )}
      </p>
      <button
        type="button"
        onClick={download}
        className="inline-flex shrink-0 items-center gap-1.5 rounded-lg bg-on-accent/10 px-3 py-1.5 font-medium hover:bg-on-accent/15"
      >
        <Download size={16} aria-hidden />
        Downloaden
      </button>
      <button
        type="button"
        onClick={close}
        aria-label="Sluiten"
        title="Sluiten"
        className="shrink-0 rounded-lg p-1.5 hover:bg-on-accent/15"
      >
        <X size={16} aria-hidden />
      </button>
    </div>
  );
}
