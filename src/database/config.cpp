/*
 * Locates, reads and writes config.json, and can undo its last replacement. Reading goes step by
 * step and stops at the first fault. The undo works on one remembered replacement, held in memory
 * under a mutex. Writing does not fill that memory: the caller passes the old and new text to
 * remember_previous_config() itself.
 */
#include "database/config.h"

#include <mutex>
#include <system_error>

#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/time_bound.h"
#include "records/json.h"
#include "records/records.h"
#include "records/settings.h"

namespace brevaan::config {

namespace fs = std::filesystem;

namespace {

// An empty `previous` means there was no file before, so undoing removes it. `written` is compared
// with the file's whole text and must match it exactly.
struct PreviousConfig {
  fs::path file;
  std::optional<std::string> previous;
  std::string written;
};
// Guards g_previous only; files are read and written outside the lock.
std::mutex g_previous_mutex;
std::optional<PreviousConfig> g_previous;

}  // namespace

bool is_absolute_data_path(const std::string& path) { return !path.empty() && path.front() == '/'; }

// The journal name takes 19 bytes and its closing NUL one, so the bound is 512 - 20 = 492: a path
// of 492 bytes fits, one of 493 is refused.
std::optional<std::string> data_path_too_long(const std::string& path) {
  if (path.size() <= kMaxDataPathBytes) return std::nullopt;
  return "Het pad van de gekozen map is te lang (" + std::to_string(path.size()) + " tekens; ten hoogste " +
         std::to_string(kMaxDataPathBytes) +
         " passen bij de administratie). Kies een map die minder diep ligt of een kortere naam heeft.";
}

Result<fs::path> config_file() {
  auto r = paths::roaming_folder();
  if (!r) return r;
  return *r / kConfigFileName;
}

DataPathRead read_data_path() {
  DataPathRead out;
  auto file = config_file();
  if (!file) {
    out.fault = ConfigFault::NoRoamingFolder;
    out.reason = file.error();
    return out;
  }
  // Names the folder before the first look at it, so that a caller that stops waiting can say
  // which one did not answer.
  base::reading_in(file->parent_path().string());
  std::error_code ec;
  // A look that itself fails is reported as Missing too, without a reason.
  if (!fs::exists(*file, ec) || ec) {
    out.fault = ConfigFault::Missing;
    return out;
  }
  auto text = base::read_utf8_file(*file);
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
  // An empty text passes here with fault None; read_data_folder() is what turns it into
  // NoDataPath.
  out.data_path = dp->as_string();
  if (paths::is_unsafe_path(out.data_path)) {
    out.fault = ConfigFault::UnsafeDataPath;
    out.data_path.clear();
  }
  return out;
}

DataPathRead read_data_folder() {
  DataPathRead out = read_data_path();
  if (out.fault == ConfigFault::None && out.data_path.empty()) out.fault = ConfigFault::NoDataPath;
  return out;
}

Status write_onboarding_config(const std::string& data_path) {
  auto folder = paths::roaming_folder();
  if (!folder) return std::move(folder).take_error();
  std::error_code ec;
  // A folder that already exists sets no error, so setting up again passes.
  fs::create_directories(*folder, ec);
  if (ec) {
    log_error("Failed to create config directory: " + ec.message());
    return Error{ec.message()};
  }
  OnboardingConfig cfg{data_path, true};
  std::string text = write_config_pretty(cfg);
  if (auto w = base::write_file_atomically(*folder / kConfigFileName, text); !w) {
    log_error("Failed to write config: " + w.error());
    return w;
  }
  return ok_status();
}

void remember_previous_config(std::optional<std::string> previous, std::string written) {
  auto file = config_file();
  std::lock_guard lk(g_previous_mutex);
  if (!file) {
    // Without a known file the older memory is dropped as well, so a later restore cannot put back
    // a state from before that.
    g_previous.reset();
    return;
  }
  g_previous = PreviousConfig{*file, std::move(previous), std::move(written)};
}

void forget_previous_config() {
  std::lock_guard lk(g_previous_mutex);
  g_previous.reset();
}

// The memory is taken out under the lock before any file is touched, so it serves one attempt,
// even if that attempt fails. True only when the old state was really put back.
bool restore_previous_config() {
  std::optional<PreviousConfig> p;
  {
    std::lock_guard lk(g_previous_mutex);
    p = std::move(g_previous);
    // Moving from an optional leaves it engaged with a moved-from value, hence the explicit reset.
    g_previous.reset();
  }
  if (!p) return false;
  auto now = base::read_utf8_file(p->file);
  if (!now || *now != p->written) return false;  // someone wrote it since: leave it
  if (p->previous) return base::write_file_atomically(p->file, *p->previous).ok();
  std::error_code ec;
  return fs::remove(p->file, ec) && !ec;
}

}  // namespace brevaan::config
