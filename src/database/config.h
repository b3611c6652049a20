// config.json in the roaming folder: where the user's data folder is.
//
// It is written only by the two setting-up commands, always whole, through a
// temporary file in the same folder that is then renamed over the old one,
// so a crash never leaves half a file behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "records/result.h"

namespace brevaan::config {

inline constexpr const char* kConfigFileName = "config.json";
inline constexpr const char* kDatabaseFileName = "brevaan.db";

// paths::roaming_folder()/config.json.
Result<std::filesystem::path> config_file();

// The data folder recorded in config.json, read as a generic JSON value: the
// steps every reader of `data_path` shares, with the fault that stopped it.
enum class ConfigFault {
  None,
  NoRoamingFolder,  // reason: why the folder is unknown
  Missing,          // no config.json
  Unreadable,       // reason: the file system's text
  Unparsable,       // reason: the JSON parser's message
  NoDataPath,       // not an object, or no string member data_path
  UnsafeDataPath,   // data_path holds a NUL (paths::is_unsafe_path)
};
struct DataPathRead {
  ConfigFault fault = ConfigFault::None;
  std::string reason;
  std::string data_path;  // when fault is None
};
DataPathRead read_data_path();

// read_data_path() for a folder to work in: an empty data_path is the fault
// NoDataPath as well. The one check of the data folder for every command.
DataPathRead read_data_folder();

// Writes config.json with {data_path, initialized: true}: makes the roaming
// folder (log "Failed to create config directory: ..." on failure), then the
// file (log "Failed to write config: ..."). The error is the bare reason.
Status write_onboarding_config(const std::string& data_path);

// Remembering what config.json held before a setting-up command replaced it,
// so that the next reopening can put it back if the new database does not
// open. restore_previous_config() only acts while config.json still holds
// what was written; both clear the memory.
void remember_previous_config(std::optional<std::string> previous, std::string written);
void forget_previous_config();
bool restore_previous_config();

// The data folder the onboarding commands take must be a whole (absolute)
// path: a relative one would be resolved against whatever the current
// folder happens to be, at every later start again.
inline constexpr const char* kRelativeDataPathText = "Kies een volledige map (absoluut pad).";
bool is_absolute_data_path(const std::string& path);

// The longest data folder path in bytes: the database's files in it
// (brevaan.db and its journal beside it) must stay within the 512 bytes
// SQLite takes for a file's path.
inline constexpr size_t kMaxDataPathBytes = 512 - sizeof("/brevaan.db-journal");
// The Dutch refusal of a data folder whose path is longer; nothing when it fits.
std::optional<std::string> data_path_too_long(const std::string& path);
}  // namespace brevaan::config
