import type { AvailableUpdate } from '../frame/screens';

export interface UpdateBannerProps {
  update: AvailableUpdate;
}

/** Placeholder for the banner at the bottom of the window that announces a newer version. */
export function UpdateBanner({ update }: UpdateBannerProps) {
  return (
    <div className="fixed inset-x-0 bottom-0 z-50 border-t border-border bg-surface px-6 py-3 text-sm text-text-primary">
      Versie {update.version} is beschikbaar.
    </div>
  );
}
