// The data folder: is there one, make a new administration, or open another.
import { defineCommands } from './client';

export interface OnboardingConfig {
  data_path: string;
  initialized: boolean;
}

/** The company details the first administration starts with; every field as text. */
export interface OnboardingCompany {
  name: string;
  kvk_number: string;
  vat_number: string;
  iban: string;
  address: string;
  email: string;
  phone: string;
}

/** What stands at the recorded data folder (`folder` is the one that did not answer for 'not_answering'). */
export interface DataFolderState {
  folder: string;
  kind: 'present' | 'no_database' | 'gone' | 'file' | 'special' | 'no_access' | 'unreachable' | 'not_answering';
}

export const onboardingCommands = defineCommands({
  check_onboarding: [],
  check_data_folder: [],
  initialize_onboarding: ['dataPath', 'company'],
  use_existing_database: ['dataPath'],
  reinitialize_database: [],
});

/** The stored configuration, or null before the first administration exists. */
export const checkOnboarding = () => onboardingCommands.check_onboarding.call<OnboardingConfig | null>();
/** The recorded data folder and what stands there now; null when config.json records none. */
export const checkDataFolder = () => onboardingCommands.check_data_folder.call<DataFolderState | null>();
export const initializeOnboarding = (dataPath: string, company: OnboardingCompany) =>
  onboardingCommands.initialize_onboarding.call<null>({ dataPath, company });
/** Opens the database of the data folder the configuration names now. */
export const reinitializeDatabase = () => onboardingCommands.reinitialize_database.call<null>();

/** Makes `dataPath` the data folder and opens the administration that is already in it. */
export async function openExistingDatabase(dataPath: string): Promise<void> {
  await onboardingCommands.use_existing_database.call<null>({ dataPath });
  await reinitializeDatabase();
}
