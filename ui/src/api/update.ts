// The update check: the release manifest's download for this program.
import { defineCommands } from './client';

/** The published version and its download, as the core read them from the manifest. */
export interface UpdateInfo {
  version: string;
  download_url: string;
  release_notes: string | null;
}

export const updateCommands = defineCommands({
  check_for_update: [],
});

/** Null when the check failed (the core says why on its standard error). */
export const checkForUpdate = () => updateCommands.check_for_update.call<UpdateInfo | null>();
