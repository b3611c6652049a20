// Invoices at the size of a long-running administration: the list of
// 10,000 invoices (10 lines each) through brevaan-invoke, answered and
// parsed; one invoice of 1,000 lines through the runner; and creating
// invoices one by one in the core, where 1,000 and 10,000 in a row must run
// at the same rate per invoice (the numbering stays flat).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands/invoices.h"
#include "database/open.h"
#include "database/sqlite.h"
#include "invoke/runner.h"
#include "records/json.h"
#include "records/records.h"
#include "seed_invoices.h"

namespace fs = std::filesystem;
using namespace brevaan;
using brevaan::testing::InvokeHome;

namespace {

constexpr int kInvoices = 10'000;
constexpr int kLinesPerInvoice = 10;
using brevaan::bench::kSeedBusiness;

// Invoices of 10 lines, numbered INV-2026-0001 on.
bool seed_invoices(const fs::path& db_file, int invoices) {
  return bench::seed_invoices(db_file, invoices, {.number_digits = 4, .lines_per_invoice = kLinesPerInvoice});
}

std::string onboard(const InvokeHome& home) {
  const fs::path data = home.root() / "adm";
  home.run("{\"id\":1,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"" + data.string() +
           "\",\"company\":{\"name\":\"Bench\"}}}\n");
  return (data / "brevaan.db").string();
}

std::string invoice_request(int lines) {
  std::string r = std::string("{\"id\":1,\"cmd\":\"create_invoice_with_lines\",\"args\":{\"request\":{\"invoice\":{") +
                  "\"id\":\"\",\"company_id\":\"" + db::kCompanyId + "\",\"business_id\":\"" + kSeedBusiness +
                  "\",\"invoice_number\":\"\",\"invoice_date\":\"2026-03-02\",\"due_date\":\"2026-04-01\","
                  "\"status\":\"draft\",\"subtotal\":100000,\"vat_total\":21000,\"total\":121000,\"created_at\":\"\"},"
                  "\"lines\":[";
  for (int i = 0; i < lines; ++i) {
    if (i) r += ',';
    r += "{\"description\":\"Regel " + std::to_string(i) +
         "\",\"quantity\":1.5,\"unit_price\":6667,\"vat_rate\":21,\"total\":10000}";
  }
  return r + "]}}}";
}

// get_invoices on 10,000 invoices: the runner's answer, read and parsed.
void BM_GetInvoices10k(benchmark::State& state) {
  InvokeHome home("bench-invoices");
  if (!seed_invoices(onboard(home), kInvoices)) {
    state.SkipWithError("seeding failed");
    for (auto _ : state) {
    }
    return;
  }
  InvokeHome::Session session(home);
  size_t bytes = 0;
  double answer_ms = 0;
  for (auto _ : state) {
    const auto asked = std::chrono::steady_clock::now();
    std::string line = session.ask("{\"id\":1,\"cmd\":\"get_invoices\",\"args\":{}}");
    answer_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
    auto parsed = json::parse(line);
    const json::Value* ok = parsed ? parsed->find("ok") : nullptr;
    if (!ok || !ok->is_array() || ok->as_array().size() != static_cast<size_t>(kInvoices)) {
      state.SkipWithError(("get_invoices did not list every invoice: " + line.substr(0, 200)).c_str());
      break;
    }
    bytes = line.size();
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  // Until the answer's last byte is read, before it is parsed.
  state.counters["answered_ms"] = answer_ms / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_GetInvoices10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same list inside the core: the query and its records, then their JSON
// text, without the channel.
void BM_GetInvoices10kInCore(benchmark::State& state) {
  InvokeHome home("bench-invoices-core");
  const std::string file = onboard(home);
  auto conn = db::Connection::open(file);
  if (!seed_invoices(file, kInvoices) || !conn) {
    state.SkipWithError("seeding failed");
    for (auto _ : state) {
    }
    return;
  }
  for (auto _ : state) {
    auto listed = get_invoices(*conn);
    if (!listed || listed->size() != static_cast<size_t>(kInvoices)) {
      state.SkipWithError("get_invoices did not list every invoice");
      break;
    }
    benchmark::DoNotOptimize(listed->data());
  }
}
BENCHMARK(BM_GetInvoices10kInCore)->Unit(benchmark::kMillisecond)->UseRealTime();

// One invoice of 1,000 lines through the runner (parse, decode, one transaction, answer).
void BM_CreateInvoiceWith1000Lines(benchmark::State& state) {
  InvokeHome home("bench-create-1000");
  seed_invoices(onboard(home), 0);
  InvokeHome::Session session(home);
  const std::string request = invoice_request(1000);
  for (auto _ : state) {
    std::string line = session.ask(request);
    if (line.find("\"ok\":{") == std::string::npos) {
      state.SkipWithError(("create_invoice_with_lines failed: " + line.substr(0, 200)).c_str());
      break;
    }
  }
  state.counters["request_KB"] = static_cast<double>(request.size()) / 1e3;
}
BENCHMARK(BM_CreateInvoiceWith1000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

// N invoices of 10 lines created one after another in the core, each in its
// own transaction, from an empty year. items_per_second must not fall from
// 1,000 to 10,000.
void BM_CreateInvoicesOneByOne(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CreateInvoiceRequest request;
  request.invoice.company_id = db::kCompanyId;
  request.invoice.business_id = kSeedBusiness;
  request.invoice.invoice_date = "2026-03-02";
  request.invoice.due_date = "2026-04-01";
  request.invoice.status = "draft";
  for (int i = 0; i < kLinesPerInvoice; ++i) {
    InvoiceLine l;
    l.description = "Regel " + std::to_string(i);
    l.quantity = 1;
    l.unit_price = 1000;
    l.vat_rate = 21;
    l.total = 1000;
    request.lines.push_back(l);
  }
  for (auto _ : state) {
    state.PauseTiming();
    InvokeHome home("bench-one-by-one");
    const std::string file = onboard(home);
    seed_invoices(file, 0);
    auto conn = db::Connection::open(file);
    if (!conn || !db::execute_batch(*conn, "PRAGMA foreign_keys = ON")) {
      state.SkipWithError("cannot open the database");
      break;
    }
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) {
      auto made = create_invoice_with_lines(*conn, request);
      if (!made) {
        state.SkipWithError(made.error().c_str());
        break;
      }
    }
    state.PauseTiming();
    conn->close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CreateInvoicesOneByOne)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
