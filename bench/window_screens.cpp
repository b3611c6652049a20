// The first visit of every sidebar screen in the desktop window, beside a
// later visit of the same screen, under an X server of its own.
//
// Each visit starts the program afresh (its own web process, as a user's
// first click after opening it) on one year of an active practice (the
// administration bench/administration_seed.ts writes for the Chromium
// benches). Once the dashboard is drawn whole and a second has passed (a
// user who has read it), the page clicks the screen's sidebar button and
// takes, to the first animation frame that shows them, the screen's heading
// and the whole screen (no "Laden..." left, a list's rows drawn); then the
// dashboard and the same screen again at once, and the dashboard and, the
// same moment after it as the first click, the same screen: the later visit,
// the ratio's yardstick. A click right after a frame has nearly a whole
// frame's time before the next and a CPU still busy from the frame; a first
// click a second later has neither, so the later visit is taken at that
// moment too (the figure at once is printed beside it). The same
// measurement as the first-visit part of bench/screens.browser.ts, in the
// window's own WebKit.
//
//   bench_window_screens [--rounds N] [--before PATH] [--only NAV]
//
// --before names another build of this program (built from an older tree),
// which then runs in the same rounds, in turns; --only takes one screen (its
// sidebar button's name) and leaves the others out. Without --window the program
// is the bench; with --window NAV HEADING ROWS it is the desktop program with
// that measurement on its page (one JSON line on standard output, then it
// closes as its close button would). Prints figures only; nothing here
// passes or fails on a time.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/network_endpoints.h"
#include "bench_support.h"
#include "desktop/process_support.h"
#include "invoke/runner.h"
#include "main/desktop.h"
#include "main/setup.h"
#include "manifest/assets.h"
#include "records/json.h"
#include "seed_year.h"

namespace {

using brevaan::bench::load_average;
using brevaan::bench::median;
using brevaan::bench::window_env;

namespace fs = std::filesystem;
using namespace brevaan;
using namespace std::chrono_literals;

struct Screen {
  const char* nav;
  const char* heading;
  bool rows;
};

// The sidebar's screens in its order (the dashboard is where each visit starts).
constexpr Screen kScreens[] = {
    {"Relaties", "Relaties", true},         {"Offertes", "Offertes", false}, {"Facturen", "Facturen", true},
    {"Uitgaven", "Uitgaven", true},         {"BTW", "BTW Voorbereiding", false},
    {"Rapporten", "Rapporten", false},      {"Instellingen", "Instellingen", false},
};

// In the page: clicks the sidebar button `nav` and, once the frame shows the
// heading and then the whole screen, stores both times (ms from the click)
// in window.__screen.
std::string open_screen_script(const Screen& s) {
  const auto str = [](const char* t) { return json::to_string(json::Value(std::string(t))); };
  return std::string("(function(){var nav=") + str(s.nav) + ",title=" + str(s.heading) +
         ",rows=" + (s.rows ? "true" : "false") +
         ";window.__screen=null;"
         "var button=document.querySelector('button[aria-label=\"'+nav+'\"]');if(!button)return false;"
         "var h1=function(){return document.querySelector('main h1')||document.querySelector('h1');};"
         "var drawn=function(){var h=h1();if(!h||h.textContent.trim()!==title)return false;"
         "if(document.body.textContent.indexOf('Laden...')>=0)return false;"
         "return !rows||document.querySelector('tbody tr')!==null;};"
         "var started=0,heading=-1,inserted=-1;"
         "var observer=new MutationObserver(function(){"
         "if(heading<0){var h=h1();if(h&&h.textContent.trim()===title){heading=0;inserted=performance.now()-started;"
         "requestAnimationFrame(function(){heading=performance.now()-started;});}}"
         "if(!drawn())return;observer.disconnect();"
         "requestAnimationFrame(function(){var ms=performance.now()-started;"
         "window.__screen={ms:ms,heading:heading>0?heading:ms,inserted:inserted};});});"
         "observer.observe(document.documentElement,{subtree:true,childList:true,characterData:true});"
         "started=performance.now();button.click();return true;})()";
}

// ---- the window: the desktop program with the measurement on its page

// A user who has read the dashboard: the first click comes this long after it
// is drawn, and so does the later visit the first is set against.
constexpr unsigned kMomentMs = 1000;

// Runs `next` once on the main loop, `ms` from now.
void run_after(unsigned ms, std::function<void()> next) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(next)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

struct Visitor {
  shell::gtk::GtkShell* shell = nullptr;
  shell::App* app = nullptr;
  Screen screen{};
  json::Value report = json::Value::object({});

  void fail(const std::string& step) {
    std::printf("{\"error\":\"%s\"}\n", step.c_str());
    std::fflush(stdout);
    app->exit(3);
  }

  // Runs `script` every 20 ms until it gives something other than null (or
  // false), then hands that value on; gives up after a minute.
  void until(std::string step, std::string script, std::function<void(json::Value)> next, int tries = 3000) {
    shell->evaluate(script, [this, step, script, next, tries](Result<std::string> r) {
      if (r) {
        if (auto v = json::parse(*r); v && !v->is_null() && !(v->is_bool() && !v->as_bool())) return next(*v);
      }
      if (tries <= 0) return fail(step);
      run_after(20, [this, step, script, next, tries] { until(step, script, next, tries - 1); });
    });
  }

  // Clicks `s` in the sidebar and hands on its two times.
  void visit(const Screen& s, std::function<void(json::Value)> next) {
    shell->evaluate(open_screen_script(s), [this, s, next](Result<std::string> r) {
      if (!r || *r != "true") return fail(std::string("no sidebar button ") + s.nav);
      until(std::string("visit ") + s.nav, "window.__screen", next);
    });
  }

  void start() {
    // The dashboard drawn whole (its chart too).
    until("dashboard",
          "(function(){var t=document.body?document.body.textContent:'';"
          "return t.indexOf('Recente Facturen')>=0&&t.indexOf('Laden...')<0;})()",
          [this](json::Value) { run_after(kMomentMs, [this] { measure(); }); });
  }

  // The first visit, then the same screen at once after the dashboard (as
  // this bench took the later visit before), then a moment after it (the
  // yardstick: the same moment after the dashboard as the first click).
  void measure() {
    const Screen dashboard{"Dashboard", "Dashboard", false};
    visit(screen, [this, dashboard](json::Value first) {
      report.set("first", std::move(first));
      visit(dashboard, [this, dashboard](json::Value) {
        visit(screen, [this, dashboard](json::Value at_once) {
          report.set("at_once", std::move(at_once));
          visit(dashboard, [this](json::Value) {
            run_after(kMomentMs, [this] {
              visit(screen, [this](json::Value later) {
                report.set("later", std::move(later));
                std::printf("%s\n", json::to_string(report).c_str());
                std::fflush(stdout);
                shell->close_main_window();
              });
            });
          });
        });
      });
    });
  }
};

int run_window(int argc, char** argv) {
  Visitor visitor;
  NetworkEndpoints endpoints;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--window" && i + 3 < argc) {
      visitor.screen = {argv[i + 1], argv[i + 2], std::string_view(argv[i + 3]) == "rows"};
      i += 3;
    } else {
      (void)take_endpoint_flag("bench_window_screens", argc, argv, i, endpoints);
    }
  }
  set_network_endpoints(endpoints);
  bool started = false;
  DesktopHooks hooks;
  hooks.on_page_loaded = [&](shell::gtk::GtkShell& shell, shell::App& app) {
    if (started) return;
    started = true;
    visitor.shell = &shell;
    visitor.app = &app;
    visitor.start();
  };
  return guarded_main([&] { return run_desktop(1, argv, manifest::embedded_assets(), hooks); });
}

// ---- the bench

double number(const json::Value& report, const char* visit, const char* key) {
  const json::Value* v = report.find(visit);
  const json::Value* n = v ? v->find(key) : nullptr;
  return n && n->is_number() ? n->as_double() : -1;
}

int run_bench(int argc, char** argv) {
  int rounds = 3;
  std::string before, only;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--before") before = argv[i + 1];
    if (std::string(argv[i]) == "--only") only = argv[i + 1];
  }
  testing::XServer x;
  if (!x.running()) {
    std::printf("bench_window_screens: skipped, %s\n", x.failure().c_str());
    return 0;
  }
  struct Build {
    std::string name, program;
    std::unique_ptr<testing::InvokeHome> home;
    std::map<std::string, std::vector<double>> first, later, first_heading, later_heading, at_once, at_once_heading;
  };
  std::vector<Build> builds;
  if (!before.empty()) builds.push_back({"before", before, nullptr, {}, {}, {}, {}, {}, {}});
  builds.push_back({"now", fs::read_symlink("/proc/self/exe").string(), nullptr, {}, {}, {}, {}, {}, {}});
  for (auto& b : builds) {
    // One administration per build, opened afresh by every start.
    b.home = std::make_unique<testing::InvokeHome>("window-screens-" + b.name);
    const fs::path data = b.home->root() / "administratie";
    b.home->run("{\"id\":1,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"" + data.string() +
                "\",\"company\":{\"name\":\"Studio Bench\",\"address\":\"Straat 1\"}}}\n");
    if (!brevaan::bench::seed_one_year(data / "brevaan.db")) {
      std::printf("bench_window_screens: seeding the administration failed\n");
      return 1;
    }
  }
  std::printf("first visit of each sidebar screen in the desktop window, each after a fresh start (%d rounds); "
              "load at start %s\n",
              rounds, load_average().c_str());
  for (int round = 0; round < rounds; ++round) {
    for (const Screen& s : kScreens) {
      if (!only.empty() && only != s.nav) continue;
      for (auto& b : builds) {
        testing::Child window({b.program, "--window", s.nav, s.heading, s.rows ? "rows" : "-",
                               "--vendor-url=https://127.0.0.1:9", "--font-repository-url=https://127.0.0.1:9"},
                              window_env(*b.home, x.display()));
        auto line = window.read_line(120s);
        auto report = line ? json::parse(*line) : Result<json::Value>(Error{"no answer"});
        if (!report || report->find("error") || number(*report, "later", "ms") < 0) {
          std::printf("bench_window_screens: %s, %s: %s\n", b.name.c_str(), s.nav, line ? line->c_str() : "no answer");
          return 1;
        }
        if (std::getenv("BREVAAN_BENCH_VERBOSE")) std::printf("%s %s %s\n", b.name.c_str(), s.nav, line->c_str());
        b.first[s.nav].push_back(number(*report, "first", "ms"));
        b.first_heading[s.nav].push_back(number(*report, "first", "heading"));
        b.later[s.nav].push_back(number(*report, "later", "ms"));
        b.later_heading[s.nav].push_back(number(*report, "later", "heading"));
        b.at_once[s.nav].push_back(number(*report, "at_once", "ms"));
        b.at_once_heading[s.nav].push_back(number(*report, "at_once", "heading"));
        if (!window.wait(30s)) window.signal(SIGKILL);
      }
    }
  }
  for (auto& b : builds) {
    double worst = 0;
    for (const Screen& s : kScreens) {
      if (b.first[s.nav].empty()) continue;
      const double fh = median(b.first_heading[s.nav]), lh = median(b.later_heading[s.nav]);
      const double fw = median(b.first[s.nav]), lw = median(b.later[s.nav]);
      worst = std::max({worst, fh / lh, fw / lw});
      std::string all;
      for (double v : b.first[s.nav]) all += (all.empty() ? "" : ", ") + std::to_string(static_cast<int>(v));
      const double oh = median(b.at_once_heading[s.nav]), ow = median(b.at_once[s.nav]);
      std::printf("%s: first visit of %-12s heading %5.0f ms vs %5.0f ms later (%.2fx), whole screen %5.0f vs %5.0f ms "
                  "(%.2fx); a later visit at once: heading %.0f ms (%.2fx), whole screen %.0f ms (%.2fx); "
                  "first visits %s\n",
                  b.name.c_str(), s.nav, fh, lh, fh / lh, fw, lw, fw / lw, oh, fh / oh, ow, fw / ow, all.c_str());
    }
    std::printf("%s: the slowest first visit %.2fx a later one (goal <= 2x)\n", b.name.c_str(), worst);
  }
  std::printf("load at end %s\n", load_average().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--window") return run_window(argc, argv);
  return run_bench(argc, argv);
}
