#include "commands/file_management.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/clock.h"
#include "database/config.h"
#include "base/sha256.h"
#include "records/json.h"
#include "shell/command_table.h"

namespace brevaan {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStoredPrefix = "attachments/";

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// An empty data folder would put attachments/ in the working folder, one
// with a NUL would be cut short by the system calls: neither names a folder.
bool usable_folder(const std::string& folder) { return !folder.empty() && !config::is_unsafe_path(folder); }

std::string join(const std::string& folder, std::string_view relative) {
  std::string out = folder;
  if (out.back() != '/') out += '/';
  out += relative;
  return out;
}

bool is_symlink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The last component of a path as the file system reads it: trailing
// slashes and "." components do not count; none, or "..", gives nothing.
std::string_view last_component(std::string_view path) {
  std::string_view last;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") last = part;
    i = j + 1;
  }
  if (last == "..") return {};
  return last;
}

}  // namespace

Result<std::string> load_data_folder() {
  config::DataPathRead read = config::read_data_path();
  switch (read.fault) {
    case config::ConfigFault::None:
      break;
    case config::ConfigFault::NoRoamingFolder:
      return Error{read.reason};
    case config::ConfigFault::Missing:
      return Error{"Failed to read config: " + errno_text(ENOENT)};
    case config::ConfigFault::Unreadable:
      return Error{"Failed to read config: " + read.reason};
    case config::ConfigFault::Unparsable:
      return Error{"Failed to parse config: " + read.reason};
    case config::ConfigFault::NoDataPath:
      return Error{"data_path not found in config"};
  }
  if (read.data_path.empty()) return Error{"data_path not found in config"};
  if (config::is_unsafe_path(read.data_path)) return Error{kInvalidPathText};
  return std::move(read.data_path);
}

bool is_stored_attachment_path(std::string_view relative_path) {
  if (relative_path.substr(0, kStoredPrefix.size()) != kStoredPrefix) return false;
  std::string_view name = relative_path.substr(kStoredPrefix.size());
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Result<std::string> resolve_attachment(const std::string& data_folder, std::string_view relative_path) {
  if (!usable_folder(data_folder) || !is_stored_attachment_path(relative_path)) return Error{kInvalidPathText};
  if (is_symlink(join(data_folder, kAttachmentsFolder))) return Error{kInvalidPathText};
  std::string full = join(data_folder, relative_path);
  if (is_symlink(full)) return Error{kInvalidPathText};
  return full;
}

std::string file_extension(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return std::string(file_name.substr(dot + 1));
}

std::string logo_mime_type(std::string_view extension) {
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  return "application/octet-stream";
}

Result<std::string> copy_attachment(const std::string& source_path) {
  auto folder = load_data_folder();
  if (!folder) return folder;

  std::string dir = join(*folder, kAttachmentsFolder);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error{"Failed to create attachments directory: " + ec.message()};
  // Files copied through a linked folder would land outside the data folder
  // and could never be read back.
  if (is_symlink(dir)) return Error{"Failed to create attachments directory: " + errno_text(ENOTDIR)};

  if (config::is_unsafe_path(source_path)) return Error{"Invalid source path"};
  std::string_view name = last_component(source_path);
  if (name.empty()) return Error{"Invalid source path"};
  if (json::utf8_fault(name) != std::string_view::npos) return Error{"Invalid filename"};

  std::string extension = file_extension(name);
  std::string stored_name = clock::new_uuid();
  if (!extension.empty()) stored_name += "." + extension;

  std::string target = join(dir, stored_name);
  fs::copy_file(source_path, target, fs::copy_options::none, ec);
  if (ec) {
    // A copy that broke off halfway leaves no half file behind; a name that
    // was already taken is not ours to remove.
    if (ec != std::errc::file_exists) {
      std::error_code ignored;
      fs::remove(target, ignored);
    }
    return Error{"Failed to copy file: " + ec.message()};
  }
  return std::string(kStoredPrefix) + stored_name;
}

Result<Unit> delete_attachment(const std::string& relative_path) {
  auto folder = load_data_folder();
  if (!folder) return std::move(folder).take_error();
  auto full = resolve_attachment(*folder, relative_path);
  if (!full) return std::move(full).take_error();

  struct stat st {};
  if (::lstat(full->c_str(), &st) != 0) return Unit{};  // nothing there to delete
  if (::unlink(full->c_str()) != 0) return Error{"Failed to delete file: " + errno_text(errno)};
  return Unit{};
}

Result<std::string> get_attachment_path(const std::string& relative_path) {
  auto folder = load_data_folder();
  if (!folder) return folder;
  return resolve_attachment(*folder, relative_path);
}

Result<std::string> get_logo_base64(const std::string& relative_path) {
  auto folder = load_data_folder();
  if (!folder) return folder;
  auto full = resolve_attachment(*folder, relative_path);
  if (!full) return full;

  // O_NOFOLLOW: a link put in place after the check is not followed either;
  // O_NONBLOCK: a named pipe does not hold the worker.
  int fd = ::open(full->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Error{"Failed to read file: " + errno_text(errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return Error{"Failed to read file: " + errno_text(e)};
  }
  std::string content;
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r > 0) {
      content.append(buf, static_cast<size_t>(r));
      continue;
    }
    if (r == 0) break;
    if (errno == EINTR) continue;
    int e = errno;
    ::close(fd);
    return Error{"Failed to read file: " + errno_text(e)};
  }
  ::close(fd);

  std::string_view name = *full;
  name = name.substr(name.rfind('/') + 1);
  return "data:" + logo_mime_type(file_extension(name)) + ";base64," + base::base64_encode(content);
}

void register_file_management_commands(shell::CommandTable& table) {
  using namespace shell;
  table.async("copy_attachment", params(arg<std::string>("sourcePath")),
              [](const std::string& source_path) { return copy_attachment(source_path); });
  table.async("delete_attachment", params(arg<std::string>("relativePath")),
              [](const std::string& relative_path) { return delete_attachment(relative_path); });
  table.async("get_attachment_path", params(arg<std::string>("relativePath")),
              [](const std::string& relative_path) { return get_attachment_path(relative_path); });
  table.async("get_logo_base64", params(arg<std::string>("relativePath")),
              [](const std::string& relative_path) { return get_logo_base64(relative_path); });
}

}  // namespace brevaan
