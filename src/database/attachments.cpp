/*
 * Guards and carries out access to files under attachments/. The calls that resolve, remove and
 * read a file share one order: check the data folder and the stored path as text, open the
 * attachments folder, tell a link in its place from other failures by errno, then act on the bare
 * file name relative to that handle. They differ in what a missing folder means: resolving and
 * removing accept it, reading fails. Nothing is kept between calls.
 */
#include "database/attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/paths.h"

namespace brevaan {

using base::errno_text;
using base::Fd;

// "attachments/scan.pdf" passes; "attachments/a/scan.pdf" leaves "a/scan.pdf" after the prefix and
// is refused for its slash.
bool is_stored_attachment_path(std::string_view relative_path) {
  if (relative_path.substr(0, kStoredAttachmentPrefix.size()) != kStoredAttachmentPrefix) return false;
  std::string_view name = relative_path.substr(kStoredAttachmentPrefix.size());
  if (name.empty() || name == "." || name == "..") return false;
  // The length 3 is given because the set itself contains a NUL, at which a plain literal would
  // end.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Cuts off the prefix without checking it; a path shorter than the prefix makes substr throw
// std::out_of_range.
std::string stored_file_name(std::string_view relative_path) {
  return std::string(relative_path.substr(kStoredAttachmentPrefix.size()));
}

// Empty both when the size fits and when none can be read from `head`. 4000 × 4000 fits; 4001 × 10
// comes back as too large.
std::optional<base::PixelSize> logo_pixels_over_bound(std::string_view head) {
  auto size = base::image_pixel_size(head);
  if (!size || (size->width <= kMaxLogoPixels && size->height <= kMaxLogoPixels)) return std::nullopt;
  return size;
}

std::string logo_too_many_pixels_text(const base::PixelSize& size) {
  return "Het logo is te groot om te tekenen: " + std::to_string(size.width) + " × " + std::to_string(size.height) +
         " pixels, hoogstens " + std::to_string(kMaxLogoPixels) + " × " + std::to_string(kMaxLogoPixels) +
         ". Kies een kleiner bestand of verklein het logo eerst.";
}

bool usable_data_folder(const std::string& data_folder) {
  return !data_folder.empty() && !paths::is_unsafe_path(data_folder);
}

// `data_folder` must not be empty, as back() on an empty string is undefined; callers check
// usable_data_folder() first.
std::string join_data_path(const std::string& data_folder, std::string_view relative) {
  std::string out = data_folder;
  if (out.back() != '/') out += '/';
  out += relative;
  return out;
}

// "a.tar.gz" gives "gz"; ".profile" and "scan." both give an empty text.
std::string file_extension(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return std::string(file_name.substr(dot + 1));
}

// O_NOFOLLOW concerns the last part of the path only: a data folder reached through a link still
// opens.
Fd open_attachments_folder(const std::string& data_folder) {
  return Fd(::open(join_data_path(data_folder, kAttachmentsFolder).c_str(),
                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool attachments_not_a_folder(int error) { return error == ELOOP || error == ENOTDIR; }

Result<std::string> resolve_attachment(const std::string& data_folder, std::string_view relative_path) {
  if (!usable_data_folder(data_folder) || !is_stored_attachment_path(relative_path)) return Error{kInvalidPathText};
  Fd dir = open_attachments_folder(data_folder);
  if (!dir.valid()) {
    // errno is read before any other call can overwrite it. Other failures, such as a folder that
    // does not exist yet, fall through to the joined path.
    if (attachments_not_a_folder(errno)) return Error{kInvalidPathText};
  } else {
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW looks at the link itself; without it S_ISLNK could never be true.
    if (::fstatat(dir.get(), stored_file_name(relative_path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      return Error{kInvalidPathText};
    }
  }
  return join_data_path(data_folder, relative_path);
}

Status remove_stored_file(const std::string& data_folder, std::string_view relative_path) {
  if (!usable_data_folder(data_folder) || !is_stored_attachment_path(relative_path)) return Error{kInvalidPathText};
  Fd dir = open_attachments_folder(data_folder);
  if (!dir.valid()) {
    if (attachments_not_a_folder(errno)) return Error{kInvalidPathText};
    return ok_status();  // no folder, or not ours to look into: nothing there to delete
  }
  const std::string name = stored_file_name(relative_path);
  struct stat st {};
  if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ok_status();  // nothing there
  if (S_ISLNK(st.st_mode)) return Error{kInvalidPathText};
  // A file that vanished since the look above counts as removed. Flag 0 makes unlinkat refuse a
  // folder, which ends in the error below.
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return Error{"Failed to delete file: " + errno_text(errno)};
  }
  return ok_status();
}

Result<std::string> read_stored_file(const std::string& data_folder, std::string_view relative_path,
                                     std::size_t max_bytes, std::string_view too_large_text) {
  if (!usable_data_folder(data_folder) || !is_stored_attachment_path(relative_path)) return Error{kInvalidPathText};
  Fd dir = open_attachments_folder(data_folder);
  if (!dir.valid()) {
    if (attachments_not_a_folder(errno)) return Error{kInvalidPathText};
    return Error{"Failed to read file: " + errno_text(errno)};
  }
  std::string content;
  // The reader returns its error number instead of leaving it in errno, so the message is made
  // from `e`.
  switch (int e = base::read_regular_file_at(dir.get(), stored_file_name(relative_path).c_str(), content, max_bytes)) {
    case 0:
      return content;
    case ELOOP:
      return Error{kInvalidPathText};
    case EFBIG:
      return Error{std::string(too_large_text)};
    default:
      return Error{"Failed to read file: " + errno_text(e)};
  }
}

}  // namespace brevaan
