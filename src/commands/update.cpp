// check_for_update: the release manifest. It waits on the network for up to
// 15 s, so it runs as a task and the window never waits for it.
#include "shell/command_table.h"
#include "telemetry/update_check.h"

namespace brevaan {

void register_update_commands(shell::CommandTable& table) {
  using namespace shell;
  table.async("check_for_update", params(), [] { return check_for_update(vendor_update_settings()); });
}

}  // namespace brevaan
