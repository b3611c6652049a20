#include "commands/file_management.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>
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

// A file descriptor that is closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and tells whether that went well (a late write error shows here).
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// The attachments folder of a data folder, opened without following a link
// in its place. Every file operation of these commands goes relative to the
// handle, so swapping the folder for a link afterwards changes nothing. On
// failure the handle is not valid and errno says why: ENOENT when there is
// no folder, ELOOP or ENOTDIR when something else stands in its place.
Fd open_attachments_folder(const std::string& data_folder) {
  return Fd(::open(join(data_folder, kAttachmentsFolder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool not_a_folder(int e) { return e == ELOOP || e == ENOTDIR; }

// The file name of a stored path that passed is_stored_attachment_path().
std::string stored_name(std::string_view relative_path) {
  return std::string(relative_path.substr(kStoredPrefix.size()));
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

// Copies everything from `in` to `out`: in the kernel where the file systems
// allow it, else through a buffer. False with errno on a failure.
bool copy_contents(int in, int out) {
  bool kernel_copy = true;
  for (;;) {
    if (kernel_copy) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
      if (n > 0) continue;
      if (n == 0) return true;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return false;
      kernel_copy = false;  // nothing was copied by the failing call: go on from here
    }
    char buf[65536];
    ssize_t r = ::read(in, buf, sizeof buf);
    if (r == 0) return true;
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!write_all(out, buf, static_cast<size_t>(r))) return false;
  }
}

// Gives the temporary file its final name, never over a file that is
// already there (a file system without that guarantee gets a plain rename:
// the names are random).
int rename_into_place(int dir, const std::string& from, const std::string& to) {
  int r = ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) r = ::renameat(dir, from.c_str(), dir, to.c_str());
  return r;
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
  Fd dir = open_attachments_folder(data_folder);
  if (!dir.valid()) {
    if (not_a_folder(errno)) return Error{kInvalidPathText};
  } else {
    struct stat st {};
    if (::fstatat(dir.get(), stored_name(relative_path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return Error{kInvalidPathText};
    }
  }
  return join(data_folder, relative_path);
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

  std::error_code ec;
  fs::create_directories(join(*folder, kAttachmentsFolder), ec);
  if (ec) return Error{"Failed to create attachments directory: " + ec.message()};
  // Files copied through a linked folder would land outside the data folder
  // and could never be read back.
  Fd dir = open_attachments_folder(*folder);
  if (!dir.valid()) {
    int e = not_a_folder(errno) ? ENOTDIR : errno;
    return Error{"Failed to create attachments directory: " + errno_text(e)};
  }

  if (config::is_unsafe_path(source_path)) return Error{"Invalid source path"};
  std::string_view name = last_component(source_path);
  if (name.empty()) return Error{"Invalid source path"};
  if (json::utf8_fault(name) != std::string_view::npos) return Error{"Invalid filename"};

  // An extension the reading commands would refuse (a backslash in it) is
  // dropped: the copy could otherwise never be opened or removed again.
  std::string extension = file_extension(name);
  std::string final_name = clock::new_uuid();
  if (!extension.empty() && is_stored_attachment_path(std::string(kStoredPrefix) + final_name + "." + extension)) {
    final_name += "." + extension;
  }

  // O_NONBLOCK: a named pipe does not hold the worker.
  Fd in(::open(source_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return Error{"Failed to copy file: " + errno_text(errno)};
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return Error{"Failed to copy file: " + errno_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"Failed to copy file: " + errno_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL)};

  const std::string temp_name = "." + final_name + ".tmp";
  Fd out(::openat(dir.get(), temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out.valid()) return Error{"Failed to copy file: " + errno_text(errno)};
  auto fail = [&](int e) -> Result<std::string> {
    ::unlinkat(dir.get(), temp_name.c_str(), 0);
    return Error{"Failed to copy file: " + errno_text(e)};
  };
  if (!copy_contents(in.get(), out.get())) return fail(errno);
  if (::fsync(out.get()) != 0) return fail(errno);
  if (!out.close()) return fail(errno);
  if (rename_into_place(dir.get(), temp_name, final_name) != 0) return fail(errno);
  ::fsync(dir.get());  // the new name itself on disk; a failure here loses nothing already there
  return std::string(kStoredPrefix) + final_name;
}

Result<Unit> remove_stored_file(const std::string& data_folder, std::string_view relative_path) {
  if (!usable_folder(data_folder) || !is_stored_attachment_path(relative_path)) return Error{kInvalidPathText};
  Fd dir = open_attachments_folder(data_folder);
  if (!dir.valid()) {
    if (not_a_folder(errno)) return Error{kInvalidPathText};
    return Unit{};  // no folder, or not ours to look into: nothing there to delete
  }
  const std::string name = stored_name(relative_path);
  struct stat st {};
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Unit{};  // nothing there
  if (S_ISLNK(st.st_mode)) return Error{kInvalidPathText};
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return Error{"Failed to delete file: " + errno_text(errno)};
  }
  return Unit{};
}

Result<Unit> delete_attachment(const std::string& relative_path) {
  auto folder = load_data_folder();
  if (!folder) return std::move(folder).take_error();
  return remove_stored_file(*folder, relative_path);
}

Result<std::string> get_attachment_path(const std::string& relative_path) {
  auto folder = load_data_folder();
  if (!folder) return folder;
  return resolve_attachment(*folder, relative_path);
}

Result<std::string> get_logo_base64(const std::string& relative_path) {
  auto folder = load_data_folder();
  if (!folder) return folder;
  if (!usable_folder(*folder) || !is_stored_attachment_path(relative_path)) return Error{kInvalidPathText};
  Fd dir = open_attachments_folder(*folder);
  if (!dir.valid()) {
    if (not_a_folder(errno)) return Error{kInvalidPathText};
    return Error{"Failed to read file: " + errno_text(errno)};
  }

  // O_NOFOLLOW: a link in the folder is refused; O_NONBLOCK: a named pipe
  // does not hold the worker.
  const std::string name = stored_name(relative_path);
  Fd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ELOOP) return Error{kInvalidPathText};
    return Error{"Failed to read file: " + errno_text(errno)};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error{"Failed to read file: " + errno_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"Failed to read file: " + errno_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL)};
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxLogoBytes) return Error{kLogoTooLargeText};

  // Never more than the cap, also when the file grows while it is read.
  std::string content;
  content.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd.get(), buf, sizeof buf);
    if (r > 0) {
      if (content.size() + static_cast<size_t>(r) > kMaxLogoBytes) return Error{kLogoTooLargeText};
      content.append(buf, static_cast<size_t>(r));
      continue;
    }
    if (r == 0) break;
    if (errno == EINTR) continue;
    return Error{"Failed to read file: " + errno_text(errno)};
  }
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
