// brevaan-devserver: the program's core and its embedded web application on
// 127.0.0.1 for a real browser. The first line on standard output is the
// address to open, with the session's token:
//   http://127.0.0.1:PORT/?token=TOKEN
// Commands go to POST /__ipc/<command> with that token; see
// src/shell/http/http_bridge.h for every route and docs/testing.md for the
// test hooks. SIGINT or SIGTERM ends it with exit code 0.
//
// Flags: --port N (0 or none: any free port), and the test flags of
// brevaan-invoke: --vendor-url URL, --font-repository-url URL, --ca-file PATH
// (also as --flag=value).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/network_endpoints.h"
#include "dispatch/app.h"
#include "main/setup.h"
#include "manifest/app_manifest.h"
#include "shell/close_guard.h"
#include "shell/http/http_bridge.h"
#include "shell/menu.h"

namespace {

using namespace brevaan;

int run(int argc, char** argv) {
  NetworkEndpoints endpoints;
  std::string port_text = "0";
  for (int i = 1; i < argc; ++i) {
    if (take_flag("brevaan-devserver", argc, argv, i, "--port", port_text)) continue;
    if (take_endpoint_flag("brevaan-devserver", argc, argv, i, endpoints)) continue;
    std::fprintf(stderr, "brevaan-devserver: unknown argument %s\n", argv[i]);
    return 2;
  }
  char* end = nullptr;
  long port = std::strtol(port_text.c_str(), &end, 10);
  if (port_text.empty() || *end != '\0' || port < 0 || port > 65535) {
    std::fprintf(stderr, "brevaan-devserver: --port needs a number from 0 to 65535\n");
    return 2;
  }
  set_network_endpoints(std::move(endpoints));

  // SIGINT and SIGTERM are taken by one thread of their own; every other
  // thread, started after this, inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  manifest::AppManifest app_manifest = manifest::build_manifest_on_thread(manifest::embedded_assets());
  auto menu = shell::build_app_menu(app_manifest);
  if (!menu) {
    std::fprintf(stderr, "error while running the application: %s\n", menu.error().c_str());
    return kFatalExitCode;
  }

  shell::http::HttpBackend backend;
  int code = 0;
  // After SIGINT or SIGTERM the program ends within kStopGrace, whatever its
  // pages were doing: the orderly end waits for the command on the main
  // loop, the requests being answered and every task of the runtime (a PDF
  // export waiting for its typesetter, a long list being read), which on a
  // large administration took minutes. What is stored is safe without them:
  // every write is a transaction and every file is renamed into place whole.
  constexpr auto kStopGrace = std::chrono::milliseconds(800);
  std::mutex stop_mu;
  std::condition_variable stop_cv;
  bool ended = false;
  std::thread stopper;
  {
    shell::App app(backend);
    wire_app(app);
    // As in the window: the loop only carries calls, the synchronous
    // commands run beside it, and a search is not held behind the whole list.
    app.run_sync_commands_apart();
    shell::CloseGuard guard(app);
    guard.attach();
    // The setup step is the first work of the main loop: no call is served
    // before it. After it the reads are answered on their connections' own
    // threads, beside the loop (the window's reads run beside its loop too).
    backend.post_to_main([&app, &backend] {
      (void)setup_app(app);
      backend.answer_reads_on_connections();
    });

    shell::http::ServerOptions options;
    options.port = static_cast<int>(port);
    options.assets = app_manifest.assets;
    options.fire_menu = [&app](std::string_view id) { shell::handle_menu_event(app, id); };
    // The menu's ways of closing ask the page first, as in the window: the
    // window's road sends the closing batch and ends with 0, "Afsluiten"
    // ends the loop at once.
    options.close_request = [&app, &backend, &guard](std::string_view road) {
      if (road == "quit") return guard.request([&backend] { backend.request_exit(0); });
      guard.request([&app] { (void)handle_window_event(app, "main", WindowEvent::CloseRequested); });
    };
    shell::http::HttpBridge bridge(backend, app, std::move(options));
    if (Status started = bridge.start(); !started) {
      std::fprintf(stderr, "brevaan-devserver: %s\n", started.error().c_str());
      return 1;
    }
    std::printf("%s\n", bridge.address().c_str());
    std::fflush(stdout);

    stopper = std::thread([&backend, &stop_mu, &stop_cv, &ended, stop_signals, kStopGrace] {
      int sig = 0;
      sigwait(&stop_signals, &sig);
      std::unique_lock lock(stop_mu);
      if (ended) return;  // woken at the end of an orderly run
      lock.unlock();
      backend.request_exit(0);
      lock.lock();
      if (stop_cv.wait_for(lock, kStopGrace, [&ended] { return ended; })) return;
      std::fprintf(stderr, "brevaan-devserver: stopped without waiting for the work still running\n");
      std::fflush(stderr);
      std::fflush(stdout);
      ::_exit(0);
    });

    code = backend.run();
    bridge.stop();
  }  // the runtime has finished every task here
  {
    std::lock_guard lock(stop_mu);
    ended = true;
  }
  stop_cv.notify_all();
  // The loop may have ended for another reason (the menu's quit): the
  // signal thread is woken and waited for, so it never reaches a backend
  // that is gone.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  return brevaan::guarded_main([&] { return run(argc, argv); });
}
