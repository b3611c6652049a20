// The telemetry commands (telemetry.cpp): the web application's reports and
// the privacy switch. The service is telemetry/telemetry.h.
#pragma once

namespace brevaan::shell {
class CommandTable;
}

namespace brevaan {
void register_telemetry_commands(shell::CommandTable& table);
}
