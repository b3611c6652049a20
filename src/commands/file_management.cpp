#include "commands/file_management.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <utility>

#include "base/clock.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "commands/expenses.h"
#include "database/config.h"
#include "database/state.h"
#include "dispatch/command_table.h"
#include "records/json.h"

namespace brevaan {

namespace fs = std::filesystem;

namespace {

using base::errno_text;
using base::Fd;

// Copies everything from `in` to `out`: in the kernel where the file systems
// allow it, else through a buffer. False with errno on a failure.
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

// Why a copy into the data folder failed: the disk's own faults in the
// user's words, what needs it, and the system's text for the rest.
std::string copy_failure_text(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kCopyDiskFullText;
    case EROFS:
      return kCopyReadOnlyText;
    default:
      return "Failed to copy file: " + errno_text(error);
  }
}

}  // namespace

Result<std::string> load_data_folder() {
  config::DataPathRead read = config::read_data_folder();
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
    case config::ConfigFault::UnsafeDataPath:
      return Error{kInvalidPathText};
  }
  return std::move(read.data_path);
}

std::string logo_mime_type(std::string_view extension) {
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  return "application/octet-stream";
}

Result<std::string> copy_attachment(const std::string& source_path, const std::optional<std::string>& purpose) {
  auto folder = load_data_folder();
  if (!folder) return folder;

  std::error_code ec;
  fs::create_directories(join_data_path(*folder, kAttachmentsFolder), ec);
  if (ec) return Error{"Failed to create attachments directory: " + ec.message()};
  // Files copied through a linked folder would land outside the data folder
  // and could never be read back.
  Fd dir = open_attachments_folder(*folder);
  if (!dir.valid()) {
    int e = attachments_not_a_folder(errno) ? ENOTDIR : errno;
    return Error{"Failed to create attachments directory: " + errno_text(e)};
  }

  if (paths::is_unsafe_path(source_path)) return Error{"Invalid source path"};
  std::string_view name = last_component(source_path);
  if (name.empty()) return Error{"Invalid source path"};
  if (json::utf8_fault(name) != std::string_view::npos) return Error{"Invalid filename"};

  // An extension the reading commands would refuse (a backslash in it) is
  // dropped: the copy could otherwise never be opened or removed again.
  std::string extension = file_extension(name);
  std::string final_name = clock::new_uuid();
  if (!extension.empty() && is_stored_attachment_path(std::string(kStoredAttachmentPrefix) + final_name + "." + extension)) {
    final_name += "." + extension;
  }

  // O_NONBLOCK: a named pipe does not hold the worker.
  Fd in(::open(source_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return Error{"Failed to copy file: " + errno_text(errno)};
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return Error{"Failed to copy file: " + errno_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{"Failed to copy file: " + errno_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL)};
  // A logo the PDFs could not use is refused where it is chosen, by its
  // bytes and by the pixels its header states; a receipt by its bytes,
  // before anything is copied.
  if (purpose == "logo") {
    if (static_cast<uint64_t>(st.st_size) > kMaxLogoBytes) return Error{kLogoTooLargeText};
    std::string head(std::min<size_t>(base::kImageHeadBytes, static_cast<size_t>(st.st_size)), '\0');
    const ssize_t got = ::pread(in.get(), head.data(), head.size(), 0);
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (auto over = logo_pixels_over_bound(head)) return Error{logo_too_many_pixels_text(*over)};
  } else if (static_cast<uint64_t>(st.st_size) > kMaxReceiptBytes) {
    return Error{kReceiptTooLargeText};
  }

  // The bytes reach the final name only once they are all on disk, and never
  // over a file that is already there (the names are random anyway).
  base::TempFileWrite write{dir.get(), "." + final_name + ".tmp", final_name, true, true};
  // The bound holds for the bytes copied too: a file still being written
  // may have grown past it since its size was seen.
  const bool logo = purpose == "logo";
  bool too_large = false;
  auto copy = [&](int out) {
    const base::CopyEnd end = base::copy_to_end(in.get(), out, logo ? kMaxLogoBytes : kMaxReceiptBytes);
    too_large = end == base::CopyEnd::TooLarge;
    if (too_large) errno = EFBIG;
    return end == base::CopyEnd::Done;
  };
  if (auto fault = base::write_through_temp(write, copy)) {
    if (too_large) return Error{logo ? kLogoTooLargeText : kReceiptTooLargeText};
    return Error{copy_failure_text(fault->error)};
  }
  return std::string(kStoredAttachmentPrefix) + final_name;
}

Status check_logo_size(const std::string& relative_path) {
  auto folder = load_data_folder();
  if (!folder || !is_stored_attachment_path(relative_path)) return ok_status();
  // The size is checked before anything is read.
  auto content = read_stored_file(*folder, relative_path, kMaxLogoBytes, kLogoTooLargeText);
  if (!content && content.error() == kLogoTooLargeText) return Error{kLogoTooLargeText};
  if (content) {
    if (auto over = logo_pixels_over_bound(*content)) return Error{logo_too_many_pixels_text(*over)};
  }
  return ok_status();
}

Result<Unit> delete_attachment(const std::string& relative_path) {
  auto folder = load_data_folder();
  if (!folder) return std::move(folder).take_error();
  return remove_stored_file(*folder, relative_path);
}

Result<Unit> delete_attachment(DatabaseState& state, const std::string& relative_path) {
  auto db = state.lock();
  if (!db) {
    if (db.error() != kNoDatabaseText) return std::move(db).take_error();
    return delete_attachment(relative_path);
  }
  auto named = stored_file_named(db->connection(), relative_path);
  if (!named) return std::move(named).take_error();
  if (*named) return Unit{};
  // Removed while the lock is held: no record can come to name it meanwhile.
  return delete_attachment(relative_path);
}

Result<std::string> get_attachment_path(const std::string& relative_path) {
  auto folder = load_data_folder();
  if (!folder) return folder;
  return resolve_attachment(*folder, relative_path);
}

Result<std::string> get_logo_base64(const std::string& relative_path) {
  auto folder = load_data_folder();
  if (!folder) return folder;
  auto content = read_stored_file(*folder, relative_path, kMaxLogoBytes, kLogoTooLargeText);
  if (!content) return content;
  return "data:" + logo_mime_type(file_extension(stored_file_name(relative_path))) + ";base64," +
         base::base64_encode(*content);
}

void register_file_management_commands(shell::CommandTable& table) {
  using namespace shell;
  table.async("copy_attachment", params(arg<std::string>("sourcePath"), added_arg<std::string>("purpose")),
              [](const std::string& source_path, const std::optional<std::string>& purpose) {
                return copy_attachment(source_path, purpose);
              });
  table.async("delete_attachment", params(db_state(), arg<std::string>("relativePath")),
              [](DatabaseState& db, const std::string& relative_path) { return delete_attachment(db, relative_path); });
  table.async("get_attachment_path", params(arg<std::string>("relativePath")),
              [](const std::string& relative_path) { return get_attachment_path(relative_path); });
  table.async("get_logo_base64", params(arg<std::string>("relativePath")),
              [](const std::string& relative_path) { return get_logo_base64(relative_path); });
}

}  // namespace brevaan
