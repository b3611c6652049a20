// First-run onboarding: is an administration set up, and setting up a new one.
// Setting up opens its own short-lived connection to the chosen database file
// and closes it before it answers; the check does the same unless the open
// database is that file.
#pragma once

#include <string>

#include "records/records.h"
#include "records/result.h"

namespace brevaan {

class DatabaseState;

namespace shell {
class App;
class CommandTable;
}  // namespace shell

// null, or the OnboardingConfig of config.json (compact JSON) when it names
// a data folder whose brevaan.db opens and holds at least one company.
// Fails only when the roaming folder is unknown or config.json cannot be
// read or parsed. The companies are counted through `open`'s connection when
// it holds that database file: a connection of its own reads and parses the
// whole schema first, which is nearly all of a check's time.
Result<std::string> check_onboarding(DatabaseState* open = nullptr);

// Creates the data folder with attachments/, the database with its schema,
// the company row and the default expense categories, then config.json.
// Answers null; the error is the underlying failure's text (logged with its
// English prefix).
Result<std::string> initialize_onboarding(const std::string& data_path, const OnboardingCompany& company);

// The onboarding group: check_onboarding, initialize_onboarding,
// use_existing_database and reinitialize_database. `opened` runs after
// reinitialize_database has opened the administration (the program starts
// its network services then).
void register_onboarding_commands(shell::CommandTable& table, void (*opened)(shell::App&));

}  // namespace brevaan
