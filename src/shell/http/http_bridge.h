// The loopback browser bridge: the shell backend of brevaan-devserver. The
// embedded web application is served on 127.0.0.1 to a real browser; its
// calls arrive as HTTP requests and are handed to the backend's main loop,
// events go out as server-sent events. Nothing is shown or opened for real:
// dialogs answer from answers queued by the test hooks, notifications and
// opened addresses are only recorded.
//
// Connections are held to limits (see connections.h): a request head of at
// most 16 KiB within 10 s, a body of at most 4 MiB within 30 s, idle
// connections closed after 5 s, at most 32 event streams on threads of their
// own. Only the guarded routes take a body, and only after the token.
//
// Routes (every request must carry a loopback Host of this server and, when
// it has one, an Origin of this server; everything under /__ipc, /__bridge
// and /__test also needs the token):
//   POST /__ipc/<command>        body: the argument object; 200 {"ok": …} or {"err": …}
//   GET  /__bridge/events        ?token=…&page=…; text/event-stream
//   GET  /__shell/init.js        the transport and the page scripts
//   POST /__test/dialog          {"open": …} | {"save": …} | {"ask": true|false}
//   POST /__test/menu            {"id": "new_invoice"} fires the item as a click would
//   GET  /__test/record          what was shown, asked and opened
//   GET  anything else           the embedded assets
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/app.h"
#include "manifest/assets.h"
#include "records/json.h"
#include "records/result.h"

namespace brevaan::shell::http {

class GuardedServer;

// The backend: the main loop and the recorded services.
class HttpBackend final : public Backend {
 public:
  HttpBackend();
  ~HttpBackend() override;

  void dialog(std::string_view function, Call call) override;
  void notification(std::string_view function, Call call) override;
  void opener(std::string_view function, Call call) override;
  void deliver_event(std::string_view window, const json::Value& handler, std::string message_json) override;
  bool has_window(std::string_view label) override { return label == "main"; }
  void hide_window(std::string_view label) override {}
  void post_to_main(std::function<void()> fn) override;
  void request_exit(int code) override;

  // Runs posted work on the calling thread (the main thread) until an exit is
  // requested; returns the exit code. Work still queued then is dropped, which
  // answers the calls it held.
  int run();

  // From now on (once the main loop has set the program up) a call of a
  // synchronous command that only reads is answered on the thread of its
  // connection instead of going through the main loop, until an exit is
  // requested: a read is then one hand-over shorter each way.
  void answer_reads_on_connections() { reads_on_connections_.store(true); }
  bool reads_on_connections() const { return reads_on_connections_.load() && !exiting_.load(); }

  // Test hooks. `kind` is "open", "save" or "ask" (the last also answers
  // "confirm").
  void queue_dialog_answer(std::string kind, json::Value answer);
  json::Value record() const;

  // Event streams, by the page id the transport script chose.
  struct StreamRead {
    std::vector<std::string> messages;  // SSE data texts
    bool stopping = false;
  };
  // Waits up to `wait` for messages of the page; marks the page as alive.
  StreamRead take_events(const std::string& page, std::chrono::milliseconds wait);
  // Remembers a listener made by a page, to end it when the page goes.
  void note_listener(const std::string& page, std::string event, uint64_t id);
  void set_app(App* app) { app_ = app; }
  void stop_streams();

 private:
  struct PageSlot {
    std::deque<std::string> queue;
    std::vector<std::pair<std::string, uint64_t>> listeners;
    uint64_t last_seen = 0;
  };
  PageSlot& slot_locked(const std::string& page);

  App* app_ = nullptr;

  std::mutex loop_mu_;
  std::condition_variable loop_cv_;
  std::deque<std::function<void()>> posted_;
  std::optional<int> exit_code_;
  std::atomic<bool> reads_on_connections_{false};
  std::atomic<bool> exiting_{false};

  mutable std::mutex mu_;
  std::condition_variable events_cv_;
  std::map<std::string, PageSlot> pages_;
  uint64_t clock_ = 0;
  bool stopping_ = false;
  struct QueuedAnswer {
    std::string kind;
    json::Value value;
  };
  std::deque<QueuedAnswer> answers_;
  json::Array notifications_, messages_, questions_, file_dialogs_, opened_;
};

struct ServerOptions {
  int port = 0;  // 0: any free port
  std::string token;  // empty: a random one
  const manifest::AssetTable* assets = nullptr;
  // Fires a menu item by its id, on the main thread.
  std::function<void(std::string_view id)> fire_menu;
  // The shell's own ways of closing, fired by the menu hook as "quit"
  // ("Afsluiten") or "close_window" ("Venster sluiten"), on the main thread.
  std::function<void(std::string_view road)> close_request;
};

class HttpBridge {
 public:
  HttpBridge(HttpBackend& backend, App& app, ServerOptions options);
  ~HttpBridge();  // stops the server
  HttpBridge(const HttpBridge&) = delete;
  HttpBridge& operator=(const HttpBridge&) = delete;

  // Binds 127.0.0.1 and starts serving on a thread of its own.
  Status start();
  void stop();
  int port() const { return port_; }
  const std::string& token() const { return options_.token; }
  // http://127.0.0.1:PORT/?token=TOKEN
  std::string address() const;

 private:
  void routes();
  bool host_allowed(const std::string& host) const;
  bool origin_allowed(const std::string& origin) const;

  HttpBackend& backend_;
  App& app_;
  ServerOptions options_;
  std::unique_ptr<GuardedServer> server_;
  std::thread thread_;
  int port_ = 0;
};

// The HTML page with the transport's script tag first in its head.
std::string inject_init_script(std::string html);

// Compares two texts in time that depends only on their lengths.
bool same_secret(std::string_view a, std::string_view b);

// A token of 32 hexadecimal digits from the system's random source.
std::string random_token();

}  // namespace brevaan::shell::http
