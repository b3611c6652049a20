#include "database/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "base/clock.h"
#include "base/files.h"
#include "records/json.h"
#include "records/records.h"
#include "records/settings.h"
#include "base/log.h"
#include "base/paths.h"

namespace brevaan::config {

namespace fs = std::filesystem;

namespace {

using base::errno_text;

bool valid_utf8(const std::string& s) { return json::utf8_fault(s) == std::string_view::npos; }

struct PreviousConfig {
  fs::path file;
  std::optional<std::string> previous;
  std::string written;
};
std::mutex g_previous_mutex;
std::optional<PreviousConfig> g_previous;

// The temporary files write_file_atomically() makes, for any file name:
// "." + the name + ".tmp-" + a lower-case UUID.
bool is_own_temp_name(std::string_view name) {
  constexpr std::string_view kMark = ".tmp-";
  constexpr size_t kUuid = 36;
  if (name.size() < 1 + 1 + kMark.size() + kUuid || name.front() != '.') return false;
  if (name.substr(name.size() - kUuid - kMark.size(), kMark.size()) != kMark) return false;
  const std::string_view uuid = name.substr(name.size() - kUuid);
  for (size_t i = 0; i < kUuid; ++i) {
    const char c = uuid[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A write takes a moment and holds a lock on its temporary file while it
// runs; an unlocked temporary file this old was left by a write that never
// finished (the program was killed halfway).
constexpr auto kStaleTempAge = std::chrono::seconds(10);

}  // namespace

bool is_unsafe_path(const std::string& path) { return path.find('\0') != std::string::npos; }

bool is_absolute_data_path(const std::string& path) { return !path.empty() && path.front() == '/'; }

Result<fs::path> roaming_folder() {
  if (auto r = paths::roaming_dir()) return *r;
  return Error{"could not determine the user's configuration folder: neither XDG_CONFIG_HOME nor HOME is set"};
}

Result<fs::path> config_file() {
  auto r = roaming_folder();
  if (!r) return r;
  return *r / kConfigFileName;
}

Result<std::string> read_utf8_file(const fs::path& path) {
  base::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Error{errno_text(errno)};
  std::string out;
  if (int e = base::read_to_end(fd.get(), out); e != 0) return Error{errno_text(e)};
  if (!valid_utf8(out)) return Error{"the file is not valid UTF-8 text"};
  return out;
}

DataPathRead read_data_path() {
  DataPathRead out;
  auto file = config_file();
  if (!file) {
    out.fault = ConfigFault::NoRoamingFolder;
    out.reason = file.error();
    return out;
  }
  std::error_code ec;
  if (!fs::exists(*file, ec) || ec) {
    out.fault = ConfigFault::Missing;
    return out;
  }
  auto text = read_utf8_file(*file);
  if (!text) {
    out.fault = ConfigFault::Unreadable;
    out.reason = text.error();
    return out;
  }
  auto value = json::parse(*text);
  if (!value) {
    out.fault = ConfigFault::Unparsable;
    out.reason = value.error();
    return out;
  }
  const json::Value* dp = value->find("data_path");
  if (!dp || !dp->is_string()) {
    out.fault = ConfigFault::NoDataPath;
    return out;
  }
  out.data_path = dp->as_string();
  return out;
}

Status write_file_atomically(const fs::path& path, const std::string& bytes) {
  const fs::path dir = path.parent_path();
  base::Fd folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return Error{errno_text(errno)};
  // Whatever file a killed write was making here, its temporary file goes.
  base::remove_abandoned_temp_files(folder.get(), is_own_temp_name, kStaleTempAge);
  const std::string name = path.filename().string();
  const std::string tmp_name = "." + name + ".tmp-" + clock::new_uuid();
  if (auto fault = base::write_through_temp(base::TempFileWrite{folder.get(), tmp_name, name}, bytes)) {
    return Error{errno_text(fault->error)};
  }
  return ok_status();
}

Status write_onboarding_config(const std::string& data_path) {
  auto folder = roaming_folder();
  if (!folder) return std::move(folder).take_error();
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) {
    log_error("Failed to create config directory: " + ec.message());
    return Error{ec.message()};
  }
  OnboardingConfig cfg{data_path, true};
  std::string text = write_config_pretty(cfg);
  if (auto w = write_file_atomically(*folder / kConfigFileName, text); !w) {
    log_error("Failed to write config: " + w.error());
    return w;
  }
  return ok_status();
}

void remember_previous_config(std::optional<std::string> previous, std::string written) {
  auto file = config_file();
  std::lock_guard lk(g_previous_mutex);
  if (!file) {
    g_previous.reset();
    return;
  }
  g_previous = PreviousConfig{*file, std::move(previous), std::move(written)};
}

void forget_previous_config() {
  std::lock_guard lk(g_previous_mutex);
  g_previous.reset();
}

bool restore_previous_config() {
  std::optional<PreviousConfig> p;
  {
    std::lock_guard lk(g_previous_mutex);
    p = std::move(g_previous);
    g_previous.reset();
  }
  if (!p) return false;
  auto now = read_utf8_file(p->file);
  if (!now || *now != p->written) return false;  // someone wrote it since: leave it
  if (p->previous) return write_file_atomically(p->file, *p->previous).ok();
  std::error_code ec;
  return fs::remove(p->file, ec) && !ec;
}

}  // namespace brevaan::config
