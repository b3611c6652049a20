#include "main/setup.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/crash_log.h"
#include "base/log.h"
#include "base/paths.h"
#include "database/data_folder.h"
#include "database/open.h"
#include "database/state.h"
#include "manifest/app_manifest.h"
#include "telemetry/telemetry.h"

namespace brevaan {

Status setup_app(shell::App& app) {
  init_log_file();
  log_info("Application started");

  std::shared_ptr<DatabaseState> db;
  auto conn = db::open_database(db::kSetupFolderAnswerBound);
  const bool administration = conn.ok();
  // The roaming folder that did not answer the open is not asked again here.
  const std::optional<std::filesystem::path> roaming = paths::roaming_dir();
  const bool roaming_answers = conn || !roaming || conn.error() != db::folder_not_answering_text(roaming->string());
  if (conn) {
    log_info("Database initialized");
    db = std::make_shared<DatabaseState>(std::move(conn).value());
  } else if (conn.error() == db::kBusyText) {
    // Another program holds the administration: the start goes on without
    // it, and the first command that needs it (or the web application's
    // reopen) tries again.
    log_info("Database not opened - another program holds it; it is opened at the next command");
    db = std::make_shared<DatabaseState>();
    db->open_later([] { return db::open_database(); });
  } else if (db::is_folder_not_answering_text(conn.error())) {
    // A file system that stopped answering holds the reads in the kernel:
    // the start goes on without them, and the window says which folder.
    log_error("Database not opened - its folder does not answer: " + conn.error());
    db = std::make_shared<DatabaseState>();
  } else {
    // No config.json, no data folder, no database file or a failed open:
    // the web application leads the user through onboarding.
    log_info("Database not initialized - onboarding required");
    db = std::make_shared<DatabaseState>();
  }
  app.states().manage(db);

  auto telemetry =
      init_telemetry(roaming, telemetry_crash_log_path(), std::string(manifest::kVersion), roaming_answers);
  app.states().manage(telemetry);
  // The threads keep what they use alive themselves and end with the app.
  app.states().manage(std::make_shared<TelemetryThreads>(telemetry, db));
  if (administration) start_network_services(app);

  install_crash_hook(telemetry_crash_log_path());
  return ok_status();
}

void start_network_services(shell::App& app) {
  if (auto* threads = app.state<TelemetryThreads>()) threads->start();
}

int guarded_main(const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fatal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "fatal error: unknown exception\n");
  }
  std::fflush(stderr);
  return kFatalExitCode;
}

namespace {
struct ContextJob {
  const std::function<void()>* build;
  bool ok = false;
  std::string failure = {};
};

void* context_thread_main(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  try {
    (*job->build)();
    job->ok = true;
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown exception";
  }
  return nullptr;
}
}  // namespace

bool run_on_context_thread(const std::function<void()>& build) {
  ContextJob job{&build};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "failed to start the application context thread (error %d)\n", rc);
    return false;
  }
  pthread_join(thread, nullptr);
  if (!job.ok) {
    std::fprintf(stderr, "failed to create the generated application context: %s\n", job.failure.c_str());
    return false;
  }
  return true;
}

namespace {
std::atomic<bool> g_closing{false};
}  // namespace

bool handle_window_event(shell::App& app, std::string_view window, WindowEvent event) {
  if (event != WindowEvent::CloseRequested) return false;
  app.backend().hide_window(window);
  // The closing batch goes out once, however often the close is asked for.
  if (g_closing.exchange(true)) return true;
  // std::thread throws when no thread can be made; the program cannot go on.
  std::thread([&app] { final_flush_and_exit(app); }).detach();
  return true;
}

void reset_close_road_for_tests() { g_closing.store(false); }

namespace {
std::mutex g_closing_sender_mutex;
std::optional<TelemetrySender> g_closing_sender;

TelemetrySender closing_sender() {
  std::lock_guard lk(g_closing_sender_mutex);
  return g_closing_sender ? *g_closing_sender : vendor_telemetry_sender();
}
}  // namespace

void set_closing_sender_for_tests(std::optional<TelemetrySender> sender) {
  std::lock_guard lk(g_closing_sender_mutex);
  g_closing_sender = std::move(sender);
}

void final_flush_and_exit(shell::App& app) {
  // Nothing leaves the machine before there is an administration (before
  // the user has seen the choice to opt out): the closing batch goes only
  // when the network services run. Its send is bounded by the closing
  // time-out (3 s), but a name lookup may outlast any time-out the client
  // sets: the program waits for it at most kClosingSendBound, and a failed
  // send does not stop the exit.
  if (TelemetryThreads* threads = app.state<TelemetryThreads>(); threads && threads->started()) {
    if (!threads->send_closing_batch(closing_sender(), kClosingSendBound)) {
      log_info("[Telemetry] the closing batch was not sent within its bound; the program ends without waiting");
    }
  }
  app.exit(0);
}

}  // namespace brevaan
