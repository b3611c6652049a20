// One run of a brevaan-invoke build on a bench home, with what it cost the
// child itself (its rusage: CPU time and peak resident memory) and its wall
// time. Header only; the benchmarks that start the runner include it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "invoke/runner.h"

namespace brevaan::bench {

struct RunnerUsage {
  double cpu_ms;   // user + system
  double wall_ms;  // from the spawn to the end
  long max_rss_kb;
  std::string out;
};

inline double timeval_ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// `program` with `input` on its standard input; nullopt when it did not end
// with code 0.
inline std::optional<RunnerUsage> run_runner(const std::string& program, const testing::InvokeHome& home,
                                             const std::string& input = "") {
  const auto in = home.root() / "usage-in.txt", out = home.root() / "usage-out.txt";
  std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
  std::vector<std::string> args{program};
  for (auto& f : testing::with_loopback_defaults({})) args.push_back(f);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = home.env();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  timespec t0{}, t1{};
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return std::nullopt;
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return RunnerUsage{timeval_ms(ru.ru_utime) + timeval_ms(ru.ru_stime),
                     (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6, ru.ru_maxrss,
                     testing::read_file(out)};
}

inline double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Onboards `home` through the runner itself, the administration in
// <root>/adm; false when that failed.
inline bool onboard_home(const testing::InvokeHome& home) {
  auto r = home.run("{\"id\":1,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"" +
                    (home.root() / "adm").string() + "\",\"company\":{\"name\":\"Bench\"}}}\n");
  return r.exit_code == 0 && r.out.find("\"ok\"") != std::string::npos;
}

}  // namespace brevaan::bench
