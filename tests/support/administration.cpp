/*
 * Onboards first and opens second, in that order, because the open takes no path and finds its
 * database through what onboarding recorded. The failures are non-fatal, so the calling test runs
 * on and has to check for a null pointer.
 */
#include "support/administration.h"

#include <gtest/gtest.h>

#include <utility>

#include "base/log.h"
#include "database/open.h"

namespace brevaan::testing {

std::shared_ptr<DatabaseState> onboarded_administration(const std::filesystem::path& folder,
                                                        const OnboardingCompany& company) {
  init_log_file();
  auto made = initialize_onboarding(folder.string(), company);
  if (!made.ok()) {
    ADD_FAILURE() << "onboarding into " << folder << ": " << made.error();
    return nullptr;
  }
  auto conn = db::open_database();
  if (!conn.ok()) {
    ADD_FAILURE() << "opening the onboarded administration: " << conn.error();
    return nullptr;
  }
  return std::make_shared<DatabaseState>(std::move(conn).value());
}

}  // namespace brevaan::testing
