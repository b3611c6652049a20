// Round trip of commands through brevaan-invoke: 10,000 requests written to
// the runner, each parsed, dispatched, answered and written back. Reports
// commands per second (items_per_second), start-up of the runner included.
#include <benchmark/benchmark.h>

#include <string>

#include "invoke/runner.h"

namespace {

using brevaan::testing::InvokeHome;

constexpr int kRequests = 10'000;

std::string requests(const std::string& cmd) {
  std::string in;
  for (int i = 0; i < kRequests; ++i) {
    in += "{\"id\":" + std::to_string(i) + ",\"cmd\":\"" + cmd + "\",\"args\":{}}\n";
  }
  return in;
}

void run_batch(benchmark::State& state, const InvokeHome& home, const std::string& input) {
  for (auto _ : state) {
    auto r = home.run(input);
    if (r.exit_code != 0 || r.lines.size() != static_cast<size_t>(kRequests)) {
      state.SkipWithError("brevaan-invoke did not answer every request");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}

// No config.json: each call is a look at the roaming folder.
void BM_CheckOnboardingFresh(benchmark::State& state) {
  InvokeHome home("bench-fresh");
  run_batch(state, home, requests("check_onboarding"));
}
BENCHMARK(BM_CheckOnboardingFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

// An onboarded home: each call reads config.json and opens the database.
void BM_CheckOnboardingOnboarded(benchmark::State& state) {
  InvokeHome home("bench-onboarded");
  home.run("{\"id\":1,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"" + (home.root() / "adm").string() +
           "\",\"company\":{\"name\":\"Bench\"}}}\n");
  run_batch(state, home, requests("check_onboarding"));
}
BENCHMARK(BM_CheckOnboardingOnboarded)->Unit(benchmark::kMillisecond)->UseRealTime();

// A synchronous command on the main thread (reinitialize_database refused
// before onboarding: the state lookup and the answer path, no database).
void BM_SyncCommandRoundTrip(benchmark::State& state) {
  InvokeHome home("bench-sync");
  run_batch(state, home, requests("reinitialize_database"));
}
BENCHMARK(BM_SyncCommandRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// A synchronous database read on the main thread, on an onboarded home
// (the start-up opens the recorded database). Target: above 50,000 per second.
void BM_GetCompanyRoundTrip(benchmark::State& state) {
  InvokeHome home("bench-company");
  home.run("{\"id\":1,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"" + (home.root() / "adm").string() +
           "\",\"company\":{\"name\":\"Bench\"}}}\n");
  auto probe = home.run("{\"id\":1,\"cmd\":\"get_company\",\"args\":{}}\n");
  if (probe.lines.size() != 1 || probe.lines[0].find("\"ok\":{") == std::string::npos) {
    state.SkipWithError(("get_company does not answer a company: " + probe.out).c_str());
    for (auto _ : state) {
    }
    return;
  }
  run_batch(state, home, requests("get_company"));
}
BENCHMARK(BM_GetCompanyRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
