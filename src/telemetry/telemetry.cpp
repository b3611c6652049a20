/*
 * Collects usage events in a bounded queue in memory and posts them as JSON batches, unless the
 * user has opted out. init_telemetry reads the stored identity and the crash text and builds the
 * shared TelemetryState; the record methods append events, and flush takes a batch off the front,
 * sends it, and puts it back when a retry may help. TelemetryThreads runs flush after a first
 * delay and at each heartbeat, and can send a closing batch. One mutex guards the state's queue,
 * screen and opt-out, and flush lets go of it before counting rows and sending.
 */
#include "telemetry/telemetry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include "base/files.h"
#include "base/http_client.h"
#include "base/log.h"
#include "base/time_bound.h"
#include "database/rows.h"
#include "database/state.h"
#include "net/vendor.h"
#include "records/settings.h"

namespace brevaan {

namespace fs = std::filesystem;

const char* telemetry_os() { return "linux"; }

// Settled when the program is built, not by asking the machine: a 32-bit x86 build on a 64-bit
// processor reports "x86".
const char* telemetry_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

// Counts UTF-8 sequences, not bytes, so that a cut never splits a character. The lead byte gives
// the length: 0xC3 shifted right by 5 is 6, so two bytes; 0xE2 shifted right by 4 is 0xE, so
// three. A byte that can lead no sequence counts as one character by itself, which keeps the loop
// moving over text that is not UTF-8.
std::string first_chars(const std::string& text, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence broken off at the end of the text is taken as far as it goes, so i stays within
    // the size.
    if (i + len > text.size()) len = text.size() - i;
    i += len;
    ++count;
  }
  return text.substr(0, i);
}

namespace {

// The part of a zoneinfo path after "zoneinfo/", when it looks like an IANA name.
std::optional<std::string> zone_from_path(const std::string& path) {
  auto pos = path.find("zoneinfo/");
  if (pos == std::string::npos) return std::nullopt;
  // 9 is the length of "zoneinfo/". From "/usr/share/zoneinfo/posix/Europe/Paris" this leaves
  // "posix/Europe/Paris", and the loop below then takes off "posix/".
  std::string name = path.substr(pos + 9);
  for (const char* prefix : {"posix/", "right/"}) {
    if (name.rfind(prefix, 0) == 0) name = name.substr(std::strlen(prefix));
  }
  if (name.empty()) return std::nullopt;
  return name;
}

// Checks the characters and the length only; whether such a zone exists is not looked up.
bool looks_like_zone(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+')) return false;
  }
  return true;
}

}  // namespace

// Asks three sources in turn and takes the first that gives a name: the TZ variable, the target of
// the /etc/localtime link, then the first line of /etc/timezone. None is returned when all three
// fail, and flush then writes the timezone as null.
std::optional<std::string> system_timezone() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string v = tz[0] == ':' ? tz + 1 : tz;
    if (auto z = zone_from_path(v)) return z;
    // The slash tells a zone name from a POSIX rule: "Europe/Paris" is taken, while "CET-1CEST"
    // passes the character check but has no slash, so the search goes on to the files.
    if (looks_like_zone(v) && v.find('/') != std::string::npos) return v;
    if (v == "UTC" || v == "Etc/UTC") return std::string("UTC");
  }
  std::error_code ec;
  // When /etc/localtime is a plain file instead of a link, read_symlink sets ec and the next
  // source is tried.
  fs::path target = fs::read_symlink("/etc/localtime", ec);
  if (!ec) {
    if (auto z = zone_from_path(target.string())) return z;
  }
  std::ifstream in("/etc/timezone");
  std::string line;
  if (in && std::getline(in, line)) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (looks_like_zone(line)) return line;
  }
  return std::nullopt;
}

// ------------------------------------------------------------------ state

TelemetryState::TelemetryState(fs::path config_path, Identity identity, std::string app_version,
                               std::optional<std::string> timezone)
    : config_path_(std::move(config_path)),
      install_id_(std::move(identity.install_id)),
      opt_out_(identity.opt_out),
      damaged_(identity.damaged),
      app_version_(std::move(app_version)),
      session_id_(clock::new_uuid()),
      session_started_at_(clock::now()),
      timezone_(std::move(timezone)) {}

// The caller must hold mu_. A full queue loses its oldest events, so the newest one always gets
// in.
void TelemetryState::push_locked(TelemetryEvent event) {
  while (events_.size() >= kMaxQueuedEvents) events_.pop_front();
  events_.push_back(std::move(event));
}

// Takes the event as it is, without bound_event; init_telemetry shortens the crash text before
// handing it over.
void TelemetryState::queue_at_start(TelemetryEvent event) {
  std::lock_guard lock(mu_);
  if (opt_out_) return;
  push_locked(std::move(event));
}

namespace {
// Whatever a caller hands in, an event stays small: the queue and every batch
// keep a bound in bytes, not only in events.
void bound_event(std::optional<std::string>& name, std::optional<json::Value>& meta) {
  // size() counts bytes while first_chars counts characters, so a name over the limit in bytes
  // alone comes back whole. At four bytes a character at most, the result stays within four times
  // kMaxNameChars bytes.
  if (name && name->size() > kMaxNameChars) *name = first_chars(*name, kMaxNameChars);
  // A value that is too large is dropped whole, since a JSON text cut in the middle could no
  // longer be read.
  if (meta && json::to_string(*meta).size() > kMaxMetaBytes) meta.reset();
}
}  // namespace

void TelemetryState::record_event(std::string type, std::optional<std::string> name,
                                  std::optional<json::Value> meta) {
  {
    std::lock_guard lock(mu_);
    // An early way out that spares the measuring below when nothing is to be recorded.
    if (opt_out_) return;
  }
  bound_event(name, meta);  // outside the lock: a large value takes a while to measure
  std::lock_guard lock(mu_);
  // Asked again because the user may have opted out while the lock was free; without this the
  // event would land in the queue that set_opt_out has just emptied.
  if (opt_out_) return;
  push_locked(TelemetryEvent{std::move(type), std::move(name), std::move(meta), std::nullopt,
                             clock::now_rfc3339()});
}

namespace {
int64_t whole_seconds(clock::TimePoint from, clock::TimePoint to) {
  // Part seconds are cut off, so 2.9 seconds give 2. A clock set back between the two moments
  // would give a negative span, which becomes 0.
  auto s = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
  return s < 0 ? 0 : static_cast<int64_t>(s);
}
}  // namespace

// An event is queued for the screen being left, since only then is its duration known; the screen
// now shown is merely remembered. The last screen of a session has no successor, so a closing
// flush queues that one.
void TelemetryState::record_screen_view(const std::string& full_screen) {
  const std::string screen = first_chars(full_screen, kMaxNameChars);
  std::lock_guard lock(mu_);
  if (opt_out_) return;
  auto now = clock::now();
  if (current_screen_ && screen_started_at_) {
    // Both names were shortened in the same way, so they compare fairly. Showing the same screen
    // again keeps its first start time, and the time goes on counting as one view.
    if (*current_screen_ == screen) return;
    push_locked(TelemetryEvent{"screen_view", *current_screen_, std::nullopt,
                               whole_seconds(*screen_started_at_, now), clock::format_rfc3339(now)});
  }
  current_screen_ = screen;
  screen_started_at_ = now;
}

bool TelemetryState::opt_out() const {
  std::lock_guard lock(mu_);
  return opt_out_;
}

// Changes the choice in memory under the lock and writes the file after letting go of it, so that
// a slow disk does not hold up the threads that record events.
void TelemetryState::set_opt_out(bool opt_out) {
  std::string id;
  {
    std::lock_guard lock(mu_);
    opt_out_ = opt_out;
    if (opt_out) {
      events_.clear();
      // Marks batches already taken off the queue as stale. opt_out_ alone would not do: a user
      // who opts out and in again during a send leaves it false, yet the older events must not
      // come back.
      ++opt_out_generation_;
    }
    // A damaged file held no usable identity: choosing again starts a new one.
    if (damaged_ || install_id_.empty()) {
      install_id_ = clock::new_uuid();
      damaged_ = false;
    }
    id = install_id_;
  }
  write_config(id, opt_out);
}

// Takes its values as arguments instead of reading the fields, so set_opt_out can call it without
// holding mu_.
void TelemetryState::write_config(const std::string& install_id, bool opt_out) const {
  (void)base::write_file_atomically(config_path_, write_telemetry_config(TelemetryConfig{install_id, opt_out}));
}

std::vector<TelemetryEvent> TelemetryState::queued() const {
  std::lock_guard lock(mu_);
  return {events_.begin(), events_.end()};
}

std::string TelemetryState::install_id() const {
  std::lock_guard lock(mu_);
  return install_id_;
}

// ------------------------------------------------------------------ flush

namespace {

// Writes the comma before every key but the first, so an absent optional field leaves no stray
// comma behind.
void write_key(std::string& out, bool& first, const char* key) {
  if (!first) out += ',';
  first = false;
  json::write_string(out, key);
  out += ':';
}

void write_event(std::string& out, const TelemetryEvent& e) {
  // Keys in ascending byte order; absent fields are left out.
  bool first = true;
  out += '{';
  if (e.duration_seconds) {
    write_key(out, first, "duration_seconds");
    json::write_i64(out, *e.duration_seconds);
  }
  if (e.meta) {
    write_key(out, first, "meta");
    json::write_value(out, *e.meta);  // objects hold their members sorted
  }
  if (e.name) {
    write_key(out, first, "name");
    json::write_string(out, *e.name);
  }
  write_key(out, first, "occurred_at");
  json::write_string(out, e.occurred_at);
  write_key(out, first, "type");
  json::write_string(out, e.type);
  out += '}';
}

void write_opt_text(std::string& out, const std::optional<std::string>& v) {
  if (v) json::write_string(out, *v);
  else out += "null";
}

// No answer, a server error or 429 (too many requests) may pass with time. Other statuses, such as
// 400 or 404, would meet the same batch with the same refusal.
bool retryable(const TelemetrySendResult& r) { return !r.answered || r.status >= 500 || r.status == 429; }

// What a batch holds besides its events, at most: the install and session
// objects (short, fixed texts) and the usage counts.
constexpr std::size_t kBatchFrameBytes = 2 * 1024;

}  // namespace

// Works in three steps: under the lock it takes a batch and copies what the body needs, without
// the lock it counts rows and sends, and under the lock again it may put the batch back. Events
// leave the queue before the send, so two flushes running at once cannot carry the same event. One
// call sends one batch at most; what does not fit stays queued.
void TelemetryState::flush(bool closing, DatabaseState* db, const TelemetrySender& sender) {
  std::vector<TelemetryEvent> batch;
  std::string events_text, install, session;
  uint64_t generation = 0;
  {
    std::lock_guard lock(mu_);
    if (opt_out_) {
      events_.clear();
      return;
    }
    auto now = clock::now();
    if (closing && current_screen_ && screen_started_at_) {
      push_locked(TelemetryEvent{"screen_view", *current_screen_, std::nullopt,
                                 whole_seconds(*screen_started_at_, now), clock::format_rfc3339(now)});
      // Forgotten once queued, so a later flush does not report the same view twice.
      current_screen_.reset();
      screen_started_at_.reset();
    }
    // A closing flush goes on even without events, because the session's end and duration are
    // worth sending by themselves.
    if (!closing && events_.empty()) return;

    // Built by hand with the keys in ascending byte order, as in write_event; a new key has to go
    // in at its sorted place.
    session = "{\"app_version\":";
    json::write_string(session, app_version_);
    session += ",\"duration_minutes\":";
    // Whole minutes, rounded down: a session of 125 seconds gives 2. While the session still runs,
    // the duration and the end are null.
    if (closing) json::write_i64(session, whole_seconds(session_started_at_, now) / 60);
    else session += "null";
    session += ",\"ended_at\":";
    if (closing) json::write_string(session, clock::format_rfc3339(now));
    else session += "null";
    session += ",\"id\":";
    json::write_string(session, session_id_);
    session += ",\"os_version\":null,\"started_at\":";
    json::write_string(session, clock::format_rfc3339(session_started_at_));
    session += ",\"timezone\":";
    write_opt_text(session, timezone_);
    session += '}';

    install = "{\"arch\":";
    json::write_string(install, telemetry_arch());
    install += ",\"id\":";
    json::write_string(install, install_id_);
    install += ",\"os\":";
    json::write_string(install, telemetry_os());
    install += '}';

    // As many events as fit both bounds; one event always fits (each is small).
    std::size_t room = kMaxBatchBytes - kBatchFrameBytes;
    std::string text;
    while (!events_.empty() && batch.size() < kMaxBatchEvents) {
      text.clear();
      write_event(text, events_.front());
      // The comma goes in before the measuring, so that it counts against the room too. With 100
      // bytes left, an event of 60 leaves 40; a next one of 39 and its comma fill that exactly,
      // and the one after stays at the front of the queue.
      if (!batch.empty()) text.insert(text.begin(), ',');
      if (text.size() > room && !batch.empty()) break;
      // room is unsigned: without the min, a first event larger than the room would wrap it round
      // to a huge number and lift the bound for the rest.
      room -= std::min(room, text.size());
      events_text += text;
      batch.push_back(std::move(events_.front()));
      events_.pop_front();
    }
    // Read under the same lock that took the events, so an opt-out after this point shows as a
    // different number.
    generation = opt_out_generation_;
  }

  // Usage counts: only when the database is free at this very moment.
  std::optional<TelemetryUsage> usage;
  if (db) {
    // Telemetry does not wait for the database: when another thread holds it, the body goes
    // without "usage". The guard ends with this block, so the database is free again before the
    // send.
    if (auto guard = db->try_lock()) {
      TelemetryUsage u;
      auto inv = db::query_count(guard->connection(), "SELECT COUNT(*) FROM invoices");
      auto off = db::query_count(guard->connection(), "SELECT COUNT(*) FROM offertes");
      u.invoice_count = inv ? inv.value() : 0;
      u.offerte_count = off ? off.value() : 0;
      usage = u;
    }
  }

  std::string body = "{\"events\":[";
  body += events_text;
  body += "],\"install\":";
  body += install;
  body += ",\"session\":";
  body += session;
  if (usage) {
    body += ",\"usage\":{\"invoice_count\":";
    json::write_i64(body, usage->invoice_count);
    body += ",\"offerte_count\":";
    json::write_i64(body, usage->offerte_count);
    body += '}';
  }
  body += '}';

  // mu_ is not held here, so events can be recorded and the user can opt out while the request is
  // under way.
  TelemetrySendResult r = sender(body, closing ? kClosingSendTimeout : kSendTimeout);
  if (r.answered && r.status < 400) {
    log_info("[Telemetry] flush ok (" + std::to_string(batch.size()) + " events" + (closing ? ", closing" : "") +
             ")");
    return;
  }
  log_error("[Telemetry] flush failed: " + r.error);
  if (!retryable(r)) return;  // refused for good: sending it again would not help

  std::lock_guard lock(mu_);
  // The user opted out while this batch was on its way: it stays gone.
  if (opt_out_ || opt_out_generation_ != generation) return;
  // Going backwards with push_front keeps the order: a batch of a, b before a queue of c puts b in
  // front, then a, giving a, b, c. When that is more than the queue may hold, the trimming after
  // it takes the oldest, which are the returned events themselves.
  for (auto it = batch.rbegin(); it != batch.rend(); ++it) events_.push_front(std::move(*it));
  while (events_.size() > kMaxQueuedEvents) events_.pop_front();
}

// The returned function keeps the bare pointer, so the flag must outlive every use of it.
// TelemetryThreads passes its own stopping_ and joins its threads before that member goes.
TelemetrySender vendor_telemetry_sender(const std::atomic<bool>* cancel) {
  return [cancel](const std::string& body, std::chrono::milliseconds timeout) {
    // Fetched anew for each send instead of being captured once.
    net::VendorSettings s = net::vendor_settings();
    http::Request req;
    req.method = "POST";
    req.url = s.telemetry_url;
    req.headers = {"Content-Type: application/json", "X-Telemetry-Key: " + s.telemetry_key};
    req.body = body;
    req.connect_timeout_ms = static_cast<long>(timeout.count());
    req.timeout_ms = static_cast<long>(timeout.count());
    req.max_body = 64 * 1024;
    req.ca_file = s.ca_file;
    req.cancel = cancel;
    TelemetrySendResult out;
    auto resp = http::send(req);
    if (!resp) {
      out.error = resp.error();
      return out;
    }
    out.answered = true;
    out.status = resp.value().status;
    // An error status still counts as answered; the text is for flush's log line, while the status
    // decides about a retry.
    if (out.status >= 400) out.error = "HTTP status " + std::to_string(out.status);
    return out;
  };
}

// ------------------------------------------------------------------ threads

TelemetryThreads::TelemetryThreads(std::shared_ptr<TelemetryState> state, std::shared_ptr<DatabaseState> db)
    : state_(std::move(state)), db_(std::move(db)), sender_(vendor_telemetry_sender(&stopping_)) {}

// Waits for both threads, including a flush that is under way. They use this object's members, so
// they must have ended before those are destroyed.
TelemetryThreads::~TelemetryThreads() {
  {
    std::lock_guard lock(mu_);
    // Set under mu_ although it is atomic: otherwise a thread that has just found it false, but
    // does not wait yet, could miss the notification and sleep its full time.
    stopping_ = true;
  }
  cv_.notify_all();
  if (first_.joinable()) first_.join();
  if (heartbeat_.joinable()) heartbeat_.join();
}

void TelemetryThreads::start() {
  std::lock_guard lock(mu_);
  // Makes a second call harmless; assigning to a std::thread that still runs would end the
  // program.
  if (started_ || stopping_) return;
  started_ = true;
  // std::thread throws when no thread can be made; the program cannot go on.
  first_ = std::thread([this] {
    if (sleep_for(kFirstFlushDelay)) flush();
  });
  // The pause begins after the flush before it has returned, so a slow send pushes the next one
  // back and the heartbeat never overlaps itself.
  heartbeat_ = std::thread([this] {
    while (sleep_for(kHeartbeatInterval)) flush();
  });
}

bool TelemetryThreads::started() const {
  std::lock_guard lock(mu_);
  return started_;
}

// True when the full time has passed, false when the object is being destroyed. The condition is
// checked on every wake-up, so a spurious one does not cut the sleep short.
bool TelemetryThreads::sleep_for(std::chrono::seconds d) {
  std::unique_lock lock(mu_);
  return !cv_.wait_for(lock, d, [this] { return stopping_.load(); });
}

void TelemetryThreads::flush() { state_->flush(false, db_.get(), sender_); }

// Returns true when the closing flush has finished within the bound, whether or not the server
// took the batch, and false when the wait ran out. The detached thread may then still be running,
// so it holds its own copies of state, db and sender. Whatever the sender points to must live as
// long as that thread.
bool TelemetryThreads::send_closing_batch(const TelemetrySender& sender, std::chrono::milliseconds bound) {
  struct Closing {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared, not on the stack: after a timeout this function returns, and the thread still locks
  // the mutex and sets done.
  auto closing = std::make_shared<Closing>();
  // std::thread throws when no thread can be made; the program cannot go on.
  std::thread([closing, state = state_, db = db_, sender] {
    state->flush(true, db.get(), sender);
    std::lock_guard lock(closing->mu);
    closing->done = true;
    closing->cv.notify_all();
  }).detach();
  std::unique_lock lock(closing->mu);
  return closing->cv.wait_for(lock, bound, [&] { return closing->done; });
}

// ------------------------------------------------------------------ start-up

namespace {

enum class ReadOutcome { Read, Missing, Failed };

// Keeps a missing file apart from one that cannot be read, because the caller makes a new identity
// for the first and must not overwrite the second. The bound is 16 MiB.
ReadOutcome read_whole_file(const fs::path& path, std::string& out) {
  const int e = base::read_small_regular_file(path, out, 16 * 1024 * 1024);
  if (e == 0) return ReadOutcome::Read;
  return e == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
}

// Text of nothing but blanks gives an empty string, which init_telemetry takes as no crash to
// report.
std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

namespace {

// What the start reads and writes of telemetry's files in the roaming folder.
struct TelemetryFiles {
  TelemetryState::Identity identity;
  std::optional<std::string> crash;  // the crash log's text, once read and removed
};

void read_telemetry_files(const fs::path& dir, const fs::path& config_path, const fs::path& crash_log_path,
                          TelemetryFiles& out) {
  base::reading_in(dir.string());
  std::error_code ec;
  fs::create_directories(dir, ec);

  TelemetryState::Identity& identity = out.identity;
  std::string text;
  bool write_new = false;
  // Three cases: a missing file means a first start, with a new id and telemetry on; a file that
  // cannot be read or parsed counts as opted out, since the user's choice is unknown; a good one
  // is taken over. Only the first case writes, so a damaged file stays as it is until set_opt_out
  // replaces it.
  switch (read_whole_file(config_path, text)) {
    case ReadOutcome::Missing:
      identity.install_id = clock::new_uuid();
      identity.opt_out = false;
      write_new = true;
      break;
    case ReadOutcome::Failed:
      identity.opt_out = true;
      identity.damaged = true;
      break;
    case ReadOutcome::Read:
      if (json::utf8_fault(text) != std::string_view::npos) {
        identity.opt_out = true;
        identity.damaged = true;
      } else if (auto cfg = read_telemetry_config(text)) {
        identity.install_id = cfg.value().install_id;
        identity.opt_out = cfg.value().opt_out;
      } else {
        identity.opt_out = true;
        identity.damaged = true;
      }
      break;
  }
  if (write_new) {
    (void)base::write_file_atomically(config_path,
                                      write_telemetry_config(TelemetryConfig{identity.install_id, false}));
  }
  std::string crash;
  base::reading_in(crash_log_path.parent_path().string());
  if (read_whole_file(crash_log_path, crash) == ReadOutcome::Read) {
    out.crash = std::move(crash);
    // Removed once read, so the next start does not report the same crash again. An error from the
    // removal is ignored.
    fs::remove(crash_log_path, ec);
  }
}

// How long the start waits for the roaming folder: as long as for config.json.
constexpr std::chrono::milliseconds kTelemetryFilesBound{3000};

}  // namespace

// Always returns a state, even when the folder fails; telemetry is then merely switched off. The
// files are read first because the state's constructor needs the identity, and the start events
// are queued last.
std::shared_ptr<TelemetryState> init_telemetry(const std::optional<fs::path>& roaming_dir,
                                               const fs::path& crash_log_path, std::string app_version,
                                               bool roaming_answers) {
  fs::path dir = roaming_dir ? *roaming_dir : fs::path(".");
  fs::path config_path = dir / kTelemetryFileName;

  // On a roaming folder that does not answer the user's choice is unknown:
  // nothing is sent this run, and the files are left as they are.
  auto files = std::make_shared<TelemetryFiles>();
  // Copied from files only after the reading has finished in time. Work that overruns the bound
  // may still be writing to the shared object, so the other branch leaves that alone.
  TelemetryState::Identity identity;
  std::optional<std::string> crash_text;
  if (!roaming_answers || base::run_within(kTelemetryFilesBound, [files, dir, config_path, crash_log_path] {
        read_telemetry_files(dir, config_path, crash_log_path, *files);
      })) {
    log_warn("[Telemetry] the folder " + dir.string() + " does not answer; telemetry stays off for this run");
    identity.opt_out = true;
  } else {
    identity = files->identity;
    crash_text = std::move(files->crash);
  }
  if (identity.damaged) {
    log_warn("[Telemetry] telemetry.json cannot be read; telemetry stays off until it is switched on again");
  }

  auto state = std::make_shared<TelemetryState>(config_path, identity, std::move(app_version), system_timezone());
  // Both start events carry the session's own start time, so they agree with started_at in the
  // session object.
  std::string started = state->session_started_at();

  if (crash_text) {
    std::string trimmed = trim(*crash_text);
    // With an opt-out the text is dropped here, although its file has already been removed.
    if (!trimmed.empty() && !identity.opt_out) {
      state->queue_at_start(TelemetryEvent{"crash", first_chars(trimmed, kCrashNameChars), std::nullopt,
                                           std::nullopt, started});
    }
  }
  if (!identity.opt_out) {
    state->queue_at_start(TelemetryEvent{"app_start", std::nullopt, std::nullopt, std::nullopt, started});
  }
  return state;
}

}  // namespace brevaan
