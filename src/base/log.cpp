#include "base/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/paths.h"

namespace brevaan {

namespace {
std::string local_time(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}
}  // namespace

void log_to_file(std::string_view level, std::string_view message) {
  auto dir = paths::log_dir();
  if (!dir) return;
  std::string line;
  line.reserve(32 + level.size() + message.size());
  line += '[';
  line += local_time("%Y-%m-%d %H:%M:%S");
  line += "] [";
  line += level;
  line += "] ";
  line += message;
  line += '\n';
  // O_APPEND puts each write at the current end; one write per line keeps
  // lines of different threads from interleaving.
  int fd = ::open((*dir / "brevaan.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w <= 0) break;
    p += w;
    left -= static_cast<size_t>(w);
  }
  ::close(fd);
}

void init_log_file() {
  auto dir = paths::log_dir();
  if (!dir) return;
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  auto log = *dir / "brevaan.log";
  auto size = std::filesystem::file_size(log, ec);
  if (ec || size <= kLogRotateBytes) return;
  auto aside = *dir / ("brevaan." + local_time("%Y%m%d_%H%M%S") + ".log");
  std::filesystem::rename(log, aside, ec);  // replaces an existing file of that name
}

}  // namespace brevaan
