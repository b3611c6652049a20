// The application shell as the core sees it: managed state, events, the call
// path from a web view to the commands, and the runtime. Everything that knows
// about a window system or a transport sits behind `Backend`; the desktop
// window (GTK), the loopback HTTP bridge and the scripted backend of the
// headless runner and the tests each implement it. No command body knows which
// backend runs it.
//
// Threads: the backend's main thread (its event loop) hands every call to
// `App::handle_call`; synchronous commands run right there (or, once
// `App::run_sync_commands_apart` was called, one at a time on a thread of
// their own, those that only read on a second one beside it), asynchronous
// ones on the runtime. A `Reply` may be answered from any thread; the backend
// carries the answer back to the web view.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dispatch/runtime.h"
#include "records/json.h"
#include "records/result.h"

namespace brevaan {
class DatabaseState;   // database/state.h
class TelemetryState;  // the telemetry service
}  // namespace brevaan

namespace brevaan::shell {

class App;

// ------------------------------------------------------------------ calls

// The answer channel of one call. It is answered once: the first answer goes
// to the sink, later ones are dropped. A reply destroyed unanswered answers
// an error, so no call can be left hanging whatever happens to its owner.
class Reply {
 public:
  // ok == true: `json` is the result's JSON text; false: the error value's
  // JSON text (in this system always a JSON string).
  using Sink = std::function<void(bool ok, std::string json)>;

  Reply() = default;
  explicit Reply(Sink sink) : sink_(std::move(sink)) {}
  Reply(Reply&& o) noexcept : sink_(std::exchange(o.sink_, nullptr)) {}
  Reply& operator=(Reply&& o) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void ok(std::string json_text);         // success with a JSON text
  void err(std::string_view text);        // failure with the text as a JSON string
  void err_json(std::string json_text);   // failure with a JSON value's text
  bool pending() const { return static_cast<bool>(sink_); }

 private:
  void send(bool ok, std::string json);
  Sink sink_;
};

enum class Origin {
  Local,   // the embedded web application (custom scheme / loopback bridge)
  Remote,  // any other page a web view might show
};

// One call as a backend hands it to the shell. Moved, never copied.
struct Call {
  std::string window = "main";  // label of the calling web view
  Origin origin = Origin::Local;
  std::string command;          // "get_invoices", "plugin:dialog|open", …
  json::Value args;             // normally the argument object
  bool bytes_payload = false;   // the call carried raw bytes instead of JSON
  std::string bytes;            // those bytes
  Reply reply;
};

// Decides whether a "plugin:…" call may reach its service. An error result
// is answered as the call's error and the service never sees the call.
using CapabilityCheck = std::function<Status(const Call&)>;

// The program's command dispatcher: true when it took the call (and answers
// it, now or from a task); false leaves the call untouched and the shell
// answers it with its command-not-found error.
using Dispatcher = std::function<bool(App&, Call&)>;

// ---------------------------------------------------------------- backend

class Backend {
 public:
  virtual ~Backend() = default;

  // Called on the main thread (from App::handle_call).
  // Shell services; `function` is the part after "plugin:<service>|"
  // ("open", "save", "message", "ask", "confirm"; "notify",
  // "is_permission_granted", "request_permission"; "open_url", "open_path",
  // "reveal_item_in_dir"). Each answers call.reply exactly once, possibly
  // later (dialogs run asynchronously; never a nested main loop).
  virtual void dialog(std::string_view function, Call call) = 0;
  virtual void notification(std::string_view function, Call call) = 0;
  virtual void opener(std::string_view function, Call call) = 0;

  // Delivers one event message {"event","id","payload"} (compact JSON text)
  // to the listener `handler` of the web view `window`. Called from any
  // thread (App::emit may be); the backend carries it to its main thread.
  virtual void deliver_event(std::string_view window, const json::Value& handler,
                             std::string message_json) = 0;

  virtual bool has_window(std::string_view label) = 0;
  virtual void hide_window(std::string_view label) = 0;
  // Runs fn on the main thread; callable from any thread.
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Ends the event loop; the process then exits with `code`.
  virtual void request_exit(int code) = 0;
};

// ------------------------------------------------------------ managed state

// One value per type, put under management once and never replaced; lookups
// from any thread. Works with forward-declared types.
class StateStore {
 public:
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return put(key<T>(), std::shared_ptr<void>(std::move(value)));
  }
  // nullptr while the type is not under management.
  template <class T>
  T* get() const {
    return static_cast<T*>(find(key<T>()));
  }

 private:
  template <class T>
  static const void* key() {
    static const char k = 0;
    return &k;
  }
  bool put(const void* key, std::shared_ptr<void> value);
  void* find(const void* key) const;

  mutable std::mutex mu_;
  std::vector<std::pair<const void*, std::shared_ptr<void>>> slots_;
};

// -------------------------------------------------------------- the app

// The application handle: what handlers and bodies get to reach the shell.
class App {
 public:
  explicit App(Backend& backend, std::size_t workers = 0);
  ~App();  // finishes the runtime's tasks before the backend may go
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Backend& backend() { return backend_; }
  Runtime& runtime() { return runtime_; }
  StateStore& states() { return states_; }
  template <class T>
  T* state() const { return states_.get<T>(); }

  // Wiring, done once before the event loop serves calls.
  void set_dispatcher(Dispatcher d) { dispatcher_ = std::move(d); }
  // The dispatcher's way to answer a synchronous command that only reads
  // right on the thread that hands it in (see answer_read_here).
  void set_read_dispatcher(Dispatcher d) { read_dispatcher_ = std::move(d); }
  void set_capability_check(CapabilityCheck c) { capability_ = std::move(c); }

  // The entry for every call from a web view (main thread): "plugin:…" names
  // pass the capability check and go to their service; other names go to the
  // dispatcher; an unknown name is answered "command NAME not found".
  void handle_call(Call call);
  // For a transport whose connections have threads of their own (the
  // loopback bridge): a synchronous command that only reads is answered on
  // the calling thread, before the return, as the read thread would answer
  // it; true when the call was taken. Any other call is left untouched
  // (false) and goes to handle_call on the main thread.
  bool answer_read_here(Call& call);

  // Sends an event to every listener of `event` in every web view. Fails for
  // an empty name or one with characters other than letters, digits, '-',
  // '/', ':' and '_'.
  Status emit(std::string_view event, const json::Value& payload);

  // Listeners (also reached by "plugin:event|listen" / "|unlisten"). One
  // listener may hear several events (a page's menu events in one call);
  // `unlisten` ends it by its id and any one of its events.
  uint64_t listen(std::string_view window, std::string_view event, json::Value handler);
  uint64_t listen(std::string_view window, std::vector<std::string> events, json::Value handler);
  void unlisten(std::string_view event, uint64_t id);
  // A page (re)load drops the listeners of its web view.
  void drop_listeners(std::string_view window);
  // Whether any web view listens to `event` now.
  bool has_listener(std::string_view event);

  // The native side's listener of the events a page sends itself
  // ("plugin:event|emit"), called on the thread that hands in the call; the
  // event also reaches the page listeners as any other. nullptr: none.
  using PageEventHook = std::function<void(std::string_view event, const json::Value& payload)>;
  void on_page_event(PageEventHook hook);

  void exit(int code) { backend_.request_exit(code); }

  // From now on the synchronous commands run one at a time, in the order
  // they came, on a thread of their own instead of the thread that hands in
  // the call, so that thread never waits for one: the desktop window keeps
  // drawing while a command waits for the database another process holds.
  // Called once, before the event loop serves calls.
  void run_sync_commands_apart();
  // That thread; nullptr while the synchronous commands run where they come in.
  ThreadPool* sync_thread() { return sync_thread_.get(); }
  // The threads beside it for the synchronous commands that only read, so a
  // read never queues behind a write, nor a short read behind a long one
  // (one thread, a second while two reads are asked at once, as many as the
  // database has read connections); nullptr likewise.
  ThreadPool* read_thread() { return read_thread_.get(); }

 private:
  void route(Call& call);
  void handle_event_plugin(std::string_view function, Call call);

  struct Listener {
    std::string window;
    std::vector<std::string> events;
    uint64_t id;
    json::Value handler;
  };

  Backend& backend_;
  StateStore states_;
  Dispatcher dispatcher_;
  Dispatcher read_dispatcher_;
  CapabilityCheck capability_;
  std::mutex listeners_mu_;
  std::vector<Listener> listeners_;
  std::mutex page_event_mu_;
  PageEventHook page_event_hook_;
  uint64_t next_listener_id_ = 1;
  Runtime runtime_;
  // Torn down first: its queued commands still answer, and may hand work
  // to the runtime.
  std::unique_ptr<ThreadPool> sync_thread_;
  std::unique_ptr<ThreadPool> read_thread_;
};

// The shell's own error texts.
std::string command_not_found_text(std::string_view command);
std::string state_not_managed_text(std::string_view param, std::string_view command);

}  // namespace brevaan::shell
