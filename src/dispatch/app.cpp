/*
 * Carries each call from a web view to whatever answers it, and events to the pages that listen
 * for them. handle_call puts an exception boundary around route, which sends plugin names past the
 * capability check to a backend service or the event functions here, and other names to the
 * dispatcher. The Reply travels inside the Call, and its destructor answers an error if no holder
 * did. Listeners and the page event hook have a mutex each, and neither is held while the hook or
 * the backend is called. The dispatchers, capability check and command threads are read without a
 * lock, so set them before calls arrive.
 */
#include "dispatch/app.h"

#include <algorithm>

#include "database/state.h"

namespace brevaan::shell {

// ------------------------------------------------------------------ Reply

Reply& Reply::operator=(Reply&& o) noexcept {
  // Assigning a reply to itself must not count as replacing it: without this test the pending call
  // would be answered with the error below.
  if (this != &o) {
    // The old call gets its error before its sink is overwritten. The text carries its own quotes
    // because send expects JSON.
    if (sink_) send(false, "\"the call was replaced before it was answered\"");
    sink_ = std::exchange(o.sink_, nullptr);
  }
  return *this;
}

Reply::~Reply() {
  if (sink_) send(false, "\"the call ended without an answer\"");
}

void Reply::send(bool ok, std::string json) {
  // Emptying sink_ before the sink is called is what limits a call to one answer: a second ok or
  // err, even one made from inside the sink, finds it null and returns.
  Sink sink = std::exchange(sink_, nullptr);
  if (!sink) return;
  // The destructor and the noexcept assignment come through here, and an exception leaving either
  // would terminate the process.
  try {
    sink(ok, std::move(json));
  } catch (...) {
    // A transport that fails to carry the answer cannot be answered either.
  }
}

void Reply::ok(std::string json_text) { send(true, std::move(json_text)); }

// Turns plain text into a JSON string, quotes included, while ok and err_json pass their text on
// as it is and rely on the caller for valid JSON.
void Reply::err(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  send(false, std::move(out));
}

void Reply::err_json(std::string json_text) { send(false, std::move(json_text)); }

// ------------------------------------------------------------- StateStore

bool StateStore::put(const void* key, std::shared_ptr<void> value) {
  std::lock_guard lock(mu_);
  for (const auto& slot : slots_) {
    if (slot.first == key) return false;  // managed once, never replaced
  }
  slots_.emplace_back(key, std::move(value));
  return true;
}

void* StateStore::find(const void* key) const {
  std::lock_guard lock(mu_);
  for (const auto& slot : slots_) {
    // The raw pointer stays good after the lock is released, because slots are never removed or
    // replaced and a growing vector moves only the shared_ptr, not the object.
    if (slot.first == key) return slot.second.get();
  }
  return nullptr;
}

// ------------------------------------------------------------------- App

App::App(Backend& backend, std::size_t workers) : backend_(backend), runtime_(workers) {}

// Members are destroyed in reverse order of declaration: the read thread, the sync thread, then
// the runtime. The states, dispatchers and listeners are declared before these three and so
// outlive them.
App::~App() = default;

void App::run_sync_commands_apart() {
  // A second call keeps the pools that exist, along with whatever is queued on them.
  if (!sync_thread_) sync_thread_ = std::make_unique<ThreadPool>(1, 1);
  if (!read_thread_) read_thread_ = std::make_unique<ThreadPool>(1, DatabaseState::kReaders);
}

std::string command_not_found_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string state_not_managed_text(std::string_view param, std::string_view command) {
  return "state not managed for field `" + std::string(param) + "` on command `" + std::string(command) +
         "`; it must be put under management before the command can be used";
}

namespace {
constexpr std::string_view kPluginPrefix = "plugin:";
}

void App::handle_call(Call call) {
  try {
    route(call);
  } catch (const std::exception& e) {
    // A call not yet handed on is answered here; one that was is answered by
    // its reply going out of scope.
    if (call.reply.pending()) call.reply.err(std::string(call.command) + " failed: " + e.what());
  } catch (...) {
    if (call.reply.pending()) call.reply.err(std::string(call.command) + " failed: unknown exception");
  }
}

bool App::answer_read_here(Call& call) {
  std::string_view name = call.command;
  // Plugin names are turned away because this path has no capability check; they have to go
  // through handle_call.
  if (!read_dispatcher_ || name.substr(0, kPluginPrefix.size()) == kPluginPrefix) return false;
  return read_dispatcher_(*this, call);
}

void App::route(Call& call) {
  std::string_view name = call.command;
  if (name.substr(0, kPluginPrefix.size()) == kPluginPrefix) {
    if (!capability_) {
      // Without a checker nothing is granted.
      call.reply.err(std::string(name) + " not allowed: no capability is granted");
      return;
    }
    // The check comes before the name is split, so a plugin name that matches no service has to
    // pass it too before it is answered as not found.
    Status allowed = capability_(call);
    if (!allowed) {
      call.reply.err(allowed.error());
      return;
    }
    std::string_view rest = name.substr(kPluginPrefix.size());
    // For plugin:dialog|open, rest is dialog|open and bar is 6, which gives service dialog and
    // function open. Without a bar the whole rest becomes the service, and the call falls through
    // to not found.
    auto bar = rest.find('|');
    std::string_view service = rest.substr(0, bar);
    std::string_view function = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    // The names live in `call`, which moves on: keep copies.
    std::string fn(function);
    if (bar != std::string_view::npos) {
      if (service == "dialog") return backend_.dialog(fn, std::move(call));
      if (service == "notification") return backend_.notification(fn, std::move(call));
      if (service == "opener") return backend_.opener(fn, std::move(call));
      if (service == "event") return handle_event_plugin(fn, std::move(call));
    }
    call.reply.err(command_not_found_text(call.command));
    return;
  }
  if (dispatcher_ && dispatcher_(*this, call)) return;
  call.reply.err(command_not_found_text(call.command));
}

namespace {
// The `event` argument of listen and unlisten: one name, or a list of names
// for one listener of several events. Empty when it is neither.
std::vector<std::string> event_names(const json::Value* event) {
  std::vector<std::string> names;
  if (!event) return names;
  if (event->is_string()) {
    names.push_back(event->as_string());
  } else if (event->is_array()) {
    for (const json::Value& name : event->as_array()) {
      // One entry that is not a string voids the whole list, so a listener is never registered for
      // just part of what was asked.
      if (!name.is_string()) return {};
      names.push_back(name.as_string());
    }
  }
  return names;
}
}  // namespace

void App::handle_event_plugin(std::string_view function, Call call) {
  // This runs before the function is looked at, so emit and unlisten need a name as well. An empty
  // array is refused like a missing argument.
  std::vector<std::string> events = event_names(call.args.find("event"));
  if (events.empty()) {
    call.reply.err("invalid args `event` for command `" + std::string(function) + "`: expected an event name");
    return;
  }
  if (function == "listen") {
    const json::Value* handler = call.args.find("handler");
    if (!handler) {
      call.reply.err("invalid args `handler` for command `listen`: missing required key handler");
      return;
    }
    uint64_t id = listen(call.window, std::move(events), *handler);
    call.reply.ok(std::to_string(id));
    return;
  }
  if (function == "emit") {
    // A page's own event: the native listener hears it, then every page listener.
    const json::Value* payload = call.args.find("payload");
    const json::Value value = payload ? *payload : json::Value();
    PageEventHook hook;
    {
      // The hook is copied out and called after the lock is released, so it may call on_page_event
      // itself without blocking on this mutex.
      std::lock_guard lock(page_event_mu_);
      hook = page_event_hook_;
    }
    if (hook) hook(events.front(), value);
    Status sent = emit(events.front(), value);
    if (!sent) {
      call.reply.err(sent.error());
      return;
    }
    call.reply.ok("null");
    return;
  }
  if (function == "unlisten") {
    const json::Value* id = call.args.find("eventId");
    // The id has to come back as the bare number listen answered with; the string "3" is refused.
    if (!id || id->kind() != json::Kind::UInt) {
      call.reply.err("invalid args `eventId` for command `unlisten`: expected a listener id");
      return;
    }
    unlisten(events.front(), id->as_uint());
    call.reply.ok("null");
    return;
  }
  call.reply.err(command_not_found_text(call.command));
}

namespace {
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}
}  // namespace

uint64_t App::listen(std::string_view window, std::string_view event, json::Value handler) {
  return listen(window, std::vector<std::string>{std::string(event)}, std::move(handler));
}

uint64_t App::listen(std::string_view window, std::vector<std::string> events, json::Value handler) {
  std::lock_guard lock(listeners_mu_);
  // The counter shares the lock of the list, so listeners added from several threads get different
  // ids, across all windows and events. They start at 1.
  uint64_t id = next_listener_id_++;
  listeners_.push_back(Listener{std::string(window), std::move(events), id, std::move(handler)});
  return id;
}

void App::unlisten(std::string_view event, uint64_t id) {
  std::lock_guard lock(listeners_mu_);
  std::erase_if(listeners_, [&](const Listener& l) {
    // Both must match: an id given with an event that its listener does not hear removes nothing.
    // A match ends the listener for its other events too.
    return l.id == id && std::find(l.events.begin(), l.events.end(), event) != l.events.end();
  });
}

void App::drop_listeners(std::string_view window) {
  std::lock_guard lock(listeners_mu_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == window; });
}

bool App::has_listener(std::string_view event) {
  std::lock_guard lock(listeners_mu_);
  return std::any_of(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
    return std::find(l.events.begin(), l.events.end(), event) != l.events.end();
  });
}

void App::on_page_event(PageEventHook hook) {
  std::lock_guard lock(page_event_mu_);
  page_event_hook_ = std::move(hook);
}

Status App::emit(std::string_view event, const json::Value& payload) {
  if (!valid_event_name(event)) {
    return Error{"Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."};
  }
  struct Delivery {
    std::string window;
    json::Value handler;
    std::string message;
  };
  // Window and handler are copied, because another thread may change listeners_ as soon as the
  // lock is gone. A listener removed after that can still be sent this one event.
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(listeners_mu_);
    for (const auto& l : listeners_) {
      if (std::find(l.events.begin(), l.events.end(), event) == l.events.end()) continue;
      // Each listener needs its own message because the id differs: event saved with a null
      // payload gives listener 3 {"event":"saved","id":3,"payload":null}.
      std::string msg = "{\"event\":";
      json::write_string(msg, event);
      msg += ",\"id\":" + std::to_string(l.id) + ",\"payload\":";
      json::write_value(msg, payload);
      msg += '}';
      deliveries.push_back(Delivery{l.window, l.handler, std::move(msg)});
    }
  }
  // Delivered outside the lock: a backend may call back into the listeners.
  for (auto& d : deliveries) backend_.deliver_event(d.window, d.handler, std::move(d.message));
  // An event that nobody listens to is a success as well.
  return ok_status();
}

}  // namespace brevaan::shell
