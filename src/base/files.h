// File descriptors and the few whole-file steps the core repeats: writing
// and reading everything, and replacing a file through a temporary one.
#pragma once

#include <fcntl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "records/result.h"

namespace brevaan::base {

// The system's text for an errno value.
std::string errno_text(int e);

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
  bool close();

 private:
  void reset();
  int fd_;
};

// Writes all of `bytes`; false with errno on a failure.
bool write_all(int fd, std::string_view bytes);

// Reads `fd` to its end onto `out`. 0 when done, else the errno of the
// failing read, or EFBIG as soon as `out` would grow past `max_bytes`.
int read_to_end(int fd, std::string& out, std::size_t max_bytes = SIZE_MAX);

// The folder `name` in `parent` (a folder handle, or AT_FDCWD), opened
// without following a link in its place; made first when `create` is set and
// it is missing. On failure the handle is not valid and errno says why:
// ELOOP or ENOTDIR when a link or something else stands in its place
// (is_not_a_folder()).
Fd open_folder_at(int parent, const char* name, bool create);
bool is_not_a_folder(int error);

// Reads the regular file `name` in `folder` whole onto `out`, never through
// a link in its place (ELOOP) and never waiting on a named pipe: anything
// but a regular file is refused unread (EISDIR for a folder, EINVAL for the
// rest). A file larger than `max_bytes` is refused from its size before a
// byte is read, and one that grows past it while it is read as well
// (EFBIG). 0 when done, else the errno.
int read_regular_file_at(int folder, const char* name, std::string& out, std::size_t max_bytes);

// One replacement of a file through a temporary file beside it. Both names
// are relative to `folder` (AT_FDCWD: the working folder, or absolute). The
// temporary file is created exclusively and never through a link, filled,
// flushed to disk and closed, then renamed to the final name; on any failure
// it is removed again, so the final name holds the old file or the whole new
// one, never a part. The temporary file is locked (flock) while it is
// written, so a sweep of abandoned ones can tell a live write from a file a
// killed program left.
struct TempFileWrite {
  int folder = AT_FDCWD;
  std::string temp_name;
  std::string final_name;
  bool keep_existing = false;  // never rename over a file already there
  bool sync_folder = false;    // with a folder handle: flush it too, so the new name itself is on disk
  bool sync_file = true;       // flush the temporary file before the rename
};

// Where a TempFileWrite stopped, and the system's errno there.
struct TempFileFault {
  enum Step { Create, Write, Rename } step;
  int error;
};

// Runs the write with `fill` writing the content to the open temporary
// file (false with errno set on a failure). Nothing when it all went well.
// A failing flush of the folder after the rename is not reported: the file
// is whole under its name by then.
std::optional<TempFileFault> write_through_temp(const TempFileWrite& write, const std::function<bool(int fd)>& fill);
std::optional<TempFileFault> write_through_temp(const TempFileWrite& write, std::string_view bytes);

// Removes from `folder` the temporary files of writes that never finished
// (the program was killed halfway): regular files whose name `is_temp_name`
// accepts, last written at least `min_age` ago and not locked by a live
// write. Anything else — another name, a link, a folder, a fresh or locked
// file — stays. Failures are ignored: the sweep only tidies up.
// The number of files of that naming it left (fresh, locked or unreadable;
// 1 when the folder could not be listed).
std::size_t remove_abandoned_temp_files(int folder, const std::function<bool(std::string_view name)>& is_temp_name,
                                        std::chrono::seconds min_age);

// Copies `in` from where it stands to its end onto `out` (the kernel's copy
// where the file systems allow it), never more than `max_bytes`: a file
// that has more (one that grows while it is copied, whatever its size
// said before) ends the copy as TooLarge once a byte past the bound is
// seen. Failed leaves errno set.
enum class CopyEnd { Done, TooLarge, Failed };
CopyEnd copy_to_end(int in, int out, std::uint64_t max_bytes);

// Reads one of the program's small files (config.json, telemetry.json)
// whole onto `out`: a link is followed, but only a regular file is read (a
// named pipe, a device or a folder is refused unread, EINVAL or EISDIR), the
// open never waits on a pipe, and a file larger than `max_bytes` is refused
// (EFBIG). 0 when done, else the errno.
int read_small_regular_file(const std::filesystem::path& path, std::string& out, std::size_t max_bytes);

// The most a settings file the program reads may hold.
inline constexpr std::size_t kSmallFileMaxBytes = std::size_t{1} << 20;

// Reads a whole small file (read_small_regular_file, at most
// kSmallFileMaxBytes) as UTF-8 text; the error is the file system's text, a
// note that it is not a regular file, or that the bytes are not UTF-8.
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// Whether a write waits for its bytes to reach the disk before the rename.
// Synced: a power cut leaves the old file or the new one (settings). Unsynced:
// the rename alone, so no reader ever sees a partial file, for a file that
// can be made again (an exported PDF) and whose flush would cost more than
// making it.
enum class Durability { Synced, Unsynced };

// Writes `bytes` to `path` through a temporary file in the same folder and a
// rename; the error is the file system's text. Temporary files that a killed
// write left in that folder, for any file name, are removed first (those of
// live writes are locked and stay). That tidying lists the whole folder,
// which in a folder of years of exported PDFs costs more than the export; it
// is left out while the folder is as this process's last write there left
// it, with no temporary file in it then (no name was added or removed since,
// so none can have been abandoned).
Status write_file_atomically(const std::filesystem::path& path, const std::string& bytes,
                             Durability durability = Durability::Synced);

}  // namespace brevaan::base
