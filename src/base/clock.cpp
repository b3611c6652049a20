/*
 * Gives the program its current time, its date texts and its random identifiers, each through a
 * source that can be swapped at run time. now() and new_uuid() look for an installed source first
 * and fall back to the system clock or the kernel's random bytes. The now_ and today_ helpers only
 * format what now() returns, so pinning that one function pins them too. The two sources are
 * shared by all threads and guarded by one mutex.
 */
#include "base/clock.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

namespace brevaan::clock {

namespace {

std::mutex g_mutex;
std::function<TimePoint()> g_now;
std::function<std::string()> g_uuid;

// Fills `buf` from the kernel's random source; false when it cannot.
bool random_bytes(unsigned char* buf, size_t n) {
  // `got` carries over from the first loop to the second: a short or failed getrandom leaves its
  // bytes in place and /dev/urandom fills only the rest.
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(buf + got, n - got, 0);
    if (r > 0) { got += static_cast<size_t>(r); continue; }
    if (r < 0 && errno == EINTR) continue;
    break;
  }
  if (got == n) return true;
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (got < n) {
    ssize_t r = ::read(fd, buf + got, n - got);
    if (r > 0) { got += static_cast<size_t>(r); continue; }
    if (r < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  return got == n;
}

std::string random_uuid() {
  unsigned char b[16];
  if (!random_bytes(b, sizeof b)) {
    // Without a random source no identifier can be trusted to be unique.
    std::fputs("fatal: the system's random source is unavailable\n", stderr);
    std::abort();
  }
  // Only the top bits are replaced, so 0xAB in byte 6 becomes 0x4B and 0xFF in byte 8 becomes
  // 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // A dash before bytes 4, 6, 8 and 10 gives groups of 8-4-4-4-12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 0x0F];
  }
  return s;
}

std::tm split(TimePoint t, bool local) {
  // Floor rounds towards the past, also before 1970: half a second before the epoch belongs to
  // second -1, not 0.
  std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  if (local) localtime_r(&secs, &tm);
  else gmtime_r(&secs, &tm);
  return tm;
}

std::string date_text(const std::tm& tm) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace

TimePoint now() {
  std::function<TimePoint()> f;
  {
    // The source is copied under the lock and called after it is released, so a source that itself
    // uses this clock does not deadlock.
    std::lock_guard lk(g_mutex);
    f = g_now;
  }
  return f ? f() : std::chrono::system_clock::now();
}

std::string new_uuid() {
  std::function<std::string()> f;
  {
    std::lock_guard lk(g_mutex);
    f = g_uuid;
  }
  return f ? f() : random_uuid();
}

std::string format_rfc3339(TimePoint t) {
  // Flooring keeps `nanos` within 0 to 999999999 for moments before 1970 too.
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(t - secs).count();
  std::tm tm = split(t, false);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string s = buf;
  if (nanos != 0) {
    char frac[32];
    // The shortest exact form wins: 123000000 gives ".123", 123456000 gives ".123456".
    if (nanos % 1000000 == 0) std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(nanos / 1000000));
    else if (nanos % 1000 == 0) std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(nanos / 1000));
    else std::snprintf(frac, sizeof frac, ".%09lld", static_cast<long long>(nanos));
    s += frac;
  }
  s += "+00:00";
  return s;
}

std::string format_date_utc(TimePoint t) { return date_text(split(t, false)); }
std::string format_date_local(TimePoint t) { return date_text(split(t, true)); }

std::string now_rfc3339() { return format_rfc3339(now()); }
std::string today_utc() { return format_date_utc(now()); }
std::string today_local() { return format_date_local(now()); }

void set_now_source(std::function<TimePoint()> source) {
  std::lock_guard lk(g_mutex);
  g_now = std::move(source);
}

void set_uuid_source(std::function<std::string()> source) {
  std::lock_guard lk(g_mutex);
  g_uuid = std::move(source);
}

ScopedUuidSequence::ScopedUuidSequence(std::vector<std::string> ids) {
  struct Seq {
    std::mutex m;
    std::vector<std::string> ids;
    size_t next = 0;
  };
  // Copies of the installed function share this state through the pointer, so new_uuid()'s copy
  // per call still advances one counter. It needs its own mutex because those calls run outside
  // g_mutex.
  auto seq = std::make_shared<Seq>();
  seq->ids = std::move(ids);
  set_uuid_source([seq] {
    std::lock_guard lk(seq->m);
    size_t i = seq->next++;
    if (i < seq->ids.size()) return seq->ids[i];
    char buf[40];
    // `i` keeps counting past the list: after two given ids the third call ends in 000000000002.
    std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012zu", i);
    return std::string(buf);
  });
}

}  // namespace brevaan::clock
