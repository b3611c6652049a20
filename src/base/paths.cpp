/*
 * Derives the program's folders from environment variables, with the XDG variables going before
 * HOME. Each lookup passes through env_path(), so an unset, empty or relative value counts as
 * missing and the next choice is tried. Nothing here creates a folder or checks that it exists.
 */
#include "base/paths.h"

#include <cstdlib>
#include <string>

namespace brevaan::paths {

namespace {
std::optional<std::filesystem::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  std::filesystem::path p(v);
  if (!p.is_absolute()) return std::nullopt;  // relative XDG values are to be ignored
  return p;
}
}  // namespace

std::optional<std::filesystem::path> home_dir() { return env_path("HOME"); }

std::optional<std::filesystem::path> roaming_dir() {
  if (auto x = env_path("XDG_CONFIG_HOME")) return *x / kBundleId;
  if (auto h = home_dir()) return *h / ".config" / kBundleId;
  return std::nullopt;
}

// For callers that report a failure as text instead of handling an empty optional.
Result<std::filesystem::path> roaming_folder() {
  if (auto r = roaming_dir()) return *r;
  return Error{"could not determine the user's configuration folder: neither XDG_CONFIG_HOME nor HOME is set"};
}

std::optional<std::filesystem::path> local_dir() {
  if (auto x = env_path("XDG_DATA_HOME")) return *x / kBundleId;
  if (auto h = home_dir()) return *h / ".local" / "share" / kBundleId;
  return std::nullopt;
}

std::optional<std::filesystem::path> log_dir() {
  if (auto l = local_dir()) return *l / "logs";
  return std::nullopt;
}

bool is_unsafe_path(const std::string& path) { return path.find('\0') != std::string::npos; }

// Has a last resort, so unlike the other folders it is never missing.
std::filesystem::path temp_dir() {
  if (auto t = env_path("TMPDIR")) return *t;
  return "/tmp";
}

}  // namespace brevaan::paths
