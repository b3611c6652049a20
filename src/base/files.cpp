#include "base/files.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "base/clock.h"
#include "records/json.h"

namespace brevaan::base {

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

bool Fd::close() { return ::close(std::exchange(fd_, -1)) == 0; }

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool write_all(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    if (w == 0) {
      errno = EIO;
      return false;
    }
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return true;
}

int read_to_end(int fd, std::string& out, std::size_t max_bytes) {
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r > 0) {
      if (static_cast<std::size_t>(r) > max_bytes - std::min(out.size(), max_bytes)) return EFBIG;
      out.append(buf, static_cast<std::size_t>(r));
      continue;
    }
    if (r == 0) return 0;
    if (errno == EINTR) continue;
    return errno;
  }
}

Fd open_folder_at(int parent, const char* name, bool create) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  Fd dir(::openat(parent, name, kFlags));
  if (!dir.valid() && errno == ENOENT && create) {
    if (::mkdirat(parent, name, 0755) != 0 && errno != EEXIST) return dir;
    dir = Fd(::openat(parent, name, kFlags));
  }
  return dir;
}

bool is_not_a_folder(int error) { return error == ELOOP || error == ENOTDIR; }

int read_regular_file_at(int folder, const char* name, std::string& out, std::size_t max_bytes) {
  // O_NOFOLLOW: a link in its place is refused; O_NONBLOCK: a named pipe
  // does not hold the reader.
  Fd fd(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return errno;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return EFBIG;
  out.clear();
  out.reserve(static_cast<std::size_t>(st.st_size));
  return read_to_end(fd.get(), out, max_bytes);
}

namespace {

// Renames within one folder; with keep_existing never over a file that is
// there (a file system without that guarantee gets a plain rename).
// Renaming over an existing file makes ext4 start writing the new file's
// data out before the rename returns (its guard for programs that never
// flush), which on a busy disk costs more than a small file took to make. A
// write that does not flush trades names with the old file instead and then
// removes the old one: at every moment the name holds the old file or the
// whole new one, as with the rename. 0 when the new file is in place; else
// the caller renames.
int trade_in(const TempFileWrite& w) {
  struct stat st {};
  if (::fstatat(w.folder, w.final_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return -1;
  if (::renameat2(w.folder, w.temp_name.c_str(), w.folder, w.final_name.c_str(), RENAME_EXCHANGE) != 0) return -1;
  if (::unlinkat(w.folder, w.temp_name.c_str(), 0) == 0 || errno != EISDIR) return 0;
  // A folder took the name meanwhile: it gets its name back, and the rename
  // reports it.
  ::renameat2(w.folder, w.temp_name.c_str(), w.folder, w.final_name.c_str(), RENAME_EXCHANGE);
  return -1;
}

int rename_in(const TempFileWrite& w) {
  if (!w.keep_existing) {
    if (!w.sync_file && trade_in(w) == 0) return 0;
    return ::renameat(w.folder, w.temp_name.c_str(), w.folder, w.final_name.c_str());
  }
  int r = ::renameat2(w.folder, w.temp_name.c_str(), w.folder, w.final_name.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    r = ::renameat(w.folder, w.temp_name.c_str(), w.folder, w.final_name.c_str());
  }
  return r;
}

}  // namespace

std::optional<TempFileFault> write_through_temp(const TempFileWrite& w, const std::function<bool(int fd)>& fill) {
  Fd out(::openat(w.folder, w.temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out.valid()) return TempFileFault{TempFileFault::Create, errno};
  ::flock(out.get(), LOCK_EX | LOCK_NB);  // a new file: nobody else holds it
  auto fail = [&](TempFileFault::Step step, int e) {
    ::unlinkat(w.folder, w.temp_name.c_str(), 0);
    return TempFileFault{step, e};
  };
  if (!fill(out.get())) return fail(TempFileFault::Write, errno);
  if (w.sync_file && ::fsync(out.get()) != 0) return fail(TempFileFault::Write, errno);
  if (!out.close()) return fail(TempFileFault::Write, errno);
  if (rename_in(w) != 0) return fail(TempFileFault::Rename, errno);
  if (w.sync_folder) ::fsync(w.folder);
  return std::nullopt;
}

std::optional<TempFileFault> write_through_temp(const TempFileWrite& w, std::string_view bytes) {
  return write_through_temp(w, [bytes](int fd) { return write_all(fd, bytes); });
}

std::size_t remove_abandoned_temp_files(int folder, const std::function<bool(std::string_view name)>& is_temp_name,
                                        std::chrono::seconds min_age) {
  // The listing gets a descriptor of its own; closedir() closes it.
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 1;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return 1;
  }
  const auto now = std::chrono::system_clock::now();
  std::vector<std::string> abandoned;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_temp_name(entry->d_name)) abandoned.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::size_t left = 0;
  for (const std::string& name : abandoned) {
    ++left;
    Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) continue;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                         std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    if (now - written < min_age) continue;
    // A live write holds its lock until its file is renamed away.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlinkat(folder, name.c_str(), 0) == 0) --left;
  }
  return left;
}

namespace {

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

CopyEnd copy_to_end(int in, int out, std::uint64_t max_bytes) {
  std::uint64_t copied = 0;
  bool kernel_copy = true;
  for (;;) {
    // One byte past the bound is asked for, so a file that has it is told
    // from one that ends there.
    const std::uint64_t room = max_bytes - copied + 1;
    if (kernel_copy) {
      ssize_t n =
          ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(std::min<std::uint64_t>(room, 1u << 30)), 0);
      if (n > 0) {
        copied += static_cast<std::uint64_t>(n);
        if (copied > max_bytes) return CopyEnd::TooLarge;
        continue;
      }
      if (n == 0) return CopyEnd::Done;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return CopyEnd::Failed;
      kernel_copy = false;  // nothing was copied by the failing call: go on from here
    }
    char buf[65536];
    ssize_t r = ::read(in, buf, static_cast<size_t>(std::min<std::uint64_t>(room, sizeof buf)));
    if (r == 0) return CopyEnd::Done;
    if (r < 0) {
      if (errno == EINTR) continue;
      return CopyEnd::Failed;
    }
    copied += static_cast<std::uint64_t>(r);
    if (copied > max_bytes) return CopyEnd::TooLarge;
    if (!write_all(out, std::string_view(buf, static_cast<size_t>(r)))) return CopyEnd::Failed;
  }
}

int read_small_regular_file(const std::filesystem::path& path, std::string& out, std::size_t max_bytes) {
  // O_NONBLOCK: a named pipe in its place does not hold the reader; a
  // regular file reads as ever.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return errno;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return EFBIG;
  out.clear();
  return read_to_end(fd.get(), out, max_bytes);
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  std::string out;
  if (int e = read_small_regular_file(path, out, kSmallFileMaxBytes); e != 0) {
    if (e == EINVAL) return Error{"it is not a regular file"};
    return Error{errno_text(e)};
  }
  if (json::utf8_fault(out) != std::string_view::npos) return Error{"the file is not valid UTF-8 text"};
  return out;
}

namespace {

// A folder as this process's last write in it left it: its identity and the
// times its list of names last changed.
struct FolderMark {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  bool operator==(const FolderMark& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

std::optional<FolderMark> folder_mark(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return std::nullopt;
  return FolderMark{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

// The folders this process left tidy, most recent last; a few suffice (the
// config folder, the export folders of the moment).
constexpr std::size_t kTidyFoldersKept = 16;
std::mutex tidy_mu;
std::vector<FolderMark>& tidy_folders() {
  static std::vector<FolderMark> folders;
  return folders;
}

bool left_tidy(int folder) {
  auto mark = folder_mark(folder);
  if (!mark) return false;
  std::lock_guard lk(tidy_mu);
  const auto& folders = tidy_folders();
  return std::find(folders.begin(), folders.end(), *mark) != folders.end();
}

// Called after a write: the folder is remembered as tidy when the write's
// tidying left no temporary file in it, else forgotten.
void note_tidy(int folder, bool tidy) {
  auto mark = folder_mark(folder);
  if (!mark) return;
  std::lock_guard lk(tidy_mu);
  auto& folders = tidy_folders();
  std::erase_if(folders, [&](const FolderMark& m) { return m.dev == mark->dev && m.ino == mark->ino; });
  if (!tidy) return;
  if (folders.size() >= kTidyFoldersKept) folders.erase(folders.begin());
  folders.push_back(*mark);
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& path, const std::string& bytes, Durability durability) {
  const std::filesystem::path dir = path.parent_path();
  Fd folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return Error{errno_text(errno)};
  // Whatever file a killed write was making here, its temporary file goes.
  const bool tidy =
      left_tidy(folder.get()) || remove_abandoned_temp_files(folder.get(), is_own_temp_name, kStaleTempAge) == 0;
  const std::string name = path.filename().string();
  const std::string tmp_name = "." + name + ".tmp-" + clock::new_uuid();
  TempFileWrite write{folder.get(), tmp_name, name};
  write.sync_file = durability == Durability::Synced;
  auto fault = write_through_temp(write, bytes);
  note_tidy(folder.get(), tidy && !fault);
  if (fault) return Error{errno_text(fault->error)};
  return ok_status();
}

}  // namespace brevaan::base
