// PDF export through the core: style, model, markup, the Node typesetter and
// the write of the file. Warm: one helper kept across iterations, as in the
// program. Cold: a new helper for each first export (process start, addon
// load, first compile). The helper's resident memory is reported as a counter
// (helper_rss_mb) after the long invoice.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "pdf/data.h"
#include "pdf/export.h"
#include "pdf/typesetter.h"
#include "support/companies.h"

namespace {

namespace fs = std::filesystem;
using namespace brevaan;

pdf::InvoicePdfData invoice(int lines) {
  pdf::InvoicePdfData d;
  Company& c = d.company = brevaan::testing::dutch_company("Studio Noord");
  c.id = "00000000-0000-0000-0000-000000000001";
  c.legal_form = "sole_proprietor";
  c.address = "Havenstraat 12\n1234 AB Amsterdam";
  c.country = "Nederland";
  c.kvk_number = "12345678";
  c.vat_number = "NL001234567B01";
  c.iban = "NL91ABNA0417164300";
  c.default_payment_term = 14;
  d.business.name = "Klant BV";
  d.business.address = "Marktplein 3\n5611 AA Eindhoven";
  d.contact_name = "Jan de Vries";
  d.invoice.invoice_number = "2026-0042";
  d.invoice.invoice_date = "2026-03-15";
  d.invoice.due_date = "2026-03-29";
  d.invoice.notes = "Graag het factuurnummer vermelden bij betaling.";
  for (int i = 0; i < lines; ++i) {
    InvoiceLine l;
    l.description = "Werkzaamheden week " + std::to_string(i + 1);
    l.quantity = 8;
    l.unit_price = 8500;
    l.vat_rate = 21;
    l.total = 68000;
    d.lines.push_back(l);
    d.invoice.subtotal += l.total;
  }
  d.invoice.vat_total = d.invoice.subtotal * 21 / 100;
  d.invoice.total = d.invoice.subtotal + d.invoice.vat_total;
  return d;
}

std::string out_path(const std::string& name) {
  return (fs::temp_directory_path() / ("brevaan-bench-" + std::to_string(::getpid()) + "-" + name)).string();
}

long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      in >> kib;
      return kib;
    }
    in.ignore(1 << 16, '\n');
  }
  return 0;
}

void warm_export(benchmark::State& state, int lines, bool report_rss) {
  pdf::NodeTypesetter typesetter;
  pdf::InvoicePdfData data = invoice(lines);
  std::string out = out_path("warm.pdf");
  if (auto r = pdf::render_invoice_pdf(typesetter, data, out); !r) {
    state.SkipWithError(r.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto r = pdf::render_invoice_pdf(typesetter, data, out);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
  }
  if (report_rss) state.counters["helper_rss_mb"] = static_cast<double>(rss_kib(typesetter.pid())) / 1024.0;
  state.counters["pdf_kb"] = static_cast<double>(fs::file_size(out)) / 1024.0;
  fs::remove(out);
}

void BM_WarmOnePageInvoice(benchmark::State& state) { warm_export(state, 3, true); }
BENCHMARK(BM_WarmOnePageInvoice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarmSixtyLineInvoice(benchmark::State& state) { warm_export(state, 60, true); }
BENCHMARK(BM_WarmSixtyLineInvoice)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first export after start: a helper made, started and asked once.
void BM_ColdFirstExport(benchmark::State& state) {
  pdf::InvoicePdfData data = invoice(3);
  std::string out = out_path("cold.pdf");
  for (auto _ : state) {
    auto typesetter = std::make_unique<pdf::NodeTypesetter>();
    auto r = pdf::render_invoice_pdf(*typesetter, data, out);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    state.PauseTiming();  // ending the helper is not part of the first export
    typesetter.reset();
    state.ResumeTiming();
  }
  fs::remove(out);
}
BENCHMARK(BM_ColdFirstExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Every text field 100 KB long. The footer layout repeats the company's
// details on every page; the default layout prints them once and is the
// reference for the same texts.
void BM_HugeTexts(benchmark::State& state, const char* layout) {
  std::string huge;
  while (huge.size() < 100'000) huge += "Heel lange tekst " + std::to_string(huge.size()) + " ";
  pdf::InvoicePdfData data = invoice(3);
  Company& c = data.company;
  c.invoice_template = layout;
  c.name = c.address = huge;
  c.phone = c.email = c.kvk_number = c.vat_number = c.iban = c.bic = huge;
  data.business.name = huge;
  data.business.address = data.business.vat_number = huge;
  data.contact_name = huge;
  data.invoice.invoice_number = huge;
  data.invoice.notes = huge;
  for (InvoiceLine& l : data.lines) l.description = huge;
  pdf::NodeTypesetter typesetter;
  std::string out = out_path(std::string("huge-") + layout + ".pdf");
  for (auto _ : state) {
    auto r = pdf::render_invoice_pdf(typesetter, data, out);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
  }
  std::error_code ec;
  if (auto size = fs::file_size(out, ec); !ec) state.counters["pdf_kb"] = static_cast<double>(size) / 1024.0;
  fs::remove(out, ec);
}
BENCHMARK_CAPTURE(BM_HugeTexts, modern, "modern")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_HugeTexts, footer, "footer")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
