#include "base/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/paths.h"
#include "base/time_bound.h"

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

// The log folder did not answer at start (a home on a network share that
// went away): each line would wait in the kernel, so the run keeps no log.
std::atomic<bool> g_no_log{false};

// How long the start waits for the log folder, as for the setup's own open.
constexpr std::chrono::milliseconds kLogFolderAnswerBound{1000};
}  // namespace

void log_to_file(std::string_view level, std::string_view message) {
  if (g_no_log.load(std::memory_order_relaxed)) return;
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
  const auto held = base::run_within(kLogFolderAnswerBound, [dir = *dir] {
    base::reading_in(dir.string());
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto log = dir / "brevaan.log";
    auto size = std::filesystem::file_size(log, ec);
    if (ec || size <= kLogRotateBytes) return;
    auto aside = dir / ("brevaan." + local_time("%Y%m%d_%H%M%S") + ".log");
    std::filesystem::rename(log, aside, ec);  // replaces an existing file of that name
  });
  if (held) {
    g_no_log = true;
    std::fprintf(stderr, "brevaan: the log folder %s does not answer; this run keeps no log\n", dir->c_str());
  }
}

}  // namespace brevaan
