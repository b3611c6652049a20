// The reminders' first answer on a large administration: what the bell asks
// at start (get_invoice_notifications with its limit) beside the whole list
// (the call without it, as a build before the limit asked, and as a reminder
// check read it when more fell due than the bell lists), and the call a check
// now makes instead (the first five and the others' ids, skipping the
// invoices in their cooldown: none at a first start, every one within the
// day after), each in a kept runner session on the same seeded administration. The rounds take turns
// between the calls (and the builds), so the load of the machine falls on
// each alike; each call's answer bytes are printed beside its time.
//
//   bench_reminders [--rounds N] [--invoices N] [--before PATH/brevaan-invoke]
//
// --before asks another build's runner for its whole list (what its bell
// read) from a home of its own, seeded alike, in the same rounds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner_usage.h"
#include "seed_invoices.h"

using namespace brevaan::bench;
using brevaan::testing::InvokeHome;

namespace {

struct Call {
  Call(std::string n, InvokeHome::Session* s, std::string a) : name(std::move(n)), session(s), args(std::move(a)) {}
  std::string name;
  InvokeHome::Session* session;
  std::string args;
  std::vector<double> ms;
  size_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15, invoices = 100000;
  std::string before;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--rounds") rounds = std::atoi(argv[i + 1]);
    else if (a == "--invoices") invoices = std::atoi(argv[i + 1]);
    else if (a == "--before") before = argv[i + 1];
  }
  InvokeHome now_home("reminders-now");
  std::optional<InvokeHome> before_home;
  if (!before.empty()) before_home.emplace("reminders-before");
  // A third of the seeded invoices is sent, each due on its own date of the
  // seed's year: on a day late in that year nearly all of them are overdue.
  auto make = [&](const InvokeHome& h) {
    return onboard_home(h) && seed_invoices(h.root() / "adm" / "brevaan.db", invoices);
  };
  if (!make(now_home) || (before_home && !make(*before_home))) {
    std::fprintf(stderr, "could not make the administrations\n");
    return 1;
  }
  InvokeHome::Session now(now_home);
  std::optional<InvokeHome::Session> then;
  if (before_home) then.emplace(before, brevaan::testing::with_loopback_defaults({}), before_home->env());

  // Every due invoice's id, for the check within the day that skips them all.
  std::string resting = "[";
  {
    const std::string whole = now.ask(R"({"id":0,"cmd":"get_invoice_notifications","args":{"daysBeforeDue":7}})");
    const std::string key = "\"invoice_id\":";
    for (size_t at = whole.find(key); at != std::string::npos; at = whole.find(key, at + 1)) {
      const size_t end = whole.find(',', at);
      if (resting.size() > 1) resting += ',';
      resting += whole.substr(at + key.size(), end - at - key.size());
    }
  }
  resting += "]";
  std::vector<Call> calls{
      {"now: the bell's first 100", &now, R"({"daysBeforeDue":7,"limit":100})"},
      {"now: the whole list", &now, R"({"daysBeforeDue":7})"},
      {"now: check, none resting", &now, R"({"daysBeforeDue":7,"limit":5,"skipIds":[]})"},
      {"now: check, all resting", &now, R"({"daysBeforeDue":7,"limit":5,"skipIds":)" + resting + "}"}};
  if (then) calls.push_back({"before: the whole list", &*then, R"({"daysBeforeDue":7})"});
  const size_t whole_call = then ? calls.size() - 1 : 1;
  int id = 0;
  auto ask = [&](Call& c) -> std::optional<double> {
    const std::string req =
        "{\"id\":" + std::to_string(++id) + ",\"cmd\":\"get_invoice_notifications\",\"args\":" + c.args + "}";
    auto t = std::chrono::steady_clock::now();
    std::string answer = c.session->ask(req);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    if (answer.rfind("{\"id\":" + std::to_string(id) + ",\"ok\":", 0) != 0) {
      std::fprintf(stderr, "%s failed: %.200s\n", c.name.c_str(), answer.c_str());
      return std::nullopt;
    }
    c.bytes = answer.size();
    return ms;
  };
  // One call each first: the first read of the file warms its pages.
  for (auto& c : calls) {
    if (!ask(c)) return 1;
  }
  for (int r = 0; r < rounds; ++r) {
    for (auto& c : calls) {
      auto ms = ask(c);
      if (!ms) return 1;
      c.ms.push_back(*ms);
    }
  }
  std::printf("get_invoice_notifications on %d invoices, median of %d rounds in a kept session\n", invoices, rounds);
  std::printf("%-28s %10s %12s %9s\n", "call", "median", "answer", "vs whole");
  const double whole = median_of(calls[whole_call].ms);
  for (auto& c : calls) {
    double m = median_of(c.ms);
    std::printf("%-28s %7.2f ms %9.1f KB %8.3fx\n", c.name.c_str(), m, c.bytes / 1e3, m / whole);
  }
  return 0;
}
