// First-run onboarding: is an administration set up, and setting up a new one.
// Both run without DatabaseState: each opens its own short-lived connection
// to the chosen database file and closes it before it answers.
#pragma once

#include <string>

#include "records/records.h"
#include "records/result.h"

namespace brevaan {

// null, or the OnboardingConfig of config.json (compact JSON) when it names
// a data folder whose brevaan.db opens and holds at least one company.
// Fails only when the roaming folder is unknown or config.json cannot be
// read or parsed.
Result<std::string> check_onboarding();

// Creates the data folder with attachments/, the database with its schema,
// the company row and the default expense categories, then config.json.
// Answers null; the error is the underlying failure's text (logged with its
// English prefix).
Result<std::string> initialize_onboarding(const std::string& data_path, const OnboardingCompany& company);

}  // namespace brevaan
