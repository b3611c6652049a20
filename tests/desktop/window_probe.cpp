// brevaan-window-probe: the desktop program as it starts for real (same
// start-up, shell, dispatcher and setup step), with a probe on the page once
// it has loaded. It prints one JSON line with what it found and then closes
// the window the way its close button does, so the close road ends it.
//
//   --fixture   show the stand-in pages (module script, inline script,
//               refused shell call) instead of the web application
//   --unsaved   closing with unsaved work: the probe makes an administration,
//               opens a new relation and types its name, then prints
//               {"typed": …}; every question box that closing raises is
//               answered "Nee" twice (once for the close the test sends, once
//               for Ctrl+Q), each followed by a line with the question and
//               the text still typed, and "Ja" the third time
//   --setup-after-load  the setup step waits (on its thread) until the page
//               has loaded, then runs; the report says whether the page
//               loaded while it waited ("loaded_during_setup")
//   --held      the administration another program holds at start: prints
//               {"held": <the page's text>} once the window says it could
//               not be opened, then presses "Opnieuw proberen" until the
//               dashboard shows (the test lets go of the lock meanwhile),
//               prints {"opened": true} and closes
//
// What it looks at: the page's own marks (with the language and date style
// the page was given), a command's round trip from the
// page to the core, a menu event sent by choosing an item and one sent by its
// accelerator, and a snapshot of the view. A step that does not finish within
// its time prints {"error": …} and ends the program with exit code 3.
#include <glib.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/network_endpoints.h"
#include "main/desktop.h"
#include "main/setup.h"
#include "manifest/assets.h"
#include "records/json.h"

namespace brevaan::manifest {
const AssetTable& fixture_assets();
}

namespace {

using namespace brevaan;
using shell::App;
using shell::gtk::GtkShell;

constexpr int kStepTimeoutMs = 60'000;
constexpr int kPollMs = 100;

struct Probe {
  GtkShell* shell = nullptr;
  App* app = nullptr;
  bool fixture = false;
  bool unsaved = false;
  bool held = false;
  int questions = 0;
  bool setup_after_load = false;
  std::atomic<bool> loaded_during_setup{false};
  json::Value report = json::Value::object({});

  void fail(const std::string& step, const std::string& detail) {
    json::Value out = json::Value::object({});
    out.set("error", json::Value("step " + step + ": " + detail));
    out.set("partial", report);
    std::printf("%s\n", json::to_string(out).c_str());
    std::fflush(stdout);
    app->exit(3);
  }

  // Evaluates `script` every kPollMs until `done` accepts its value, then
  // runs `next` with it.
  void poll(std::string step, std::string script, std::function<bool(const json::Value&)> done,
            std::function<void(json::Value)> next) {
    auto started = std::chrono::steady_clock::now();
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [this, step, script, done, next, started, attempt] {
      shell->evaluate(script, [=, this](Result<std::string> r) {
        if (r) {
          auto v = json::parse(*r);
          if (v && done(*v)) {
            next(std::move(*v));
            return;
          }
        }
        if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(kStepTimeoutMs)) {
          fail(step, r ? "last value " + *r : r.error());
          return;
        }
        auto again = new std::function<void()>(*attempt);
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, kPollMs,
            [](gpointer p) -> gboolean {
              (*static_cast<std::function<void()>*>(p))();
              return G_SOURCE_REMOVE;
            },
            again, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
      });
    };
    (*attempt)();
  }

  void line(json::Value v) {
    std::printf("%s\n", json::to_string(v).c_str());
    std::fflush(stdout);
  }

  // Runs `check` on the main loop every kPollMs until it is true (no page script involved).
  void wait_for(std::string step, std::function<bool()> check, std::function<void()> next) {
    auto started = std::chrono::steady_clock::now();
    struct Job {
      Probe* probe;
      std::string step;
      std::function<bool()> check;
      std::function<void()> next;
      std::chrono::steady_clock::time_point started;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kPollMs,
        [](gpointer p) -> gboolean {
          auto* job = static_cast<Job*>(p);
          if (job->check()) {
            job->next();
            return G_SOURCE_REMOVE;
          }
          if (std::chrono::steady_clock::now() - job->started > std::chrono::milliseconds(kStepTimeoutMs)) {
            job->probe->fail(job->step, "timed out");
            return G_SOURCE_REMOVE;
          }
          return G_SOURCE_CONTINUE;
        },
        new Job{this, std::move(step), std::move(check), std::move(next), started},
        [](gpointer p) { delete static_cast<Job*>(p); });
  }

  // A fresh home: onboarding through the bridge, then the page loads again
  // and opens the administration.
  void start_unsaved() {
    const std::string folder = std::string(g_get_home_dir()) + "/administratie";
    const std::string onboard =
        "(function(){var b=window.__brevaanBridge;window.__probe={};"
        "b.invoke('initialize_onboarding',{dataPath:" + json::to_string(json::Value(folder)) +
        ",company:{name:'Probe BV'}}).then(function(){return b.invoke('reinitialize_database',{});})"
        ".then(function(){__probe.onboarded=true;location.reload();},function(e){__probe.onboarded='error: '+e;});"
        "return true;})()";
    poll(
        "page", "document.body?document.body.innerText.indexOf('Welkom bij Brevaan')>=0:false",
        [](const json::Value& v) { return v.is_bool() && v.as_bool(); },
        [this, onboard](json::Value) {
          shell->evaluate(onboard, [this](Result<std::string> r) {
            if (!r) return fail("onboarding", r.error());
            poll(
                "dashboard", "Array.prototype.some.call(document.querySelectorAll('h1'),function(h){return h.textContent==='Dashboard';})",
                [](const json::Value& v) { return v.is_bool() && v.as_bool(); },
                [this](json::Value) { type_unsaved(); });
          });
        });
  }

  void type_unsaved() {
    shell->activate_menu_item("menu_new_business");
    const std::string type =
        "(function(){var el=document.getElementById('business-name');if(!el)return null;"
        "var set=Object.getOwnPropertyDescriptor(HTMLInputElement.prototype,'value').set;"
        "if(el.value!=='Bakkerij Jansen'){set.call(el,'Bakkerij Jansen');el.dispatchEvent(new Event('input',{bubbles:true}));}"
        "return el.value;})()";
    poll(
        "typing", type, [](const json::Value& v) { return v.is_string() && v.as_string() == "Bakkerij Jansen"; },
        [this](json::Value typed) {
          json::Value out = json::Value::object({});
          out.set("typed", std::move(typed));
          line(std::move(out));
          answer_questions();
        });
  }

  // Every question closing raises: "Nee", "Nee" (after which Ctrl+Q asks), then "Ja".
  void answer_questions() {
    wait_for(
        "question", [] { return open_question() != nullptr; },
        [this] {
          GtkWidget* box = open_question();
          gchar* text = nullptr;
          g_object_get(box, "text", &text, nullptr);
          json::Value out = json::Value::object({});
          out.set("question", json::Value(text ? text : ""));
          out.set("title", json::Value(gtk_window_get_title(GTK_WINDOW(box))));
          g_free(text);
          const bool yes = ++questions >= 3;
          out.set("answer", json::Value(yes ? "Ja" : "Nee"));
          gtk_dialog_response(GTK_DIALOG(box), yes ? GTK_RESPONSE_YES : GTK_RESPONSE_NO);
          if (yes) return line(std::move(out));
          // Still open, with the typed text where it was.
          wait_for(
              "after no", [] { return open_question() == nullptr; },
              [this, out = std::move(out)]() mutable {
                shell->evaluate(
                    "(function(){var el=document.getElementById('business-name');return el?el.value:null;})()",
                    [this, out = std::move(out)](Result<std::string> r) mutable {
                      json::Value kept;
                      if (r) {
                        if (auto v = json::parse(*r)) kept = *v;
                      }
                      out.set("kept", std::move(kept));
                      line(std::move(out));
                      // The second way of closing: the keyboard's Ctrl+Q.
                      if (questions == 1) shell->send_key(GDK_KEY_q, GDK_CONTROL_MASK);
                      answer_questions();
                    });
              });
        });
  }

  void start_held() {
    poll(
        "held",
        "(function(){var t=document.body?document.body.innerText:'';"
        "return t.indexOf('De administratie kon niet worden geopend')>=0?t:null;})()",
        [](const json::Value& v) { return v.is_string(); },
        [this](json::Value text) {
          json::Value out = json::Value::object({});
          out.set("held", std::move(text));
          line(std::move(out));
          poll(
              "reopened",
              "(function(){if(Array.prototype.some.call(document.querySelectorAll('h1'),"
              "function(h){return h.textContent==='Dashboard';}))return true;"
              "var b=Array.prototype.find.call(document.querySelectorAll('button'),"
              "function(b){return b.textContent==='Opnieuw proberen';});"
              "if(b&&!b.disabled)b.click();return false;})()",
              [](const json::Value& v) { return v.is_bool() && v.as_bool(); },
              [this](json::Value) {
                json::Value opened = json::Value::object({});
                opened.set("opened", json::Value(true));
                line(std::move(opened));
                shell->close_main_window();
              });
        });
  }

  void start() {
    if (unsaved) return start_unsaved();
    if (held) return start_held();
    std::string marks = fixture
        ? "(function(){var d=document.documentElement.dataset;"
          "return {module:d.module||null,inline:d.inline||null,"
          "refusal:d.refusal===undefined?null:d.refusal,title:document.title};})()"
        : "(function(){var t=document.body?document.body.innerText:'';"
          "return {wizard:t.indexOf('Welkom bij Brevaan')>=0,title:document.title,"
          "language:navigator.language,languages:navigator.languages,"
          "locale:new Intl.DateTimeFormat().resolvedOptions().locale,"
          "date:new Date(2026,11,15).toLocaleDateString()};})()";
    poll(
        "page", marks,
        [this](const json::Value& v) {
          const json::Value* key = v.find(fixture ? "refusal" : "wizard");
          return key && (fixture ? !key->is_null() : key->is_bool() && key->as_bool());
        },
        [this](json::Value v) {
          report.set("page", std::move(v));
          if (setup_after_load) report.set("loaded_during_setup", json::Value(loaded_during_setup.load()));
          round_trip();
        });
  }

  void round_trip() {
    const std::string setup =
        "(function(){var b=window.__brevaanBridge;window.__probe={events:[]};"
        "b.invoke('check_onboarding',{}).then(function(v){__probe.onboarding={ok:v};},"
        "function(e){__probe.onboarding={err:e};});"
        "var h=b.registerHandler(function(ev){__probe.events.push(ev);});"
        "b.invoke('plugin:event|listen',{event:'menu:navigate',target:{kind:'Any'},handler:h})"
        ".then(function(id){__probe.listening=id;},function(e){__probe.listening='error: '+e;});"
        "return true;})()";
    shell->evaluate(setup, [this](Result<std::string> r) {
      if (!r) return fail("bridge", r.error());
      poll(
          "bridge", "window.__probe",
          [](const json::Value& v) { return v.find("onboarding") && v.find("listening"); },
          [this](json::Value v) {
            report.set("onboarding", *v.find("onboarding"));
            report.set("listening", *v.find("listening"));
            menu();
          });
    });
  }

  void menu() {
    // Once as a click would choose the item, once by its accelerator (Ctrl+2).
    shell->activate_menu_item("menu_nav_invoices");
    shell->send_key(GDK_KEY_2, GDK_CONTROL_MASK);
    poll(
        "menu", "window.__probe.events",
        [](const json::Value& v) { return v.is_array() && v.as_array().size() >= 2; },
        [this](json::Value v) {
          report.set("events", std::move(v));
          dialog();
        });
  }

  // The question box is open while other calls are answered (no nested main
  // loop); its answer comes when the user chooses.
  void dialog() {
    const std::string ask =
        "(function(){var b=window.__brevaanBridge;"
        "b.invoke('plugin:dialog|ask',{message:'Bedrijf verwijderen?',title:'Bevestigen',kind:'warning'})"
        ".then(function(v){__probe.answer=v;},function(e){__probe.answer='error: '+e;});"
        "b.invoke('check_onboarding',{}).then(function(v){__probe.during={ok:v};});return true;})()";
    shell->evaluate(ask, [this](Result<std::string> r) {
      if (!r) return fail("dialog", r.error());
      poll(
          "dialog",
          "window.__probe.during===undefined?null:"
          "{during:window.__probe.during,answered:window.__probe.answer!==undefined}",
          [this](const json::Value& v) { return !v.is_null() && open_question() != nullptr; },
          [this](json::Value seen) {
            report.set("during_dialog", *seen.find("during"));
            report.set("answered_before_choice", *seen.find("answered"));
            GtkWidget* box = open_question();
            gchar* text = nullptr;
            g_object_get(box, "text", &text, nullptr);
            report.set("dialog_title", json::Value(gtk_window_get_title(GTK_WINDOW(box))));
            report.set("dialog_text", json::Value(text ? text : ""));
            g_free(text);
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
            poll(
                "answer", "window.__probe.answer===undefined?null:window.__probe.answer",
                [](const json::Value& v) { return !v.is_null(); },
                [this](json::Value answer) {
                  report.set("dialog_answer", std::move(answer));
                  snapshot();
                });
          });
    });
  }

  static GtkWidget* open_question() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w && !found; w = w->next) {
      if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
        found = GTK_WIDGET(w->data);
      }
    }
    g_list_free(windows);
    return found;
  }

  void snapshot() {
    shell->snapshot([this](Result<shell::gtk::PageSnapshot> shot) {
      if (!shot) return fail("snapshot", shot.error());
      json::Value s = json::Value::object({});
      s.set("width", json::Value(int64_t{shot->width}));
      s.set("height", json::Value(int64_t{shot->height}));
      s.set("colours", json::Value(static_cast<uint64_t>(shot->distinct_colours)));
      report.set("snapshot", std::move(s));
      std::printf("%s\n", json::to_string(report).c_str());
      std::fflush(stdout);
      shell->close_main_window();  // the close road ends the program
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool fixture = false;
  bool unsaved = false;
  bool held = false;
  bool setup_after_load = false;
  NetworkEndpoints endpoints;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--fixture") fixture = true;
    else if (std::string_view(argv[i]) == "--unsaved") unsaved = true;
    else if (std::string_view(argv[i]) == "--held") held = true;
    else if (std::string_view(argv[i]) == "--setup-after-load")
      setup_after_load = true;
    else (void)take_endpoint_flag("brevaan-window-probe", argc, argv, i, endpoints);
  }
  set_network_endpoints(endpoints);
  Probe probe;
  probe.fixture = fixture;
  probe.unsaved = unsaved;
  probe.held = held;
  probe.setup_after_load = setup_after_load;
  bool started = false;
  std::mutex load_mu;
  std::condition_variable load_cv;
  bool loaded = false;
  DesktopHooks hooks;
  if (setup_after_load) {
    hooks.before_setup = [&] {
      std::unique_lock lock(load_mu);
      probe.loaded_during_setup =
          load_cv.wait_for(lock, std::chrono::milliseconds(kStepTimeoutMs), [&] { return loaded; });
    };
  }
  hooks.on_page_loaded = [&](GtkShell& shell, App& app) {
    {
      std::lock_guard lock(load_mu);
      loaded = true;
    }
    load_cv.notify_all();
    if (started) return;
    started = true;
    probe.shell = &shell;
    probe.app = &app;
    probe.start();
  };
  const auto& assets = fixture ? manifest::fixture_assets() : manifest::embedded_assets();
  return guarded_main([&] { return run_desktop(1, argv, assets, hooks); });
}
