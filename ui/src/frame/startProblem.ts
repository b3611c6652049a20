// What the start screen says when the administration cannot be opened: the core's Dutch
// sentence as it stands, and its English texts of a broken settings file or data folder
// (which the command channel keeps as they are) said in Dutch, with what the user can do.
// Pure: no command, no widget. Shown by ./OpenFailed.tsx.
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
/** The recorded data folder holds no brevaan.db (gone, not a folder, not reachable). */
export const FOLDER_WITHOUT_DATABASE_TEXT =
  'In de map van uw administratie staat geen brevaan.db, of de map is er niet of is geen map. Controleer of de ' +
  'map nog bestaat en bereikbaar is (een externe schijf, een netwerkmap), of kies hieronder een andere map.';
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
