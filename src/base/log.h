// The log file: logs/brevaan.log in the local application-data folder, one
// line "[%Y-%m-%d %H:%M:%S] [LEVEL] message\n" per call. Every write opens,
// appends and closes the file; failures are dropped silently.
#pragma once

#include <cstdint>
#include <string_view>

namespace brevaan {

// Appends one line; the level is "INFO", "WARN" or "ERROR".
void log_to_file(std::string_view level, std::string_view message);

inline void log_info(std::string_view m) { log_to_file("INFO", m); }
inline void log_warn(std::string_view m) { log_to_file("WARN", m); }
inline void log_error(std::string_view m) { log_to_file("ERROR", m); }

// Run once at start before the first line: makes the log folder and moves a
// log larger than kLogRotateBytes aside to brevaan.%Y%m%d_%H%M%S.log. On the
// file-system thread (base/time_bound.h): a log folder that gives no answer
// within a second leaves the run without a log (a line on standard error
// says so), since every line would wait for it.
void init_log_file();

inline constexpr uint64_t kLogRotateBytes = 5'000'000;

}  // namespace brevaan
