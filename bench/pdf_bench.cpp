// PDF export through the core: style, model, markup, the Node typesetter and
// the write of the file. Warm: one helper kept across iterations, as in the
// program, exporting the same document again. Fresh: every export a document
// the helper has not seen (its own line texts and amounts), so nothing of an
// earlier one is reused. Cold: a new helper for each first export (process
// start, addon load, first compile). The helper's resident memory is
// reported as a counter (helper_rss_mb) after the long invoice.
//
// Beside each warm and fresh export the same markup is compiled by Typst
// alone (typst_raw.mjs: compile and PDF conversion, nothing sent, nothing
// written), alternating with the export so both meet the same load:
// raw_ms and vs_raw. The ratios between benchmarks are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database/sqlite.h"
#include "fonts/font_cache.h"
#include "invoke/runner.h"
#include "pdf/export.h"
#include "pdf_data/loaders.h"
#include "records/json.h"
#include "runner_usage.h"
#include "seed_invoices.h"
#include "support/companies.h"
#include "support/isolated_home.h"
#include "typesetter/font_table.h"
#include "typesetter/typesetter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace brevaan;

// Mean milliseconds of each benchmark's export, for the ratios at the end.
std::map<std::string, double>& figures() {
  static std::map<std::string, double> f;
  return f;
}

pdf::InvoicePdfData invoice(int lines, const std::string& tag = "") {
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
    if (tag.empty()) {
      l.description = "Werkzaamheden week " + std::to_string(i + 1);
      l.quantity = 8;
      l.unit_price = 8500;
    } else {
      // Texts and amounts of its own on every line, as a real invoice has.
      static const char* const kWords[] = {"Ontwerp", "overleg", "bouw", "test", "analyse", "advies",
                                           "reiskosten", "montage", "levering", "onderhoud"};
      l.description = std::string(kWords[i % 10]) + " " + tag + "." + std::to_string(i + 1) + ", " +
                      kWords[(i * 7 + 3) % 10] + " fase " + std::to_string(i / 10 + 1);
      const size_t seed = std::hash<std::string>{}(tag);
      l.quantity = 1 + static_cast<double>((i * 13 + seed) % 40) / 4.0;
      l.unit_price = static_cast<int64_t>(1000 + (i * 7919 + seed) % 90000);
    }
    l.vat_rate = i % 5 == 4 ? 9 : 21;
    l.total = static_cast<int64_t>(l.quantity * static_cast<double>(l.unit_price) + 0.5);
    d.lines.push_back(l);
    d.invoice.subtotal += l.total;
    d.invoice.vat_total += l.total * static_cast<int64_t>(l.vat_rate) / 100;
  }
  d.invoice.total = d.invoice.subtotal + d.invoice.vat_total;
  return d;
}

// A document no export of this run has made before.
pdf::InvoicePdfData fresh_invoice(int lines) {
  static int counter = 0;
  return invoice(lines, "r" + std::to_string(::getpid()) + "n" + std::to_string(++counter));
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

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Passes every request on and keeps what it asked: the markup and fonts
// the raw compile gets. Without an engine it only records (the render then
// fails, which the caller ignores). `no_fallback` leaves the fallback fonts
// out of each request.
class Recorder final : public pdf::Typesetter {
 public:
  explicit Recorder(pdf::Typesetter* engine = nullptr, bool no_fallback = false)
      : engine_(engine), no_fallback_(no_fallback) {}
  pdf::TypesetResult typeset(const pdf::TypesetRequest& request) override {
    markup = request.source;
    fonts = request.fonts;
    fallback = no_fallback_ ? std::vector<std::string>{} : request.fallback_fonts;
    if (!engine_) {
      pdf::TypesetResult r;
      r.fault = pdf::TypesetFault::Rejected;
      r.error = "recorded";
      return r;
    }
    if (!no_fallback_) return engine_->typeset(request);
    pdf::TypesetRequest bare = request;
    bare.fallback_fonts.clear();
    return engine_->typeset(bare);
  }
  std::string markup;
  std::vector<pdf::FontBytes> fonts;
  std::vector<std::string> fallback;  // the fallback font files the engine was given

 private:
  pdf::Typesetter* engine_;
  bool no_fallback_;
};

// Typst alone on the same markup, in a Node process of its own that keeps
// its compilers (warm as the helper is), with the fonts and the fallback
// fonts the helper was given for it, and the helper's tuning of the engine
// (pdf::engine_environment): the engine's one call from markup to PDF, as
// the helper makes it. With BREVAAN_BENCH_RAW=two-step in the
// environment it compiles and then converts the compiled document instead
// (the way the helper went before), for comparing the two.
class RawCompiler {
 public:
  RawCompiler() {
    dir_ = out_path("raw");
    fs::create_directories(dir_);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {"node", BREVAAN_BENCH_DIR "/typst_raw.mjs"};
    if (const char* way = std::getenv("BREVAAN_BENCH_RAW"); way && std::string(way) == "two-step") {
      args.push_back("--two-step");
    }
    args.push_back(BREVAAN_TYPESET_DIR);
    for (const std::string& f : pdf::fallback_font_files()) args.push_back(f);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> env_text = pdf::engine_environment();
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('=') + 1);
      if (std::none_of(env_text.begin(), env_text.end(), [&](const std::string& t) { return t.rfind(name, 0) == 0; })) {
        env_text.push_back(entry);
      }
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawnp(&pid_, "node", &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~RawCompiler() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Milliseconds of one compile and conversion, and the CPU milliseconds
  // it took in `cpu`; negative on failure.
  double compile(const std::string& markup, const std::vector<pdf::FontBytes>& fonts,
                 const std::vector<std::string>& fallback, double* cpu = nullptr) {
    if (!to_ || !from_) return -1;
    const std::string file = (fs::path(dir_) / "main.typ").string();
    std::ofstream(file, std::ios::binary) << markup;
    std::string request = "{\"markup\":\"" + file + "\",\"fonts\":[";
    for (size_t i = 0; i < fonts.size(); ++i) {
      const std::string font = (fs::path(dir_) / ("font" + std::to_string(i) + ".ttf")).string();
      if (!fs::exists(font) || fs::file_size(font) != fonts[i].size()) std::ofstream(font, std::ios::binary) << fonts[i].bytes();
      request += std::string(i ? "," : "") + "\"" + font + "\"";
    }
    request += "],\"fallback\":[";
    for (size_t i = 0; i < fallback.size(); ++i) request += std::string(i ? "," : "") + "\"" + fallback[i] + "\"";
    request += "]}\n";
    std::fputs(request.c_str(), to_);
    std::fflush(to_);
    char line[4096];
    if (!std::fgets(line, sizeof line, from_)) return -1;
    const char* ms = std::strstr(line, "\"ms\":");
    const char* used = std::strstr(line, "\"cpu\":");
    if (cpu) *cpu = used ? std::strtod(used + 6, nullptr) : 0;
    return ms ? std::strtod(ms + 5, nullptr) : -1;
  }
  // Milliseconds of the raw round trip of the same markup: sent over the
  // pipe, the one engine call, the PDF written to `out`, timed from here;
  // negative on failure.
  double round_trip(const std::string& markup, const std::vector<pdf::FontBytes>& fonts,
                    const std::vector<std::string>& fallback, const std::string& out) {
    if (!to_ || !from_) return -1;
    std::string request = "{\"source\":" + json::to_string(json::Value(markup)) + ",\"out\":" +
                          json::to_string(json::Value(out)) + ",\"fonts\":[";
    for (size_t i = 0; i < fonts.size(); ++i) {
      const std::string font = (fs::path(dir_) / ("font" + std::to_string(i) + ".ttf")).string();
      if (!fs::exists(font) || fs::file_size(font) != fonts[i].size()) std::ofstream(font, std::ios::binary) << fonts[i].bytes();
      request += std::string(i ? "," : "") + json::to_string(json::Value(font));
    }
    request += "],\"fallback\":[";
    for (size_t i = 0; i < fallback.size(); ++i) request += std::string(i ? "," : "") + json::to_string(json::Value(fallback[i]));
    request += "]}\n";
    auto t = std::chrono::steady_clock::now();
    std::fputs(request.c_str(), to_);
    std::fflush(to_);
    char line[4096];
    if (!std::fgets(line, sizeof line, from_) || !std::strstr(line, "\"ms\":")) return -1;
    return ms_since(t);
  }

 private:
  std::string dir_;
  pid_t pid_ = 0;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// A home whose data folder holds the font cache with one chosen font (the
// system's variable Inter in the place of Roboto, with its static weights),
// so an export sends a font of its own as a company's chosen font does.
struct FontHome {
  FontHome() : home("brevaan-bench-pdf") {
    const fs::path data = home.root() / "administratie";
    fs::create_directories(pdf::invoice_font_cache_dir(data));
    fs::create_directories(home.root() / "config" / "nl.tarvik.brevaan");
    std::ofstream(home.root() / "config" / "nl.tarvik.brevaan" / "config.json")
        << "{\"data_path\": \"" << data.string() << "\", \"initialized\": true}";
    std::error_code ec;
    fs::copy_file("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", pdf::invoice_font_cache_path(data, "roboto", 0),
                  ec);
    ok = !ec && pdf::download_invoice_font(data, "roboto").ok();
  }
  brevaan::testing::IsolatedHome home;
  bool ok = false;
};

// CPU milliseconds a process has used so far: the time on a CPU of each of
// its threads, in nanoseconds (/proc's utime and stime count whole clock
// ticks, coarser than one warm export).
double process_cpu_ms(pid_t pid) {
  double ns = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double on_cpu = 0;
    if (in >> on_cpu) ns += on_cpu;
  }
  return ns / 1e6;
}

double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

// One export timed, then the raw compile of its markup: manual time is the
// export's. Beside the wall-clock figures the CPU both took (the export's:
// this thread and the helper; the raw compile's: Typst's own), which a
// loaded machine disturbs less: cpu_ms, raw_cpu_ms and cpu_vs_raw. On a busy
// machine a few exports or compiles wait long for a CPU and move the means:
// vs_raw_med and cpu_vs_raw_med are the medians of each export against the
// compile right after it.
struct SideBySide {
  double export_ms = 0, raw_ms = 0, export_cpu = 0, raw_cpu = 0;
  std::vector<double> exports, ratios, cpu_ratios;
  int n = 0;
  bool step(benchmark::State& state, Recorder& recorder, RawCompiler& raw, const pdf::InvoicePdfData& data,
            const std::string& out, pid_t helper, bool timed = true) {
    return step(state, recorder, raw, [&] { return pdf::render_invoice_pdf(recorder, data, out); }, helper, timed);
  }
  bool step(benchmark::State& state, Recorder& recorder, RawCompiler& raw, const std::function<Status()>& export_once,
            pid_t helper, bool timed = true) {
    // Typst's idle worker threads spin for a while after a compile; each of
    // the two runs alone, after the other's have gone to sleep.
    settle();
    const double helper_before = helper > 0 ? process_cpu_ms(helper) : 0;
    const double own_before = thread_cpu_ms();
    auto t = std::chrono::steady_clock::now();
    auto r = export_once();
    const double e = ms_since(t);
    const double cpu = thread_cpu_ms() - own_before + (helper > 0 ? process_cpu_ms(helper) - helper_before : 0);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return false;
    }
    if (timed) state.SetIterationTime(e / 1000.0);
    settle();
    double w_cpu = 0;
    const double w = raw.compile(recorder.markup, recorder.fonts, recorder.fallback, &w_cpu);
    if (w < 0) {
      state.SkipWithError("the raw compile failed");
      return false;
    }
    export_ms += e;
    raw_ms += w;
    export_cpu += cpu;
    raw_cpu += w_cpu;
    exports.push_back(e);
    if (w > 0) ratios.push_back(e / w);
    if (w_cpu > 0) cpu_ratios.push_back(cpu / w_cpu);
    ++n;
    return true;
  }
  void report(benchmark::State& state, const std::string& figure) {
    if (n == 0) return;
    state.counters["raw_ms"] = raw_ms / n;
    state.counters["vs_raw"] = export_ms / raw_ms;
    state.counters["cpu_ms"] = export_cpu / n;
    state.counters["raw_cpu_ms"] = raw_cpu / n;
    if (raw_cpu > 0) state.counters["cpu_vs_raw"] = export_cpu / raw_cpu;
    state.counters["vs_raw_med"] = median(ratios);
    state.counters["beside_raw_ms"] = (export_ms - raw_ms) / n;
    if (!cpu_ratios.empty()) state.counters["cpu_vs_raw_med"] = median(cpu_ratios);
    figures()[figure] = export_ms / n;
    figures()[figure + "_med"] = median(exports);
    figures()[figure + "_cpu"] = export_cpu / n;
  }
};

// The warm runs of one export beside the raw compile: the first of each is
// not warm yet and is left out; the benchmark's iterations follow.
SideBySide warm_runs(benchmark::State& state, Recorder& recorder, RawCompiler& raw,
                     const std::function<Status()>& export_once, const pdf::NodeTypesetter& typesetter) {
  SideBySide run;
  if (!run.step(state, recorder, raw, export_once, 0, false)) return run;
  run = SideBySide{};
  for (auto _ : state) {
    if (!run.step(state, recorder, raw, export_once, typesetter.pid())) break;
  }
  return run;
}

// A folder holding `files` exported PDFs (ten years of invoices), removed
// with it.
struct FullFolder {
  explicit FullFolder(int files) : dir(out_path("full")) {
    fs::create_directories(dir);
    for (int i = 0; i < files; ++i) {
      std::ofstream(fs::path(dir) / ("Factuur " + std::to_string(2017 + i / 1000) + "-" + std::to_string(i % 1000) +
                                     ".pdf"))
          << "%PDF-";
    }
  }
  ~FullFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string dir;
};

void warm_export(benchmark::State& state, int lines, bool report_rss, bool with_font = false,
                 int folder_files = -1) {
  std::optional<FontHome> font_home;
  pdf::InvoicePdfData data = invoice(lines);
  if (with_font) {
    font_home.emplace();
    if (!font_home->ok) {
      state.SkipWithError("no font cache");
      return;
    }
    data.company.invoice_font = "roboto";
  }
  pdf::NodeTypesetter typesetter;
  Recorder recorder(&typesetter);
  RawCompiler raw;
  std::optional<FullFolder> full;
  if (folder_files >= 0) full.emplace(folder_files);
  std::string out = full ? (fs::path(full->dir) / "Factuur 2026-0042.pdf").string() : out_path("warm.pdf");
  SideBySide run =
      warm_runs(state, recorder, raw, [&] { return pdf::render_invoice_pdf(recorder, data, out); }, typesetter);
  if (state.error_occurred()) return;
  run.report(state, "warm" + std::to_string(lines) + (with_font ? "font" : "") +
                        (full ? "folder" + std::to_string(folder_files) : ""));
  if (report_rss) state.counters["helper_rss_mb"] = static_cast<double>(rss_kib(typesetter.pid())) / 1024.0;
  state.counters["pdf_kb"] = static_cast<double>(fs::file_size(out)) / 1024.0;
  fs::remove(out);
}

void BM_WarmOnePageInvoice(benchmark::State& state) { warm_export(state, 3, true); }
BENCHMARK(BM_WarmOnePageInvoice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

void BM_WarmSixtyLineInvoice(benchmark::State& state) { warm_export(state, 60, true); }
BENCHMARK(BM_WarmSixtyLineInvoice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// A company with a chosen font: its four weights travel with the document.
void BM_WarmOnePageInvoiceWithFont(benchmark::State& state) { warm_export(state, 3, false, true); }
BENCHMARK(BM_WarmOnePageInvoiceWithFont)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// What an export costs beside Typst's own work, whatever the document: the
// smallest page there is (its compile takes a tenth of a millisecond) through
// the same steps, exchange and file, as an invoice.
void BM_WarmEmptyPage(benchmark::State& state) {
  pdf::NodeTypesetter typesetter;
  Recorder recorder(&typesetter);
  RawCompiler raw;
  const std::string out = out_path("empty.pdf");
  auto export_once = [&] {
    return pdf::compile_pdf(recorder, "#set page(width: 2cm, height: 2cm)\n.", std::nullopt, std::nullopt, out);
  };
  warm_runs(state, recorder, raw, export_once, typesetter).report(state, "empty");
  fs::remove(out);
}
BENCHMARK(BM_WarmEmptyPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// The helper's memory over many exports of the same one-page invoice, one
// after the other as when a user exports a year's invoices:
// rss_growth_kb_per_export is the growth of its resident memory per export
// after the first 50, ms the mean time of one export.
void BM_HelperMemoryOverExports(benchmark::State& state) {
  pdf::NodeTypesetter typesetter;
  const pdf::InvoicePdfData data = invoice(3);
  const std::string out = out_path("many.pdf");
  constexpr int kExports = 400, kSettled = 50;
  for (auto _ : state) {
    long after_settled = 0;
    double ms = 0;
    for (int i = 0; i < kExports; ++i) {
      if (i == kSettled) after_settled = rss_kib(typesetter.pid());
      auto t = std::chrono::steady_clock::now();
      if (auto r = pdf::render_invoice_pdf(typesetter, data, out); !r) {
        state.SkipWithError(r.error().c_str());
        return;
      }
      ms += ms_since(t);
    }
    state.SetIterationTime(ms / 1000.0 / kExports);
    state.counters["rss_growth_kb_per_export"] =
        static_cast<double>(rss_kib(typesetter.pid()) - after_settled) / (kExports - kSettled);
    state.counters["helper_rss_mb"] = static_cast<double>(rss_kib(typesetter.pid())) / 1024.0;
  }
  fs::remove(out);
}
BENCHMARK(BM_HelperMemoryOverExports)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The one-page invoice exported again into a folder of ten years of exported
// invoices, and into an empty folder beside it.
void BM_WarmOnePageInvoiceIntoAFolder(benchmark::State& state) {
  warm_export(state, 3, false, false, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_WarmOnePageInvoiceIntoAFolder)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// A new document of state.range(0) lines at every export. Its limit_s is
// the time the typesetter allows its compile, limit_use the share of it
// the export took.
void BM_FreshInvoice(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  pdf::NodeTypesetter typesetter;
  Recorder recorder(&typesetter);
  RawCompiler raw;
  std::string out = out_path("fresh.pdf");
  SideBySide warmup;  // helper and raw compiler started, the layouts' fixed parts seen once
  if (!warmup.step(state, recorder, raw, fresh_invoice(lines), out, 0, false)) return;
  SideBySide run;
  for (auto _ : state) {
    if (!run.step(state, recorder, raw, fresh_invoice(lines), out, typesetter.pid())) break;
  }
  run.report(state, "fresh" + std::to_string(lines));
  pdf::TypesetRequest request;
  request.source = recorder.markup;
  const double limit_ms = static_cast<double>(pdf::compile_time_limit(std::chrono::seconds(30), request).count());
  state.counters["limit_s"] = limit_ms / 1000.0;
  if (run.n > 0) state.counters["limit_use"] = run.export_ms / run.n / limit_ms;
  state.counters["markup_kb"] = static_cast<double>(recorder.markup.size()) / 1024.0;
  state.counters["pdf_kb"] = static_cast<double>(fs::file_size(out)) / 1024.0;
  fs::remove(out);
}
BENCHMARK(BM_FreshInvoice)->Arg(100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_FreshInvoice)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_FreshInvoice)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A 100-line export right after a 1,000-line one, in the same helper, as
// when a user exports a long statement and then an ordinary invoice: each
// iteration exports a fresh 1,000-line document (untimed) and then times a
// fresh 100-line one beside the raw compile of its markup (vs_raw, as
// BM_FreshInvoice/100 is). helper_rss_mb is the helper's resident memory
// after the last large document, restarts how many times the core had to
// end the helper for its memory. Arg 1 runs the same with the helper script
// in $BREVAAN_BENCH_TYPESET_BEFORE (another build's typeset folder) in the
// same run, for a before and after.
void BM_HundredLinesAfterAThousand(benchmark::State& state) {
  pdf::NodeTypesetterOptions options;
  if (state.range(0) == 1) {
    const char* before = std::getenv("BREVAAN_BENCH_TYPESET_BEFORE");
    if (!before || !*before) {
      state.SkipWithError("set BREVAAN_BENCH_TYPESET_BEFORE to another build's typeset folder");
      return;
    }
    options.script = (fs::path(before) / "server.mjs").string();
  }
  pdf::NodeTypesetter typesetter(options);
  Recorder recorder(&typesetter);
  RawCompiler raw;
  std::string out = out_path("after-large.pdf");
  SideBySide warmup;
  for (int i = 0; i < 3; ++i) {
    if (!warmup.step(state, recorder, raw, fresh_invoice(100), out, 0, false)) return;
  }
  SideBySide run;
  long rss = 0;
  int restarts = 0;
  for (auto _ : state) {
    const pid_t helper = typesetter.pid();
    if (auto r = pdf::render_invoice_pdf(typesetter, fresh_invoice(1000), out); !r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    rss = rss_kib(typesetter.pid());
    if (!run.step(state, recorder, raw, fresh_invoice(100), out, typesetter.pid())) break;
    if (typesetter.pid() != helper) ++restarts;
  }
  run.report(state, state.range(0) == 1 ? "after_large_before" : "after_large");
  state.counters["helper_rss_mb"] = static_cast<double>(rss) / 1024.0;
  state.counters["restarts"] = restarts;
  fs::remove(out);
}
BENCHMARK(BM_HundredLinesAfterAThousand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// The export as a click makes it: export_invoice_pdf through a kept
// brevaan-invoke (the request and its answer, the database read, the
// number's bookkeeping, the helper, the file), beside the raw round trip of
// the same markup (the markup over a pipe to Typst in Node, its one engine
// call, the PDF written to a file: vs_round_trip_med) and beside Typst's
// compile alone (vs_raw_med). Arg 0: the same one-page invoice
// exported again, its number out since the first export; arg 1: each export
// a draft never exported before, so its number is reserved and released.
// With BREVAAN_BENCH_INVOKE_BEFORE naming another build's brevaan-invoke,
// that build exports from a home of its own in the same rounds, in turn with
// this one, each export beside its own raw compile: before_ms,
// before_vs_raw_med and now_vs_before_med.
struct ExportHome {
  ExportHome(const std::string& tag, int drafts) : home(tag) {
    brevaan::bench::InvoiceSeed seed;
    seed.lines_per_invoice = 3;
    ok = brevaan::bench::onboard_home(home) &&
         brevaan::bench::seed_invoices(home.root() / "adm" / "brevaan.db", drafts * 3, seed);
  }
  // Draft k of the seed (every third invoice is a draft).
  static std::string draft_id(int k) {
    char id[64];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", k * 3);
    return id;
  }
  std::string request(int k, int id) const {
    return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"export_invoice_pdf\",\"args\":{\"invoiceId\":\"" +
           draft_id(k) + "\",\"path\":\"" + (home.root() / "Factuur.pdf").string() + "\"}}";
  }
  brevaan::testing::InvokeHome home;
  bool ok = false;
};

// The markup, fonts and fallback fonts the export of draft k sends, read
// from the same file by the same code.
bool record_markup(const ExportHome& h, int k, Recorder& recorder) {
  auto conn = db::Connection::open((h.home.root() / "adm" / "brevaan.db").string());
  if (!conn) return false;
  auto data = pdf::load_invoice_pdf_data(*conn, ExportHome::draft_id(k));
  if (!data) return false;
  (void)pdf::render_invoice_pdf(recorder, *data, out_path("recorded.pdf"));
  return !recorder.markup.empty();
}

void BM_ExportInvoicePdfCommand(benchmark::State& state) {
  const bool first_exports = state.range(0) == 1;
  const int drafts = first_exports ? static_cast<int>(state.max_iterations) + 2 : 1;
  const char* before_env = std::getenv("BREVAAN_BENCH_INVOKE_BEFORE");
  const std::string before = before_env ? before_env : "";
  ExportHome now_home("export-now", drafts);
  std::optional<ExportHome> before_home;
  if (!before.empty()) before_home.emplace("export-before", drafts);
  if (!now_home.ok || (before_home && !before_home->ok)) {
    state.SkipWithError("could not make the administration");
    return;
  }
  brevaan::testing::InvokeHome::Session now(now_home.home);
  std::optional<brevaan::testing::InvokeHome::Session> then;
  if (before_home) then.emplace(before, brevaan::testing::with_loopback_defaults({}), before_home->home.env());
  // Each in a Node of its own, so both meet the markup as new as the export did.
  RawCompiler raw, trip_raw;
  int id = 0;
  double rt = 0;  // the last raw round trip
  // One export timed, then the raw compile of its markup and its round
  // trip (into rt); false on failure.
  auto one = [&](brevaan::testing::InvokeHome::Session& s, const ExportHome& h, int k, double& e, double& w) {
    settle();
    auto t = std::chrono::steady_clock::now();
    const std::string answer = s.ask(h.request(k, ++id));
    e = ms_since(t);
    if (answer.find("\"ok\"") == std::string::npos) return false;
    // (read after the export: the runner's first open migrates the file)
    Recorder recorder;
    if (!record_markup(h, k, recorder)) return false;
    settle();
    w = raw.compile(recorder.markup, recorder.fonts, recorder.fallback);
    settle();
    rt = trip_raw.round_trip(recorder.markup, recorder.fonts, recorder.fallback, out_path("round-trip.pdf"));
    return w > 0 && rt > 0;
  };
  double e = 0, w = 0;
  // Helper, engine and raw compiler started, the file opened and warmed.
  int k = 0;
  if (!one(now, now_home, k, e, w) || (then && !one(*then, *before_home, k, e, w))) {
    state.SkipWithError("the first export failed");
    return;
  }
  std::vector<double> exports, ratios, before_exports, before_ratios, now_vs_before, trips, trip_ratios,
      before_trip_ratios;
  double export_total = 0, raw_total = 0;
  for (auto _ : state) {
    if (first_exports) ++k;
    if (!one(now, now_home, k, e, w)) {
      state.SkipWithError("the export failed");
      break;
    }
    state.SetIterationTime(e / 1000.0);
    exports.push_back(e);
    ratios.push_back(e / w);
    trips.push_back(rt);
    trip_ratios.push_back(e / rt);
    export_total += e;
    raw_total += w;
    if (then) {
      // Held to this build's yardsticks of the same markup: the other
      // build's own compile and round trip come after them, of a markup the
      // raw compilers have just seen.
      const double now_trip = rt;
      double be = 0, bw = 0;
      if (!one(*then, *before_home, k, be, bw)) {
        state.SkipWithError("the build before failed to export");
        break;
      }
      before_exports.push_back(be);
      before_ratios.push_back(be / w);
      before_trip_ratios.push_back(be / now_trip);
      now_vs_before.push_back(e / be);
    }
  }
  if (state.error_occurred() || exports.empty()) return;
  state.counters["raw_ms"] = raw_total / static_cast<double>(exports.size());
  state.counters["vs_raw"] = export_total / raw_total;
  state.counters["vs_raw_med"] = median(ratios);
  state.counters["export_med_ms"] = median(exports);
  state.counters["round_trip_med_ms"] = median(trips);
  state.counters["vs_round_trip_med"] = median(trip_ratios);
  if (then) {
    state.counters["before_med_ms"] = median(before_exports);
    state.counters["before_vs_raw_med"] = median(before_ratios);
    state.counters["before_vs_round_trip_med"] = median(before_trip_ratios);
    state.counters["now_vs_before_med"] = median(now_vs_before);
  }
}
BENCHMARK(BM_ExportInvoicePdfCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// The first export after start: a helper made, started and asked once.
// Each iteration also makes the same first export with every request's
// fallback fonts left out (untimed), alternating, so both meet the same
// load: without_fallback_ms and vs_without_fallback.
double cold_once(const pdf::InvoicePdfData& data, const std::string& out, bool fallback, std::string& error) {
  auto t = std::chrono::steady_clock::now();
  auto typesetter = std::make_unique<pdf::NodeTypesetter>();
  Recorder recorder(typesetter.get(), !fallback);
  auto r = pdf::render_invoice_pdf(recorder, data, out);
  const double e = ms_since(t);
  typesetter.reset();  // ending the helper is not part of the first export
  if (!r) error = r.error();
  return e;
}

void BM_ColdFirstExport(benchmark::State& state) {
  pdf::InvoicePdfData data = invoice(3);
  std::string out = out_path("cold.pdf");
  double with = 0, without = 0;
  std::string error;
  for (auto _ : state) {
    const double e = cold_once(data, out, true, error);
    without += cold_once(data, out, false, error);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(e / 1000.0);
    with += e;
  }
  if (error.empty() && state.iterations() > 0) {
    const double n = static_cast<double>(state.iterations());
    state.counters["without_fallback_ms"] = without / n;
    state.counters["vs_without_fallback"] = with / without;
  }
  fs::remove(out);
}
BENCHMARK(BM_ColdFirstExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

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

void print_ratio(const char* what, const std::string& a, const std::string& b) {
  auto& f = figures();
  if (!f.count(a) || !f.count(b) || f[b] <= 0) return;
  std::printf("%-52s %8.2f  (%.1f / %.1f ms)\n", what, f[a] / f[b], f[a], f[b]);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  print_ratio("warm one-page into 10,000 PDFs / into an empty folder", "warm3folder10000", "warm3folder0");
  print_ratio("the same, medians", "warm3folder10000_med", "warm3folder0_med");
  print_ratio("fresh 1,000 lines / fresh 100 lines", "fresh1000",
              "fresh100");
  print_ratio("fresh 2,000 lines / fresh 100 lines", "fresh2000",
              "fresh100");
  print_ratio("fresh 1,000 lines / fresh 100 lines, medians", "fresh1000_med", "fresh100_med");
  print_ratio("fresh 1,000 lines / fresh 100 lines, CPU", "fresh1000_cpu", "fresh100_cpu");
  print_ratio("fresh 2,000 lines / fresh 100 lines, CPU", "fresh2000_cpu", "fresh100_cpu");
  print_ratio("100 lines after 1,000 / fresh 100 lines", "after_large", "fresh100");
  print_ratio("the same, medians", "after_large_med", "fresh100_med");
  print_ratio("100 lines after 1,000, before / now", "after_large_before", "after_large");
  return 0;
}
