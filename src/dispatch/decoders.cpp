/*
 * Finds a command's argument by key and builds its error text; lookup errors come back unwrapped
 * for the caller to wrap.
 */
#include "dispatch/decoders.h"

namespace brevaan {

std::string wrap_arg_error(std::string_view key, std::string_view command, std::string_view text) {
  std::string s = "invalid args `";
  s += key;
  s += "` for command `";
  s += command;
  s += "`: ";
  s += text;
  return s;
}

Result<const json::Value*> lookup_arg(const CommandCall& call, std::string_view key) {
  // Tested before the lookup so a bytes call gets this reason, not a missing key.
  if (call.bytes_payload) {
    return Error{"command " + std::string(call.command) + " expected a value for key " + std::string(key) +
                 " but the IPC call used a bytes payload"};
  }
  // Absent args count as a missing key.
  const json::Value* v = call.args ? call.args->find(key) : nullptr;
  if (!v) return Error{"command " + std::string(call.command) + " missing required key " + std::string(key)};
  return v;
}

}  // namespace brevaan
