// What the whole-program benchmarks share: the machine's load as they print
// it, the median of a series, and the environment a window under Xvfb is
// started with (its own cache, no session bus, no accessibility bridge).
// Header only.
#pragma once

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "invoke/runner.h"

namespace brevaan::bench {

// "one five fifteen" from /proc/loadavg.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The middle value (the upper one of an even series); -1 for none.
inline double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The home's environment for a desktop program on `display`.
inline std::map<std::string, std::string> window_env(const testing::InvokeHome& home, const std::string& display) {
  std::map<std::string, std::string> e;
  for (const auto& kv : home.env()) {
    auto eq = kv.find('=');
    e[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  e["XDG_CACHE_HOME"] = (home.root() / "cache").string();
  e["DISPLAY"] = display;
  e["GDK_BACKEND"] = "x11";
  e["GTK_CSD"] = "0";
  e["NO_AT_BRIDGE"] = "1";
  e["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (home.root() / "no-bus").string();
  return e;
}

}  // namespace brevaan::bench
