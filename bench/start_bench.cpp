// The runner's start on a large administration beside its start on an empty
// one: brevaan-invoke with no requests (setup step, opening and migrating the
// database, the services, the end), its CPU time (user + system, from the
// child's own rusage) and its wall time. The rounds take turns between the
// two homes (and the builds), so the load of the machine falls on each alike.
//
//   bench_start [--rounds N] [--invoices N] [--before PATH/brevaan-invoke]
//
// --before starts another build of the runner on the same homes in the same
// rounds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner_usage.h"
#include "seed_invoices.h"

using namespace brevaan::bench;
using brevaan::testing::InvokeHome;

int main(int argc, char** argv) {
  int rounds = 15, invoices = 100000;
  std::string before;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--rounds") rounds = std::atoi(argv[i + 1]);
    else if (a == "--invoices") invoices = std::atoi(argv[i + 1]);
    else if (a == "--before") before = argv[i + 1];
  }
  InvokeHome empty("start-empty"), large("start-large");
  if (!onboard_home(empty) || !onboard_home(large) || !seed_invoices(large.root() / "adm" / "brevaan.db", invoices)) {
    std::fprintf(stderr, "could not make the administrations\n");
    return 1;
  }
  struct Build {
    std::string name, program;
  };
  std::vector<Build> builds{{"now", std::string(BREVAAN_BINARY_DIR) + "/brevaan-invoke"}};
  if (!before.empty()) builds.push_back({"before", before});
  // One start each first: the first open of a file may migrate it.
  for (const auto& b : builds) {
    run_runner(b.program, empty);
    run_runner(b.program, large);
  }
  // cpu[build][0 = empty, 1 = large], and the same for the wall time
  std::vector<std::vector<std::vector<double>>> cpu(builds.size(), std::vector<std::vector<double>>(2)), wall = cpu;
  for (int r = 0; r < rounds; ++r) {
    for (size_t b = 0; b < builds.size(); ++b) {
      for (int h = 0; h < 2; ++h) {
        auto s = run_runner(builds[b].program, h ? large : empty);
        if (!s) {
          std::fprintf(stderr, "%s did not start cleanly\n", builds[b].program.c_str());
          return 1;
        }
        cpu[b][h].push_back(s->cpu_ms);
        wall[b][h].push_back(s->wall_ms);
      }
    }
  }
  std::printf("runner start, median of %d rounds: %d invoices beside an empty administration\n", rounds, invoices);
  std::printf("%-8s %12s %12s %7s %12s %12s %7s\n", "build", "cpu empty", "cpu large", "ratio", "wall empty",
              "wall large", "ratio");
  for (size_t b = 0; b < builds.size(); ++b) {
    double ce = median_of(cpu[b][0]), cl = median_of(cpu[b][1]), we = median_of(wall[b][0]),
           wl = median_of(wall[b][1]);
    std::printf("%-8s %9.1f ms %9.1f ms %6.2fx %9.1f ms %9.1f ms %6.2fx\n", builds[b].name.c_str(), ce, cl, cl / ce,
                we, wl, wl / we);
  }
  return 0;
}
