#include "main/setup.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <thread>

#include "database/open.h"
#include "database/state.h"
#include "base/crash_log.h"
#include "base/log.h"

namespace brevaan {

Status setup_app(shell::App& app) {
  init_log_file();
  log_info("Application started");

  auto conn = db::open_database();
  if (conn) {
    log_info("Database initialized");
    app.states().manage(std::make_shared<DatabaseState>(std::move(conn).value()));
  } else {
    // No config.json, no data folder, no database file or a failed open:
    // the web application leads the user through onboarding.
    log_info("Database not initialized - onboarding required");
    app.states().manage(std::make_shared<DatabaseState>());
  }

  // Telemetry: init_telemetry, the first flush after 5 s and the heartbeat
  // every 300 s are started here once the telemetry service is in place.

  install_crash_hook(telemetry_crash_log_path());
  return ok_status();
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
  std::string failure;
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

bool handle_window_event(shell::App& app, std::string_view window, WindowEvent event) {
  if (event != WindowEvent::CloseRequested) return false;
  app.backend().hide_window(window);
  // std::thread throws when no thread can be made; the program cannot go on.
  std::thread([&app] { final_flush_and_exit(app); }).detach();
  return true;
}

void final_flush_and_exit(shell::App& app) {
  // The closing telemetry batch goes here once the telemetry service is in
  // place (when TelemetryState is managed); a failed send does not stop the exit.
  app.exit(0);
}

}  // namespace brevaan
