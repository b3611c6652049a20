/*
 * Bridges a web page and the App over loopback HTTP: it serves the embedded files, turns posted
 * commands into Calls and streams events back. A command goes from a connection thread through the
 * backend's posted queue to the thread in run(), and its reply returns through a promise; reads
 * may be answered on the connection itself. Events are queued in a slot per page, found by the
 * page name that was tagged into the handler at listen time, and each page's stream drains its
 * slot. mu_ guards slots, dialog answers and records, while loop_mu_ guards posted work and the
 * exit code.
 */
#include "shell/http/http_bridge.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <random>

#include "manifest/page_scripts.h"
#include "shell/bridge.h"
#include "shell/http/connections.h"

namespace brevaan::shell::http {

namespace {

// When a 33rd page turns up, slot_locked() drops the one with the smallest last_seen.
constexpr std::size_t kMaxPages = 32;           // pages remembered for their events
constexpr std::size_t kMaxQueuedEvents = 1000;  // per page, while its stream is away
// Checked when take_events() returns without events, about once per kStreamCheck, so the
// keep-alive goes out after roughly 15 to 16 seconds of silence.
constexpr auto kKeepAlive = std::chrono::seconds(15);
// How often an event stream looks whether it should end (its page went
// away, or a newer stream took its place).
constexpr auto kStreamCheck = std::chrono::seconds(1);

json::Value entry(std::string_view function, const json::Value& args) {
  json::Value e = json::Value::object({});
  e.set("function", json::Value(function));
  e.set("args", args);
  return e;
}

// json_text is spliced in unparsed, so it must already be valid JSON: ok with null gives
// {"ok":null}, and an error text must come quoted and escaped.
std::string answer_body(bool ok, const std::string& json_text) {
  std::string body = ok ? "{\"ok\":" : "{\"err\":";
  body.reserve(body.size() + json_text.size() + 1);
  body += json_text;
  body += '}';
  return body;
}

// Whether the request's Accept-Encoding lists `coding` without refusing it
// (";q=0").
bool accepts_encoding(const httplib::Request& req, std::string_view coding) {
  const std::string value = req.get_header_value("Accept-Encoding");
  std::string_view rest = value;
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    std::size_t semi = item.find(';');
    std::string_view name = item.substr(0, semi);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name != coding) continue;
    if (semi == std::string_view::npos) return true;
    std::string_view params = item.substr(semi + 1);
    std::size_t q = params.find("q=");
    if (q == std::string_view::npos) return true;
    // With "gzip, br;q=0" the second item yields the name br and the parameter q=0; strtod gives
    // 0, so brotli is refused. With "br;q=0.5" it is accepted.
    return std::strtod(std::string(params.substr(q + 2)).c_str(), nullptr) > 0;
  }
  return false;
}

// Sets the body as it is. The library would otherwise compress every text
// answer with brotli at its highest quality, which on loopback costs far
// more than it saves (seconds for a list of thousands of invoices); a body
// given with its length is sent untouched.
void send_uncompressed(httplib::Response& res, std::string body, const std::string& content_type) {
  if (body.empty()) {
    res.set_content(std::string(), content_type);
    return;
  }
  // The provider runs after the route handler has returned, so it must own the body; the shared
  // pointer lets copies of the provider use one string.
  auto kept = std::make_shared<std::string>(std::move(body));
  const std::size_t size = kept->size();
  res.set_content_provider(size, content_type, [kept](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    return sink.write(kept->data() + offset, std::min(length, kept->size() - offset));
  });
}

// An embedded file in the brotli stream the build made of it.
void send_stored_brotli(httplib::Response& res, std::string_view stored, const std::string& content_type) {
  // Only a view is captured, not the bytes: the stored data must outlive the response.
  res.set_header("Content-Encoding", "br");
  res.set_content_provider(stored.size(), content_type,
                           [stored](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(stored.data() + offset, std::min(length, stored.size() - offset));
                           });
}

}  // namespace

// ----------------------------------------------------------------- backend

HttpBackend::HttpBackend() = default;
HttpBackend::~HttpBackend() = default;

// Takes loop_mu_ alone, so it may be called with mu_ held, as slot_locked() does. Code that holds
// loop_mu_ must therefore not take mu_, or the two orders could deadlock.
void HttpBackend::post_to_main(std::function<void()> fn) {
  {
    std::lock_guard lock(loop_mu_);
    if (!exit_code_) {
      posted_.push_back(std::move(fn));
      // A moved-from function may still hold something; clearing it here makes the assignment
      // after the lock act only on work that was not queued.
      fn = nullptr;
    }
    loop_cv_.notify_one();
  }
  // After an exit request the loop runs nothing more: dropping the work here
  // answers the calls it held instead of leaving them waiting.
  fn = nullptr;
}

// The loop is woken under the lock: once it has seen the exit it may return
// and its owner destroy the backend, so nothing here may touch the backend
// after the lock is released.
void HttpBackend::request_exit(int code) {
  exiting_.store(true);
  std::lock_guard lock(loop_mu_);
  // The first request decides: code 3 followed by code 0 leaves 3.
  if (!exit_code_) exit_code_ = code;
  loop_cv_.notify_all();
}

// Runs posted work one piece at a time on the calling thread, with the lock released so that the
// work itself can post more or request the exit.
int HttpBackend::run() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(loop_mu_);
      loop_cv_.wait(lock, [&] { return exit_code_.has_value() || !posted_.empty(); });
      // The exit is looked at before the queue, so work still waiting at that moment is not run
      // but dropped below.
      if (exit_code_) break;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    try {
      fn();
    } catch (...) {
      // Work posted to the loop answers its own calls; nothing may end the loop.
    }
  }
  std::deque<std::function<void()>> dropped;
  int code;
  {
    std::lock_guard lock(loop_mu_);
    // One swap gets everything: with the exit code set, post_to_main() adds nothing more.
    dropped.swap(posted_);
    code = *exit_code_;
  }
  dropped.clear();  // outside the lock: dropping answers the calls they held
  return code;
}

// Answers of one kind are used in the order they were queued. The kind must be open, save or ask,
// the names dialog() looks for; the route turns confirm into ask first.
void HttpBackend::queue_dialog_answer(std::string kind, json::Value answer) {
  std::lock_guard lock(mu_);
  answers_.push_back(QueuedAnswer{std::move(kind), std::move(answer)});
}

// No dialog is shown. The first queued answer of the same kind is used up: with save A, open B,
// open C queued, an open takes B and leaves A and C. With none prepared, ask and confirm answer
// false, open and save answer null.
void HttpBackend::dialog(std::string_view function, Call call) {
  std::string kind(function);
  if (kind == "confirm") kind = "ask";
  json::Value answer = (kind == "ask") ? json::Value(false) : json::Value();
  // Built from the name as called, so a confirm is recorded as confirm although it draws on the
  // ask answers.
  json::Value record_entry = entry(function, call.args);
  {
    std::lock_guard lock(mu_);
    if (kind == "open" || kind == "save" || kind == "ask") {
      for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (it->kind == kind) {
          answer = std::move(it->value);
          answers_.erase(it);
          break;
        }
      }
    }
    if (kind == "message") {
      messages_.push_back(call.args);
    } else if (kind == "ask") {
      record_entry.set("answer", answer);
      questions_.push_back(std::move(record_entry));
    } else if (kind == "open" || kind == "save") {
      record_entry.set("answer", answer);
      file_dialogs_.push_back(std::move(record_entry));
    } else {
      call.reply.err(command_not_found_text(call.command));
      return;
    }
  }
  if (kind == "message") return call.reply.ok("null");
  call.reply.ok(json::to_string(answer));
}

void HttpBackend::notification(std::string_view function, Call call) {
  if (function == "is_permission_granted") return call.reply.ok("true");
  if (function == "request_permission") return call.reply.ok("\"granted\"");
  if (function != "notify") return call.reply.err(command_not_found_text(call.command));
  // The record keeps just the options when the call has them, otherwise all its arguments.
  const json::Value* options = call.args.find("options");
  {
    std::lock_guard lock(mu_);
    notifications_.push_back(options ? *options : call.args);
  }
  call.reply.ok("null");
}

// Nothing is opened: the call is recorded with its arguments and answered with null.
void HttpBackend::opener(std::string_view function, Call call) {
  if (function != "open_url" && function != "open_path" && function != "reveal_item_in_dir") {
    return call.reply.err(command_not_found_text(call.command));
  }
  {
    std::lock_guard lock(mu_);
    opened_.push_back(entry(function, call.args));
  }
  call.reply.ok("null");
}

json::Value HttpBackend::record() const {
  // The lists are copied under one lock, so they show the same moment.
  std::lock_guard lock(mu_);
  json::Value out = json::Value::object({});
  out.set("notifications", json::Value::array(notifications_));
  out.set("messages", json::Value::array(messages_));
  out.set("questions", json::Value::array(questions_));
  out.set("file_dialogs", json::Value::array(file_dialogs_));
  out.set("opened", json::Value::array(opened_));
  return out;
}

// The caller must hold mu_, and may use the returned reference only while it does, since another
// thread's lookup can evict the slot. A page not seen before gets an empty slot. Every lookup
// counts as a sighting, whether it comes from an event, a stream or a new listener.
HttpBackend::PageSlot& HttpBackend::slot_locked(const std::string& page) {
  auto it = pages_.find(page);
  if (it == pages_.end()) {
    if (pages_.size() >= kMaxPages) {
      // Forget the page seen longest ago, with its listeners.
      auto oldest = pages_.begin();
      for (auto i = pages_.begin(); i != pages_.end(); ++i) {
        if (i->second.last_seen < oldest->second.last_seen) oldest = i;
      }
      if (app_) {
        // The listeners are moved out before the slot is erased, then ended on the main loop,
        // where the App's calls are handled. Without this the App would go on delivering to a
        // forgotten page, and deliver_event() would create its slot anew.
        auto listeners = std::move(oldest->second.listeners);
        App* app = app_;
        post_to_main([app, listeners = std::move(listeners)] {
          for (const auto& [event, id] : listeners) app->unlisten(event, id);
        });
      }
      pages_.erase(oldest);
    }
    it = pages_.emplace(page, PageSlot{}).first;
  }
  // A counter rather than a time: two sightings cannot tie, so the oldest page is well defined.
  it->second.last_seen = ++clock_;
  return it->second;
}

void HttpBackend::deliver_event(std::string_view window, const json::Value& handler, std::string message_json) {
  json::Value page, own_handler;
  // The route tagged the handler with its page; the pair is taken apart here, so the page gets
  // back the handler it sent. An untagged handler goes to the slot with the empty name.
  if (!untag_handler(handler, page, own_handler)) {
    page = json::Value("");
    own_handler = handler;
  }
  // message_json is spliced in as it is and must be valid JSON.
  std::string data = "{\"handler\":" + json::to_string(own_handler) + ",\"event\":" + message_json + "}";
  {
    std::lock_guard lock(mu_);
    PageSlot& slot = slot_locked(page.is_string() ? page.as_string() : json::to_string(page));
    slot.queue.push_back(std::move(data));
    while (slot.queue.size() > kMaxQueuedEvents) slot.queue.pop_front();
  }
  // Streams of all pages wait on the same condition, so all are woken; each one's predicate looks
  // at its own queue and the others go back to waiting.
  events_cv_.notify_all();
}

HttpBackend::StreamRead HttpBackend::take_events(const std::string& page, std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  StreamRead out;
  // The predicate looks up the slot, which also refreshes last_seen: a page whose stream keeps
  // asking stays clear of eviction although no events arrive for it.
  events_cv_.wait_for(lock, wait, [&] { return stopping_ || !slot_locked(page).queue.empty(); });
  out.stopping = stopping_;
  // Looked up again, because the predicate skips the lookup when stopping_ is set and the slot may
  // not exist yet.
  PageSlot& slot = slot_locked(page);
  while (!slot.queue.empty()) {
    out.messages.push_back(std::move(slot.queue.front()));
    slot.queue.pop_front();
  }
  return out;
}

// Remembers what to unlisten when the page is evicted.
void HttpBackend::note_listener(const std::string& page, std::string event, uint64_t id) {
  std::lock_guard lock(mu_);
  slot_locked(page).listeners.emplace_back(std::move(event), id);
}

void HttpBackend::stop_streams() {
  {
    std::lock_guard lock(mu_);
    // Set under the lock, so a stream between testing the predicate and going to sleep cannot miss
    // the notification.
    stopping_ = true;
  }
  events_cv_.notify_all();
}

// ------------------------------------------------------------------ helpers

std::string inject_init_script(std::string html) {
  static constexpr std::string_view tag = "<script src=\"/__shell/init.js\"></script>";
  // The first "<head" that opens an element (not "<header").
  for (std::size_t pos = html.find("<head"); pos != std::string::npos; pos = html.find("<head", pos + 5)) {
    // In "<header>" the character after "<head" is an e, so the search goes on; in "<head
    // lang=..." it is a space, and the tag goes in after the closing bracket. There it comes
    // before the page's other head scripts, which may need what it sets up.
    std::size_t after = pos + 5;
    if (after < html.size() && (html[after] == '>' || html[after] == ' ' || html[after] == '\t' ||
                                html[after] == '\n' || html[after] == '\r')) {
      std::size_t close = html.find('>', after);
      if (close == std::string::npos) break;
      html.insert(close + 1, tag);
      return html;
    }
  }
  // With no usable head element the script goes in front of the whole text.
  html.insert(0, tag);
  return html;
}

// All bytes are compared even after a difference, so the time taken does not tell how much of a
// guess was right. Different lengths are answered at once.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string random_token() {
  std::random_device rd;
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 4; ++i) {
    // Each of the four 32-bit values gives eight hex digits, lowest first: 0x1234abcd becomes
    // dcba4321. The token has 32 digits, 128 bits.
    uint32_t v = rd();
    for (int j = 0; j < 8; ++j) {
      out += hex[v & 15];
      v >>= 4;
    }
  }
  return out;
}

// ------------------------------------------------------------------- bridge

HttpBridge::HttpBridge(HttpBackend& backend, App& app, ServerOptions options)
    : backend_(backend), app_(app), options_(std::move(options)) {
  if (options_.token.empty()) options_.token = random_token();
  if (!options_.assets) options_.assets = &manifest::embedded_assets();
  // The backend needs the App to end the listeners of evicted pages, and keeps its address, so the
  // App must outlive that use.
  backend_.set_app(&app_);
}

// The handlers and the listening thread use this object, so they must have ended before its
// members go.
HttpBridge::~HttpBridge() { stop(); }

// Call it after start() has succeeded, since port_ is settled there. The result contains the
// token.
std::string HttpBridge::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + options_.token;
}

bool HttpBridge::host_allowed(const std::string& host) const {
  const std::string port = ":" + std::to_string(port_);
  return host == "127.0.0.1" + port || host == "localhost" + port;
}

bool HttpBridge::origin_allowed(const std::string& origin) const {
  const std::string port = ":" + std::to_string(port_);
  return origin == "http://127.0.0.1" + port || origin == "http://localhost" + port;
}

// The order matters: routes are in place before any request can arrive, and start_connections()
// needs the bound socket to widen its backlog. A failed bind returns before any thread is started.
Status HttpBridge::start() {
  server_ = std::make_unique<GuardedServer>();
  routes();
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return Error{"cannot bind 127.0.0.1"};
  } else {
    if (!server_->bind_to_port("127.0.0.1", options_.port)) {
      return Error{"cannot bind 127.0.0.1:" + std::to_string(options_.port)};
    }
    port_ = options_.port;
  }
  server_->start_connections();
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return ok_status();
}

void HttpBridge::stop() {
  // Streams are told first, so that they leave take_events() at once. The listener is then stopped
  // and joined, so no new connection comes in while close_connections() joins the workers. A
  // worker may be waiting for a command's answer, so the main loop must still answer such calls or
  // drop them. Calling stop() twice does no harm.
  backend_.stop_streams();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  if (server_) server_->close_connections();
}

void HttpBridge::routes() {
  using httplib::Request;
  using httplib::Response;
  // The library tries the handlers of a method in the order they were added, so the catch-all GET
  // must stay last or it would take the other GET routes.
  httplib::Server& s = *server_;

  // A refused request may still have a body on its way: it is never read,
  // and the connection ends after the answer.
  auto refuse = [](Response& res, std::string text, int status = 403) {
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(std::move(text), "text/plain; charset=utf-8");
  };

  s.set_pre_routing_handler([this, refuse](const Request& req, Response& res) {
    if (!host_allowed(req.get_header_value("Host"))) {
      refuse(res, "Forbidden: host not allowed");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A missing Origin is accepted, because browsers leave it out of ordinary page loads.
    if (req.has_header("Origin") && !origin_allowed(req.get_header_value("Origin"))) {
      refuse(res, "Forbidden: origin not allowed");
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool guarded = req.path.rfind("/__ipc/", 0) == 0 || req.path.rfind("/__bridge/", 0) == 0 ||
                         req.path.rfind("/__test/", 0) == 0;
    // Only guarded routes take a body, so no body is read without the token.
    if (!guarded && req.method != "GET" && req.method != "HEAD") {
      refuse(res, "Method not allowed", 405);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (guarded) {
      // The query parameter is there for callers that cannot set headers, such as a browser's
      // EventSource. If the header is present it alone counts.
      std::string token = req.has_header("X-Brevaan-Token") ? req.get_header_value("X-Brevaan-Token")
                                                             : req.get_param_value("token");
      if (!same_secret(token, options_.token)) {
        refuse(res, "Forbidden: missing or wrong token");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    res.set_header("Cache-Control", "no-store");
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // One command call, answered when the core answers it.
  s.Post(R"(/__ipc/(.+))", [this](const Request& req, Response& res) {
    json::Value args = json::Value::object({});
    if (!req.body.empty()) {
      auto parsed = json::parse(req.body);
      if (!parsed) {
        std::string text;
        // The text is written as a JSON string because answer_body() splices it in unquoted.
        json::write_string(text, "invalid JSON body: " + parsed.error());
        res.status = 400;
        send_uncompressed(res, answer_body(false, text), "application/json");
        return;
      }
      args = std::move(*parsed);
    }
    if (backend_.reads_on_connections()) {
      // A read is answered right here, on this connection's thread.
      std::optional<std::pair<bool, std::string>> here;
      // A call that is destroyed unanswered answers itself. When the read is declined, this flag
      // makes the reply ignore that answer, which would otherwise be taken for the result and keep
      // the call from the main loop.
      bool declined = false;
      {
        // The reply refers to locals by reference, so it must be used up before this handler
        // returns. The inner block destroys the call before here is examined.
        Call call;
        call.window = "main";
        call.origin = Origin::Local;
        call.command = req.matches[1];
        call.args = std::move(args);
        call.reply = Reply([&here, &declined](bool ok, std::string json_text) {
          if (!declined) here.emplace(ok, std::move(json_text));
        });
        if (!app_.answer_read_here(call)) {
          // Not a read: it goes to the main loop below, as every other call.
          declined = true;
          // The arguments are taken back for the second attempt, so answer_read_here() must leave
          // them whole when it returns false.
          args = std::move(call.args);
        }
      }  // (a read taken and left unanswered answers as it goes)
      if (here) {
        send_uncompressed(res, answer_body(here->first, here->second), "application/json");
        return;
      }
    }
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto answered = promise->get_future();
    // std::function needs a copyable callable; holding the call by shared pointer makes the posted
    // lambda copyable without copying the call.
    auto call = std::make_shared<Call>();
    call->window = "main";
    call->origin = Origin::Local;
    call->command = req.matches[1];
    call->args = std::move(args);
    const std::string page = req.get_header_value("X-Brevaan-Page");
    const bool is_listen = call->command == "plugin:event|listen";
    std::string event;
    if (is_listen) {
      // A listener of several events is ended by its first.
      if (const json::Value* e = call->args.find("event"); e && e->is_string()) {
        event = e->as_string();
      } else if (e && e->is_array() && !e->as_array().empty() && e->as_array().front().is_string()) {
        event = e->as_array().front().as_string();
      }
      // Puts the page into the handler, so that deliver_event() can find the right slot. The page
      // name must equal the one the stream passes as its page parameter.
      tag_listen_call(*call, json::Value(page));
    }
    call->reply = Reply([promise, is_listen, page, event, this](bool ok, std::string json_text) {
      // Noted before the promise is set, so the listener is on record by the time the page learns
      // its id. A refused listen leaves nothing to end.
      if (is_listen && ok) {
        auto id = json::parse(json_text);
        if (id && id->kind() == json::Kind::UInt) backend_.note_listener(page, event, id->as_uint());
      }
      promise->set_value({ok, std::move(json_text)});
    });
    // The loop's work holds the only reference: work dropped after an exit
    // request takes the call with it, which answers it.
    backend_.post_to_main([this, call = std::move(call)] { app_.handle_call(std::move(*call)); });
    // Blocks this worker, with no time limit, until the main loop answers the call or drops it.
    auto [ok, json_text] = answered.get();
    send_uncompressed(res, answer_body(ok, json_text), "application/json");
  });

  // Events of one page as server-sent events.
  s.Get("/__bridge/events", [this](const Request& req, Response& res) {
    const std::string page = req.get_param_value("page");
    res.set_header("X-Accel-Buffering", "no");
    struct StreamState {
      bool first = true;
      std::chrono::steady_clock::time_point last_write = std::chrono::steady_clock::now();
    };
    // The provider is called again for each chunk, so what it remembers between calls lives in
    // this shared state.
    auto state = std::make_shared<StreamState>();
    res.set_chunked_content_provider(
        "text/event-stream", [this, page, state](std::size_t, httplib::DataSink& sink) {
          if (state->first) {
            state->first = false;
            // A line that starts with a colon is a comment in server-sent events and the page
            // ignores it. Sending it at once lets the page see the stream open before there is an
            // event.
            static constexpr std::string_view hello = ": connected\n\n";
            return sink.write(hello.data(), hello.size());
          }
          auto read = backend_.take_events(page, std::chrono::duration_cast<std::chrono::milliseconds>(kStreamCheck));
          if (read.stopping) {
            sink.done();
            return false;
          }
          // For a stream this also tests the flag that start_stream() sets when there are too many
          // streams, which is how an older one comes to end.
          if (!sink.is_writable()) return false;  // the page went away, or a newer stream took over
          std::string out;
          // Each message takes one data line and a blank line to end it, so its JSON text must
          // contain no raw line break. Several waiting events go out in one write.
          for (const auto& m : read.messages) out += "data: " + m + "\n\n";
          const auto now = std::chrono::steady_clock::now();
          if (out.empty()) {
            // Returning true without writing makes the library call the provider again.
            if (now - state->last_write < kKeepAlive) return true;
            out = ": keep-alive\n\n";
          }
          state->last_write = now;
          return sink.write(out.data(), out.size());
        });
  });

  s.Get("/__shell/init.js", [](const Request&, Response& res) {
    // Put together on the first request and then kept; the language makes this safe when several
    // threads ask at once.
    static const std::string script =
        transport_script(Transport::Http) + "\n" + manifest::page_scripts();
    send_uncompressed(res, script, "text/javascript; charset=utf-8");
  });

  s.Post("/__test/dialog", [this](const Request& req, Response& res) {
    auto parsed = json::parse(req.body);
    if (!parsed || !parsed->is_object() || parsed->as_object().size() != 1) {
      res.status = 400;
      res.set_content("expected one of {\"open\": …}, {\"save\": …}, {\"ask\": …}", "text/plain");
      return;
    }
    const auto& [kind, value] = parsed->as_object().front();
    if (kind != "open" && kind != "save" && kind != "ask" && kind != "confirm") {
      res.status = 400;
      res.set_content("unknown dialog kind " + kind, "text/plain");
      return;
    }
    backend_.queue_dialog_answer(kind == "confirm" ? "ask" : kind, value);
    res.set_content("{\"ok\":null}", "application/json");
  });

  s.Post("/__test/menu", [this](const Request& req, Response& res) {
    auto parsed = json::parse(req.body);
    const json::Value* id = parsed && parsed->is_object() ? parsed->find("id") : nullptr;
    if (!id || !id->is_string()) {
      res.status = 400;
      res.set_content("expected {\"id\": \"<menu item>\"}", "text/plain");
      return;
    }
    std::string item = id->as_string();
    const bool closing = item == "quit" || item == "close_window";
    // Both forms are accepted: save becomes menu_save, and menu_save stays as it is.
    if (!closing && item.rfind("menu_", 0) != 0) item = "menu_" + item;
    // Shared with the posted work, which may still run after this handler has given up waiting and
    // returned.
    auto done = std::make_shared<std::promise<void>>();
    auto fired = done->get_future();
    backend_.post_to_main([this, item, closing, done] {
      if (closing) {
        if (options_.close_request) options_.close_request(item);
      } else if (options_.fire_menu) {
        options_.fire_menu(item);
      }
      done->set_value();
    });
    if (fired.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      res.status = 503;
      res.set_content("the main loop did not run the menu item", "text/plain");
      return;
    }
    res.set_content("{\"ok\":null}", "application/json");
  });

  s.Get("/__test/record", [this](const Request&, Response& res) {
    send_uncompressed(res, json::to_string(backend_.record()), "application/json");
  });

  // Everything else: the embedded web application. A browser that takes
  // brotli gets the files as the build compressed them, without unpacking.
  s.Get(R"(/.*)", [this](const Request& req, Response& res) {
    manifest::AssetResponse asset = manifest::serve_asset(*options_.assets, req.target, manifest::kContentSecurityPolicy,
                                                          accepts_encoding(req, "br"));
    res.status = asset.status;
    // The same address gives brotli or plain bytes depending on the request, so a cache must keep
    // the two apart.
    res.set_header("Vary", "Accept-Encoding");
    for (const auto& [name, value] : asset.headers) res.set_header(name, value);
    // Stored bytes go out unchanged, so the script tag is added just to HTML that comes back as a
    // plain body.
    if (!asset.brotli.empty()) return send_stored_brotli(res, asset.brotli, asset.content_type);
    std::string body = std::move(asset.body);
    if (asset.content_type.rfind("text/html", 0) == 0) body = inject_init_script(std::move(body));
    send_uncompressed(res, std::move(body), asset.content_type);
  });
}

}  // namespace brevaan::shell::http
