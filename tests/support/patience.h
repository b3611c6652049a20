// How long a test waits for an event it needs (an answer, a file, a request
// at the loopback server) before it gives up: the wait that suffices on a
// quiet machine, stretched for a sanitizer build, whose code runs several
// times slower, and for the machine's load at the moment of asking (the
// one-minute load per core, when above one). BREVAAN_TEST_PATIENCE=F sets
// the stretch by hand. A wait that passes the moment its event came costs
// nothing; only a test that fails waits the whole stretch (header only).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace brevaan::testing {

inline double patience_factor() {
  if (const char* v = std::getenv("BREVAAN_TEST_PATIENCE"); v && *v) {
    char* end = nullptr;
    const double f = std::strtod(v, &end);
    if (end != v && f > 0) return f;
  }
#if defined(__SANITIZE_THREAD__)
  double factor = 5;
#elif defined(__SANITIZE_ADDRESS__)
  double factor = 3;
#else
  double factor = 1;
#endif
  double load = 0;
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (cores > 0 && ::getloadavg(&load, 1) == 1) factor *= std::clamp(load / static_cast<double>(cores), 1.0, 8.0);
  return factor;
}

inline std::chrono::milliseconds patience(std::chrono::milliseconds quiet) {
  return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(quiet.count()) * patience_factor()));
}

}  // namespace brevaan::testing
