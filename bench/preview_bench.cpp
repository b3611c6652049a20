// The appearance preview's update after a change of colour or layout: the
// sample invoice rendered as its export is (style, logo, model, markup) and
// drawn by the warm Node typesetter as an SVG picture, encoded as the data
// address the page shows. Each iteration changes the layout and the primary
// colour, so no answer is the one before. Beside it, in the same run and on
// the same helper, the raw compile of the same markup (the typesetter alone)
// and the same document as a PDF; the counters give the means and the ratio
// preview / raw compile. Goal: the preview under 150 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "pdf/export.h"
#include "pdf/layouts.h"
#include "pdf/model.h"
#include "pdf/preview.h"
#include "support/companies.h"
#include "typesetter/font_table.h"
#include "typesetter/typesetter.h"

namespace {

using namespace brevaan;
using Clock = std::chrono::steady_clock;

const char* const kLayouts[] = {"modern", "bold", "classic", "studio", "minimal", "footer"};
const char* const kColours[] = {"#3b82f6", "#d81b60", "#0f766e", "#6B46C1", "#171717", "#f59e0b", "#1e40af"};

Company company(int round) {
  Company c = brevaan::testing::dutch_company("Studio Noord");
  c.id = "00000000-0000-0000-0000-000000000001";
  c.address = "Havenstraat 12\n1234 AB Amsterdam";
  c.kvk_number = "12345678";
  c.vat_number = "NL001234567B01";
  c.iban = "NL91ABNA0417164300";
  c.invoice_template = kLayouts[round % 6];
  c.primary_color = kColours[round % 7];
  return c;
}

// The markup the preview hands the typesetter for that company.
std::string markup(const Company& c) {
  pdf::PdfAppearance look;
  look.primary_color = c.primary_color.value_or("#3b82f6");
  look.logo_placeholder = true;
  return pdf::invoice_markup_source(pdf::build_invoice_pdf_model(pdf::sample_invoice_pdf_data(c), look),
                                    c.invoice_template.value_or("modern"));
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_PreviewAfterAChange(benchmark::State& state) {
  pdf::NodeTypesetter typesetter;
  std::vector<std::string> markups;
  for (int i = 0; i < 42; ++i) markups.push_back(markup(company(i)));
  if (auto first = pdf::render_invoice_preview(typesetter, company(0)); !first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  double preview = 0, raw_svg = 0, raw_pdf = 0, worst = 0;
  int round = 1;
  for (auto _ : state) {
    const int i = round++;
    auto t0 = Clock::now();
    auto shown = pdf::render_invoice_preview(typesetter, company(i));
    auto t1 = Clock::now();
    if (!shown) {
      state.SkipWithError(shown.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(shown->image.data());
    state.PauseTiming();
    pdf::TypesetRequest request;
    request.source = markups[static_cast<size_t>(i % 42)];
    request.fallback_fonts = pdf::fallback_font_files();
    request.output = pdf::TypesetOutput::Svg;
    auto t2 = Clock::now();
    auto svg = typesetter.typeset(request);
    auto t3 = Clock::now();
    request.output = pdf::TypesetOutput::Pdf;
    auto t4 = Clock::now();
    auto pdf_answer = typesetter.typeset(request);
    auto t5 = Clock::now();
    if (!svg.ok() || !pdf_answer.ok()) {
      state.SkipWithError((svg.ok() ? pdf_answer.error : svg.error).c_str());
      break;
    }
    state.ResumeTiming();
    preview += ms(t1 - t0);
    worst = std::max(worst, ms(t1 - t0));
    raw_svg += ms(t3 - t2);
    raw_pdf += ms(t5 - t4);
  }
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  state.counters["preview_ms"] = preview / n;
  state.counters["preview_worst_ms"] = worst;
  state.counters["raw_svg_ms"] = raw_svg / n;
  state.counters["raw_pdf_ms"] = raw_pdf / n;
  state.counters["preview_per_raw"] = preview / raw_svg;
  state.counters["preview_per_150ms"] = preview / n / 150.0;
}
BENCHMARK(BM_PreviewAfterAChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
