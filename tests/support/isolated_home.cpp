/*
 * Redirects the process's home variables to a temporary folder and restores them on destruction.
 * The environment is shared by the whole process, so nested instances must end in reverse order.
 */
#include "support/isolated_home.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace brevaan::testing {

namespace fs = std::filesystem;

IsolatedHome::IsolatedHome(const std::string& prefix) {
  // mkdtemp overwrites the X's in this string, so it holds the real path afterwards.
  std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + tmpl);
  root_ = tmpl;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
    const char* v = std::getenv(name);
    // nullopt marks a variable that was unset, which differs from one set to empty.
    saved_env_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  ::setenv("HOME", (root_ / "home").c_str(), 1);
}

IsolatedHome::~IsolatedHome() {
  for (const auto& [name, value] : saved_env_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // With an error code a failed removal does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

}  // namespace brevaan::testing
