// The program's folders on this platform. They are looked up on every call
// (nothing is cached), so tests and the runner can point them elsewhere by
// the environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "records/result.h"

namespace brevaan::paths {

inline constexpr const char* kBundleId = "nl.tarvik.brevaan";

// Roaming application data: $XDG_CONFIG_HOME/nl.tarvik.brevaan (default
// ~/.config/nl.tarvik.brevaan). Holds config.json, telemetry.json and
// telemetry_crash.log. Empty when neither XDG_CONFIG_HOME nor HOME is set.
std::optional<std::filesystem::path> roaming_dir();

// roaming_dir(), or the text saying why it cannot be determined.
Result<std::filesystem::path> roaming_folder();

// Local application data: $XDG_DATA_HOME/nl.tarvik.brevaan (default
// ~/.local/share/nl.tarvik.brevaan). The log lives in its logs/ folder.
std::optional<std::filesystem::path> local_dir();

// The log folder: local_dir()/logs.
std::optional<std::filesystem::path> log_dir();

// The temporary folder: $TMPDIR, else /tmp.
std::filesystem::path temp_dir();

// The user's home folder ($HOME), if set.
std::optional<std::filesystem::path> home_dir();

// A path that cannot safely be handed to the file system or SQLite (it holds
// a NUL character, which the system calls would cut the path at).
bool is_unsafe_path(const std::string& path);

}  // namespace brevaan::paths
