#include "base/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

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

namespace {

// Renames within one folder; with keep_existing never over a file that is
// there (a file system without that guarantee gets a plain rename).
int rename_in(const TempFileWrite& w) {
  if (!w.keep_existing) return ::renameat(w.folder, w.temp_name.c_str(), w.folder, w.final_name.c_str());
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
  auto fail = [&](TempFileFault::Step step, int e) {
    ::unlinkat(w.folder, w.temp_name.c_str(), 0);
    return TempFileFault{step, e};
  };
  if (!fill(out.get())) return fail(TempFileFault::Write, errno);
  if (::fsync(out.get()) != 0) return fail(TempFileFault::Write, errno);
  if (!out.close()) return fail(TempFileFault::Write, errno);
  if (rename_in(w) != 0) return fail(TempFileFault::Rename, errno);
  if (w.sync_folder) ::fsync(w.folder);
  return std::nullopt;
}

std::optional<TempFileFault> write_through_temp(const TempFileWrite& w, std::string_view bytes) {
  return write_through_temp(w, [bytes](int fd) { return write_all(fd, bytes); });
}

}  // namespace brevaan::base
