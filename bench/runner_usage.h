// One run of a brevaan-invoke build on a bench home, with what it cost the
// child itself (its rusage: CPU time and peak resident memory) and its wall
// time, through the tests' runner. Header only; the benchmarks that start
// the runner include it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "invoke/runner.h"

namespace brevaan::bench {

struct RunnerUsage {
  double cpu_ms;   // user + system
  double wall_ms;  // from the spawn to the end
  long max_rss_kb;
  std::string out;
};

// `program` with `input` on its standard input; nullopt when it did not end
// with code 0.
inline std::optional<RunnerUsage> run_runner(const std::string& program, const testing::InvokeHome& home,
                                             const std::string& input = "") {
  testing::RunResult r = home.run_program(program, input);
  if (r.exit_code != 0) return std::nullopt;
  return RunnerUsage{r.cpu_ms, r.wall_ms, r.max_rss_kb, std::move(r.out)};
}

// The same started through bench_peak_of, so that max_rss_kb (and cpu_ms)
// are the runner's own, not raised to this process's peak; wall_ms includes
// the launcher's fork.
inline std::optional<RunnerUsage> run_runner_alone(const std::string& program, const testing::InvokeHome& home,
                                                   const std::string& input = "") {
  const std::filesystem::path figures = home.root() / "peak.txt";
  testing::RunResult r =
      home.run_program(program, input, {}, {std::string(BREVAAN_BINARY_DIR) + "/bench/bench_peak_of", figures.string()});
  if (r.exit_code != 0) return std::nullopt;
  long rss_kb = 0;
  double cpu_ms = 0;
  std::FILE* f = std::fopen(figures.c_str(), "r");
  const bool read = f && std::fscanf(f, "%ld %lf", &rss_kb, &cpu_ms) == 2;
  if (f) std::fclose(f);
  if (!read) return std::nullopt;
  return RunnerUsage{cpu_ms, r.wall_ms, rss_kb, std::move(r.out)};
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
