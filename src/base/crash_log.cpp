/*
 * Leaves a two-line report, where and what, in a file when the process dies from a fatal signal or
 * an uncaught exception, or when write_crash_report is called. install_crash_hook stores the path
 * and hooks both routes, keeping the earlier handlers so that they still run afterwards. Each
 * report truncates the file, so it holds only the latest one.
 */
#include "base/crash_log.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "base/paths.h"

namespace brevaan {

std::filesystem::path telemetry_crash_log_path() {
  if (auto dir = paths::roaming_dir()) return *dir / "telemetry_crash.log";
  return "telemetry_crash.log";
}

namespace {

// Read by the signal handler, so plain storage set before the handlers are.
char g_path[4096];
std::atomic<bool> g_installed{false};
// Set by whichever fatal route reports first; the other then leaves the file alone. Reports from
// write_crash_report do not set it.
std::atomic<bool> g_fatal_written{false};
std::terminate_handler g_previous_terminate = nullptr;
std::mutex g_write_mu;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Same order as kSignals: entry i is the action that kSignals[i] had before the hook.
struct sigaction g_previous_actions[sizeof kSignals / sizeof kSignals[0]];

// Async-signal-safe: open, write, close.
void write_raw(const char* a, size_t an, const char* b, size_t bn) {
  int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  auto put = [fd](const char* p, size_t n) {
    while (n > 0) {
      // A write may take only part of the text, so the loop goes on from where it stopped; an
      // error drops the rest.
      ssize_t w = ::write(fd, p, n);
      if (w <= 0) return;
      p += w;
      n -= static_cast<size_t>(w);
    }
  };
  put(a, an);
  put("\n", 1);
  put(b, bn);
  put("\n", 1);
  ::close(fd);
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
  }
  return "signal";
}

const char* signal_text(int sig) {
  switch (sig) {
    case SIGSEGV: return "segmentation fault";
    case SIGBUS: return "bus error";
    case SIGFPE: return "arithmetic error";
    case SIGILL: return "illegal instruction";
    case SIGABRT: return "aborted";
  }
  return "fatal signal";
}

// Takes no lock, since the interrupted thread may already hold g_write_mu. The earlier action is
// put back before the signal is raised again; the signal is blocked while its handler runs, so it
// arrives on return and the process ends as it would have without the hook.
void on_fatal_signal(int sig) {
  // abort() after a terminate report: keep that report.
  if (!g_fatal_written.exchange(true)) {
    char where[64] = "fatal signal ";
    std::strncat(where, signal_name(sig), sizeof where - std::strlen(where) - 1);
    const char* what = signal_text(sig);
    write_raw(where, std::strlen(where), what, std::strlen(what));
  }
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (kSignals[i] == sig) {
      ::sigaction(sig, &g_previous_actions[i], nullptr);
      break;
    }
  }
  ::raise(sig);
}

void on_terminate() {
  std::string message = "terminate called without an active exception";
  if (auto ep = std::current_exception()) {
    try {
      // Rethrowing is the way to reach the exception's type and its text.
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      message = "unknown exception";
    }
  }
  if (!g_fatal_written.exchange(true)) {
    std::lock_guard lock(g_write_mu);
    std::string where = "uncaught exception";
    write_raw(where.data(), where.size(), message.data(), message.size());
  }
  // A terminate handler must not return, so abort() follows in case the earlier one does. The
  // SIGABRT then finds g_fatal_written set and keeps this report.
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

void install_crash_hook(const std::filesystem::path& path) {
  {
    std::lock_guard lock(g_write_mu);
    std::string p = path.string();
    // A path longer than 4095 bytes is cut to leave room for the terminating zero.
    size_t n = std::min(p.size(), sizeof g_path - 1);
    std::memcpy(g_path, p.data(), n);
    g_path[n] = '\0';
  }
  // A second call changes the path only. Hooking again would save our own handlers as the previous
  // ones, and on_terminate would then call itself.
  if (g_installed.exchange(true)) return;
  g_previous_terminate = std::set_terminate(on_terminate);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ::sigaction(kSignals[i], &sa, &g_previous_actions[i]);
  }
}

void write_crash_report(std::string_view location, std::string_view message) {
  // Does nothing before the hook is installed, when g_path is not yet set.
  if (!g_installed.load()) return;
  std::lock_guard lock(g_write_mu);
  write_raw(location.data(), location.size(), message.data(), message.size());
}

}  // namespace brevaan
