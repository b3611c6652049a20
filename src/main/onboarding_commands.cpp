// The commands of the data folder and the database state: onboarding,
// adopting an existing administration and reopening the database.
#include "commands/onboarding.h"

#include "commands/use_existing_database.h"
#include "database/state.h"
#include "main/setup.h"
#include "shell/command_table.h"
#include "shell/shell.h"

namespace brevaan {

namespace {
// The bodies answer their result as JSON text already.
Result<shell::JsonText> as_json(Result<std::string> r) {
  if (!r) return std::move(r).take_error();
  return shell::JsonText{std::move(r).value()};
}
}  // namespace

void register_onboarding_commands(shell::CommandTable& table) {
  using namespace shell;
  table.async("check_onboarding", params(app_handle()), [](App& app) { return as_json(check_onboarding(app.state<DatabaseState>())); });
  table.async("initialize_onboarding",
              params(app_handle(), arg<std::string>("dataPath"), arg<OnboardingCompany>("company")),
              [](App&, const std::string& data_path, const OnboardingCompany& company) {
                return as_json(initialize_onboarding(data_path, company));
              });
  table.async("use_existing_database", params(app_handle(), arg<std::string>("dataPath")),
              [](App&, const std::string& data_path) { return as_json(use_existing_database(data_path)); });
  // The first administration is open: the network services may start.
  table.sync("reinitialize_database", params(app_handle(), db_state("state")), [](App& app, DatabaseState& state) {
    auto r = reinitialize_database(state);
    if (r) start_network_services(app);
    return as_json(std::move(r));
  });
}

}  // namespace brevaan
