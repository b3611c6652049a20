// What the start screen says when the administration cannot be opened: the core's Dutch
// sentence as it stands, and its English texts of a broken settings file or data folder
// (which the command channel keeps as they are) said in Dutch, with what the user can do; for
// a data folder without brevaan.db, what stands there (check_data_folder), naming the folder.
// Pure: no command, no widget. Shown by ./OpenFailed.tsx.
import type { DataFolderState } from '../api/onboarding';
import { isBusyRefusal } from '../kit/refusal';

/** The settings file cannot be read (a pipe or folder in its place, no text, unreadable). */
export const CONFIG_UNREADABLE_TEXT =
  'Het instellingenbestand van Brevaan (config.json) kan niet worden gelezen: het is geen gewoon bestand, ' +
  'het is niet bereikbaar of het bevat geen leesbare tekst. Verwijder of herstel het bestand, of kies ' +
  'hieronder de map van uw administratie opnieuw.';
/** The settings file is there but says no data folder (damaged, not JSON, another shape). */
export const CONFIG_DAMAGED_TEXT =
  'Het instellingenbestand van Brevaan (config.json) is beschadigd en noemt geen map met een administratie. ' +
  'Kies hieronder de map van uw administratie opnieuw.';
/** The recorded data folder holds no brevaan.db (gone, not a folder, not reachable), when the core says no more. */
export const FOLDER_WITHOUT_DATABASE_TEXT =
  'In de map van uw administratie staat geen brevaan.db, of de map is er niet of is geen map. Controleer of de ' +
  'map nog bestaat en bereikbaar is (een externe schijf, een netwerkmap), of kies hieronder een andere map.';
/**
 * What is wrong with the recorded data folder, naming it, by what stands there; null for a
 * folder that holds brevaan.db after all (or a kind this screen does not know).
 */
export function folderProblemText(state: DataFolderState | null | undefined): string | null {
  if (!state || typeof state.folder !== 'string') return null;
  const folder = state.folder;
  const choose = 'of kies hieronder een andere map.';
  switch (state.kind) {
    case 'gone':
      return (
        `De map van uw administratie, ${folder}, bestaat niet (meer). Staat de map op een externe schijf of in ` +
        `een netwerkmap, sluit die dan aan en probeer het opnieuw, ${choose}`
      );
    case 'file':
      return (
        `De map van uw administratie, ${folder}, is geen map maar een gewoon bestand. ` +
        'Kies hieronder de map waarin uw administratie staat.'
      );
    case 'special':
      return (
        `De map van uw administratie, ${folder}, is geen map maar een speciaal bestand (zoals een pipe of een ` +
        'apparaat). Kies hieronder de map waarin uw administratie staat.'
      );
    case 'no_database':
      return (
        `In de map van uw administratie, ${folder}, staat geen brevaan.db. Is het bestand verplaatst of ` +
        `hernoemd, zet het dan terug en probeer het opnieuw, ${choose}`
      );
    case 'no_access':
      return `Brevaan mag de map van uw administratie, ${folder}, niet lezen. Controleer de rechten van de map, ${choose}`;
    case 'unreachable':
      return (
        `De map van uw administratie, ${folder}, kan niet worden gelezen. Controleer of de schijf bereikbaar is ` +
        `en probeer het opnieuw, ${choose}`
      );
    case 'not_answering':
      return (
        `De map ${folder} reageert niet. Staat de map op een netwerkschijf of een externe schijf, controleer dan ` +
        'of die bereikbaar is en probeer het opnieuw, of kies een andere map.'
      );
    default:
      return null;
  }
}

/** The folder for the settings cannot be found at all. */
export const NO_SETTINGS_FOLDER_TEXT =
  'De map voor de instellingen van Brevaan kan niet worden gevonden. Controleer of uw persoonlijke map bereikbaar is.';
/** Anything else the core answered in its own, English words. */
export const START_FAILED_TEXT = 'De administratie kon niet worden geopend. De details staan in het logbestand.';

/** The core's refusal texts that are Dutch sentences of their own, shown as they stand. */
const DUTCH_STARTS = ['Het bestand brevaan.db', 'Kan database', 'Database niet beschikbaar', 'De administratie'];

/**
 * Whether the core said that a folder the start reads from gave no answer in time (a network
 * share that went away): "De map … reageert niet. …", naming the folder.
 */
export const isFolderNotAnswering = (error: unknown): boolean =>
  typeof error === 'string' && error.startsWith('De map ') && error.includes(' reageert niet.');

const isDutch = (error: string) =>
  isBusyRefusal(error) || isFolderNotAnswering(error) || DUTCH_STARTS.some((start) => error.startsWith(start));

/**
 * The start screen's reason when check_onboarding failed: the core's Dutch
 * sentence as it stands; else the settings file could not be read or parsed
 * (the command answers the file system's or the reader's own text).
 */
export function checkProblemText(error: unknown): string {
  if (typeof error !== 'string' || error.trim() === '') return CONFIG_UNREADABLE_TEXT;
  if (isDutch(error)) return error;
  if (error.startsWith('Failed to get config dir')) return NO_SETTINGS_FOLDER_TEXT;
  return CONFIG_UNREADABLE_TEXT;
}

/**
 * The start screen's reason when reinitialize_database failed: the core's
 * Dutch sentence as it stands, or the Dutch sentence for one of its English
 * texts of the settings file and the data folder.
 */
export function reopenProblemText(error: unknown): string {
  if (typeof error !== 'string' || error.trim() === '') return START_FAILED_TEXT;
  if (isDutch(error)) return error;
  if (error.startsWith('Failed to get config dir')) return NO_SETTINGS_FOLDER_TEXT;
  if (error.startsWith('Failed to read config')) return CONFIG_UNREADABLE_TEXT;
  if (error.startsWith('Failed to parse config') || error === 'Invalid config') return CONFIG_DAMAGED_TEXT;
  if (error.startsWith('Database file does not exist')) return FOLDER_WITHOUT_DATABASE_TEXT;
  return START_FAILED_TEXT;
}

/**
 * Whether a refusal of reinitialize_database says that the settings file,
 * the data folder or the database file holds no administration to open
 * (rather than a fault of the moment, which the pages meet and say).
 */
export function opensNoAdministration(error: unknown): boolean {
  if (typeof error !== 'string') return false;
  return (
    isFolderNotAnswering(error) ||
    error.startsWith('Het bestand brevaan.db') ||
    error.startsWith('Failed to get config dir') ||
    error.startsWith('Failed to read config') ||
    error.startsWith('Failed to parse config') ||
    error === 'Invalid config' ||
    error.startsWith('Database file does not exist')
  );
}

/** Whether the start screen offers another folder: for everything but a busy administration. */
export const offersAnotherFolder = (reason: string) => !isBusyRefusal(reason);
