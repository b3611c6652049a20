// The crash report: when a fatal error ends the program (an uncaught
// exception reaching std::terminate, a fatal signal) or an exception escapes a
// command body, its description is written to telemetry_crash.log in the
// roaming folder, replacing the file. The next start turns it into a "crash"
// telemetry event.
//
// The description is two lines: where it happened, then the message.
#pragma once

#include <filesystem>
#include <string_view>

namespace brevaan {

// roaming_dir()/telemetry_crash.log, or "telemetry_crash.log" in the current
// folder when the roaming folder cannot be resolved. Never fails.
std::filesystem::path telemetry_crash_log_path();

// Installs the terminate handler and the fatal-signal handlers (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) that write the report to `path`. Each keeps
// the handler that was installed before it and runs it after writing, so the
// usual report on standard error still appears. Installing again only
// changes the path.
void install_crash_hook(const std::filesystem::path& path);

// Writes a report now (a failure is ignored). Does nothing before
// install_crash_hook.
void write_crash_report(std::string_view location, std::string_view message);

}  // namespace brevaan
