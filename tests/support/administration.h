// A new administration as the command tests start from: made by the
// onboarding command for a company in a folder of the test's temporary home,
// then opened the way the program opens the recorded one.
#pragma once

#include <filesystem>
#include <memory>

#include "commands/onboarding.h"
#include "database/state.h"

namespace brevaan::testing {

// Onboards `company` into `folder` and opens the database config.json now
// names: the state the command bodies take. A failure fails the test and
// answers nullptr. Call it inside an IsolatedHome.
std::shared_ptr<DatabaseState> onboarded_administration(const std::filesystem::path& folder,
                                                        const OnboardingCompany& company);

}  // namespace brevaan::testing
