// A fresh temporary folder that stands in for the user's home: the XDG
// configuration and data folders and HOME point into it (config/, data/,
// home/) while it lives; then the variables are put back as they were and
// the folder is removed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brevaan::testing {

class IsolatedHome {
 public:
  // The folder is made with mkdtemp under the system's temporary folder,
  // named `prefix` and six random characters.
  explicit IsolatedHome(const std::string& prefix);
  ~IsolatedHome();
  IsolatedHome(const IsolatedHome&) = delete;
  IsolatedHome& operator=(const IsolatedHome&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

}  // namespace brevaan::testing
