// The telemetry commands: fire-and-forget reports of the web application and
// the privacy switch. None fails once its arguments are read.
#include "commands/telemetry.h"

#include <optional>
#include <string>
#include <utility>

#include "dispatch/command_table.h"
#include "records/json.h"
#include "telemetry/telemetry.h"

namespace brevaan {

// Every command works on the TelemetryState that the table supplies. The entries of params() and
// the lambda's parameters match by position, so a change to one list needs the same change in the
// other.
void register_telemetry_commands(shell::CommandTable& table) {
  using namespace shell;
  table.sync("telemetry_record_screen_view", params(state<TelemetryState>("state"), arg<std::string>("screen")),
             [](TelemetryState& t, std::string screen) { t.record_screen_view(screen); });
  table.sync("telemetry_record_feature",
             params(state<TelemetryState>("state"), arg<std::string>("name"), arg<std::optional<json::Value>>("meta")),
             [](TelemetryState& t, std::string name, std::optional<json::Value> meta) {
               // Without "meta" the optional stays empty and the event is still recorded, by its
               // name alone.
               t.record_event("feature", std::move(name), std::move(meta));
             });
  table.sync("telemetry_record_crash", params(state<TelemetryState>("state"), arg<std::string>("message")),
             [](TelemetryState& t, std::string message) {
               // The message takes the place of the event's name, cut by first_chars to
               // kCrashNameChars; no meta goes with it.
               t.record_event("crash", first_chars(message, kCrashNameChars), std::nullopt);
             });
  // Unlike the meta of telemetry_record_feature, this one is not optional, and the event carries
  // no name.
  table.sync("telemetry_record_update_check", params(state<TelemetryState>("state"), arg<json::Value>("meta")),
             [](TelemetryState& t, json::Value meta) { t.record_event("update_check", std::nullopt, std::move(meta)); });
  table.sync("telemetry_get_opt_out", params(state<TelemetryState>("state")),
             [](TelemetryState& t) { return t.opt_out(); });
  table.sync("telemetry_set_opt_out", params(state<TelemetryState>("state"), arg<bool>("optOut")),
             [](TelemetryState& t, bool opt_out) { t.set_opt_out(opt_out); });
}

}  // namespace brevaan
