// check_for_update: the release manifest. It waits on the network for up to
// 15 s, so it runs as a task and the window never waits for it. Before the
// first administration is open the network services have not started and
// nothing is asked: the answer is null. A manifest whose download address
// lies off the vendor's host is answered with an empty version and
// download address (nothing to open), so the screen can say the update could
// not be trusted instead of blaming the connection.
#include "commands/update.h"

#include <cstdio>
#include <optional>

#include "dispatch/command_table.h"
#include "telemetry/telemetry.h"
#include "telemetry/update_check.h"

namespace brevaan {

void register_update_commands(shell::CommandTable& table) {
  using namespace shell;
  table.async("check_for_update", params(app_handle()), [](App& app) -> std::optional<UpdateInfo> {
    const TelemetryThreads* services = app.state<TelemetryThreads>();
    if (!services || !services->started()) {
      std::fprintf(stderr, "[Updater] Not checked: no administration is open yet\n");
      std::fflush(stderr);
      return std::nullopt;
    }
    bool untrusted = false;
    auto info = check_for_update(vendor_update_settings(), &untrusted);
    if (untrusted) return UpdateInfo{"", "", std::nullopt};
    return info;
  });
}

}  // namespace brevaan
