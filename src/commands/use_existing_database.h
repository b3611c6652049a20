// Adopting a data folder that already holds a database, and reopening the
// database recorded in config.json into DatabaseState.
#pragma once

#include <string>

#include "database/state.h"
#include "records/result.h"

namespace brevaan {

// Checks that <data_path>/brevaan.db is a database with a company, makes
// attachments/, then points config.json at the folder. Answers null; the
// refusals are Dutch sentences. Runs no migration and changes no row.
Result<std::string> use_existing_database(const std::string& data_path);

// Opens and migrates the database of config.json without holding any lock,
// then swaps it into `state`. Answers null, or the opening's failure text
// (the earlier config.json is put back when use_existing_database had just
// replaced it), or "poisoned lock: another task failed inside".
Result<std::string> reinitialize_database(DatabaseState& state);

}  // namespace brevaan
