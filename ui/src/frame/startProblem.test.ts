import { describe, expect, it } from 'vitest';
import { BUSY_TEXT } from '../kit/refusal';
import {
  CONFIG_DAMAGED_TEXT,
  CONFIG_UNREADABLE_TEXT,
  FOLDER_WITHOUT_DATABASE_TEXT,
  NO_SETTINGS_FOLDER_TEXT,
  START_FAILED_TEXT,
  checkProblemText,
  folderProblemText,
  offersAnotherFolder,
  opensNoAdministration,
  reopenProblemText,
} from './startProblem';

const notAnswering =
  'De map /mnt/netwerk/Administratie reageert niet. Staat de map op een netwerkschijf of een externe schijf, ' +
  'controleer dan of die bereikbaar is en probeer het opnieuw, of kies een andere map.';

const notAnAdministration =
  'Het bestand brevaan.db in de map /home/an/Administratie is leeg of geen administratie. Er is niets aan veranderd.';

describe('the start screen says in Dutch why the administration did not open', () => {
  it.each([
    ['a pipe in the place of config.json', 'it is not a regular file', CONFIG_UNREADABLE_TEXT],
    ['bytes that are no UTF-8', 'the file is not valid UTF-8 text', CONFIG_UNREADABLE_TEXT],
    ['no permission', 'Permission denied', CONFIG_UNREADABLE_TEXT],
    ['not JSON', 'expected value at line 1 column 1', CONFIG_UNREADABLE_TEXT],
    ['no settings folder', 'Failed to get config dir: no home', NO_SETTINGS_FOLDER_TEXT],
    ['a database file that holds no administration', notAnAdministration, notAnAdministration],
    ['another program holds it', BUSY_TEXT, BUSY_TEXT],
    ['a folder that does not answer', notAnswering, notAnswering],
    ['nothing said', '', CONFIG_UNREADABLE_TEXT],
    ['no text at all', new Error('x'), CONFIG_UNREADABLE_TEXT],
  ])('check_onboarding: %s', (_what, error, shown) => {
    expect(checkProblemText(error)).toBe(shown);
  });

  it.each([
    ['config.json unreadable', 'Failed to read config: the file is not valid UTF-8 text', CONFIG_UNREADABLE_TEXT],
    ['config.json not JSON', 'Failed to parse config: expected value', CONFIG_DAMAGED_TEXT],
    ['config.json without a folder', 'Invalid config', CONFIG_DAMAGED_TEXT],
    [
      'the folder is a plain file, a pipe or gone',
      'Database file does not exist. Please complete onboarding first.',
      FOLDER_WITHOUT_DATABASE_TEXT,
    ],
    ['no settings folder', 'Failed to get config dir: no home', NO_SETTINGS_FOLDER_TEXT],
    ['a database file that holds no administration', notAnAdministration, notAnAdministration],
    ['the disk refuses the open', 'Kan database niet openen: Permission denied', 'Kan database niet openen: Permission denied'],
    ['another program holds it', BUSY_TEXT, BUSY_TEXT],
    ['a folder that does not answer', notAnswering, notAnswering],
    ["SQLite's own English", 'disk I/O error', START_FAILED_TEXT],
  ])('reinitialize_database: %s', (_what, error, shown) => {
    expect(reopenProblemText(error)).toBe(shown);
  });

  it.each([
    [notAnAdministration, true],
    ['Failed to read config: it is not a regular file', true],
    ['Failed to parse config: expected value', true],
    ['Invalid config', true],
    ['Database file does not exist. Please complete onboarding first.', true],
    ['Failed to get config dir: no home', true],
    [notAnswering, true],
    ['De map is leeg', false],
    [BUSY_TEXT, false],
    ['Database niet beschikbaar. Herstart de app.', false],
    ['disk I/O error', false],
    [undefined, false],
  ])('a reopen refused with %s stands in place of the pages: %s', (error, stands) => {
    expect(opensNoAdministration(error)).toBe(stands);
  });

  it.each([
    ['gone', 'bestaat niet (meer)'],
    ['file', 'is geen map maar een gewoon bestand'],
    ['special', 'is geen map maar een speciaal bestand (zoals een pipe of een apparaat)'],
    ['no_database', 'staat geen brevaan.db'],
    ['no_access', 'mag de map van uw administratie'],
    ['unreachable', 'kan niet worden gelezen'],
    ['not_answering', 'reageert niet'],
  ] as const)('names the folder and says what stands there: %s', (kind, said) => {
    const text = folderProblemText({ folder: '/home/an/Mijn Administratie', kind });
    expect(text).toContain('/home/an/Mijn Administratie');
    expect(text).toContain(said);
    // Each kind its own sentence.
    for (const other of ['gone', 'file', 'special', 'no_database', 'no_access', 'unreachable', 'not_answering'] as const) {
      if (other !== kind) expect(folderProblemText({ folder: '/x', kind: other })).not.toContain(said);
    }
  });

  it('says nothing of its own for a folder that holds brevaan.db, an unknown kind or no answer', () => {
    expect(folderProblemText({ folder: '/a', kind: 'present' })).toBeNull();
    expect(folderProblemText({ folder: '/a', kind: 'elsewhere' as never })).toBeNull();
    expect(folderProblemText(null)).toBeNull();
  });

  it('offers another folder for everything but a busy administration', () => {
    expect(offersAnotherFolder(BUSY_TEXT)).toBe(false);
    for (const reason of [notAnAdministration, CONFIG_UNREADABLE_TEXT, FOLDER_WITHOUT_DATABASE_TEXT, notAnswering]) {
      expect(offersAnotherFolder(reason)).toBe(true);
    }
  });

  it('says every sentence in Dutch, never the English of the core', () => {
    for (const text of [
      CONFIG_UNREADABLE_TEXT,
      CONFIG_DAMAGED_TEXT,
      FOLDER_WITHOUT_DATABASE_TEXT,
      NO_SETTINGS_FOLDER_TEXT,
      START_FAILED_TEXT,
    ]) {
      expect(text).not.toMatch(/Failed|does not exist|Please|not valid/);
      expect(text).toMatch(/ de | het | van /);
    }
  });
});
