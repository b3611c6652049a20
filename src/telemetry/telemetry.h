// Anonymous usage telemetry: the installation's identity and opt-out in
// telemetry.json, a queue of events, and the batches sent to the vendor's
// telemetry address from the service's own threads (5 s after start, every
// 300 s, and once when the window closes).
//
// One TelemetryState lives under the shell's management. Its lock is held
// only while events are queued or taken and while a batch's session and
// install objects are built; never during the database counts or the HTTPS
// call, and never together with the database lock.
//
// What this service guarantees beyond the plain queue:
//  - a damaged or unreadable telemetry.json keeps telemetry off and the file
//    untouched until the user chooses again; only a missing file gets a new
//    identity;
//  - the queue holds at most kMaxQueuedEvents (the oldest go first) and a
//    batch carries at most kMaxBatchEvents in at most kMaxBatchBytes;
//  - an event is small: a name is cut to kMaxNameChars characters and a
//    meta value whose JSON text is longer than kMaxMetaBytes is left out;
//  - events go back into the queue only after a transport failure, a 5xx or
//    a 429; any other refusal drops them;
//  - events queued before an opt-out are never sent after it, even when a
//    send that took them was under way at the moment of the opt-out.
//
// The sending threads (TelemetryThreads) start with the first administration:
// before onboarding is finished nothing leaves the machine.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "records/json.h"

namespace brevaan {

class DatabaseState;

inline constexpr std::size_t kMaxQueuedEvents = 1000;
inline constexpr std::size_t kMaxBatchEvents = 200;
inline constexpr std::size_t kCrashNameChars = 200;
inline constexpr std::size_t kMaxNameChars = 200;
inline constexpr std::size_t kMaxMetaBytes = 4 * 1024;
inline constexpr std::size_t kMaxBatchBytes = 256 * 1024;

inline constexpr std::chrono::seconds kFirstFlushDelay{5};
inline constexpr std::chrono::seconds kHeartbeatInterval{300};
inline constexpr std::chrono::milliseconds kSendTimeout{10'000};
inline constexpr std::chrono::milliseconds kClosingSendTimeout{3'000};

inline constexpr const char* kTelemetryFileName = "telemetry.json";

// What the batch's `install` object says of this system. Linux builds report
// "linux" and the architecture they were built for.
const char* telemetry_os();
const char* telemetry_arch();

struct TelemetryEvent {
  std::string type;
  std::optional<std::string> name;
  std::optional<json::Value> meta;
  std::optional<int64_t> duration_seconds;
  std::string occurred_at;
  bool operator==(const TelemetryEvent&) const = default;
};

// The outcome of posting one batch.
struct TelemetrySendResult {
  bool answered = false;  // false: no answer (refused, timed out, certificate)
  long status = 0;
  std::string error;      // the client's error text when not a success
};

// Posts one batch body; `timeout` bounds the whole request.
using TelemetrySender = std::function<TelemetrySendResult(const std::string& body, std::chrono::milliseconds timeout)>;

// The sender to the vendor's telemetry address (the settings of net/vendor.h).
// A send ends early, as a failure, once `cancel` holds true.
TelemetrySender vendor_telemetry_sender(const std::atomic<bool>* cancel = nullptr);

// The first `n` characters (code points) of UTF-8 text; never splits one.
std::string first_chars(const std::string& text, std::size_t n);

// The system's time-zone name in IANA form (Europe/Amsterdam), if it can be read.
std::optional<std::string> system_timezone();

class TelemetryState {
 public:
  struct Identity {
    std::string install_id;
    bool opt_out = false;
    // telemetry.json was there but could not be read or parsed: telemetry
    // stays off and the file is left as it is until the user chooses again.
    bool damaged = false;
  };

  TelemetryState(std::filesystem::path config_path, Identity identity, std::string app_version,
                 std::optional<std::string> timezone);
  TelemetryState(const TelemetryState&) = delete;
  TelemetryState& operator=(const TelemetryState&) = delete;

  // Queues an event unless opted out (occurred_at = now, UTC).
  void record_event(std::string type, std::optional<std::string> name, std::optional<json::Value> meta);
  // Closes the open screen view as a "screen_view" event and opens `screen`;
  // the same screen again changes nothing.
  void record_screen_view(const std::string& screen);
  bool opt_out() const;
  // Opting out drops the queue; both rewrite telemetry.json (a failed write
  // is ignored).
  void set_opt_out(bool opt_out);

  // Sends the queue as one batch. `closing` marks the last batch of the run
  // (the open screen view is closed, the session's end is recorded, and a
  // batch goes out even with no events). `db` may be null.
  void flush(bool closing, DatabaseState* db, const TelemetrySender& sender);

  // For the tests.
  std::vector<TelemetryEvent> queued() const;
  std::string install_id() const;
  std::string session_id() const { return session_id_; }
  std::string session_started_at() const { return clock::format_rfc3339(session_started_at_); }

  // Only the start-up queues directly (the crash event, app_start).
  void queue_at_start(TelemetryEvent event);

 private:
  void push_locked(TelemetryEvent event);
  void write_config(const std::string& install_id, bool opt_out) const;

  mutable std::mutex mu_;
  std::filesystem::path config_path_;
  std::string install_id_;
  bool opt_out_;
  bool damaged_;
  uint64_t opt_out_generation_ = 0;  // raised by every opt-out
  std::string app_version_;
  std::string session_id_;
  clock::TimePoint session_started_at_;
  std::optional<std::string> timezone_;
  std::deque<TelemetryEvent> events_;
  std::optional<std::string> current_screen_;
  std::optional<clock::TimePoint> screen_started_at_;
};

// Start-up: telemetry.json in `roaming_dir` (the current folder when
// absent), the crash log at `crash_log_path` turned into a "crash" event and
// removed, "app_start" queued, a new session. Those files are read on the
// file-system thread (base/time_bound.h): when the folder gives no answer
// within a few seconds, or `roaming_answers` is false (the start found it
// does not answer), the user's choice is unknown and nothing is sent this
// run; the files are left as they are.
std::shared_ptr<TelemetryState> init_telemetry(const std::optional<std::filesystem::path>& roaming_dir,
                                               const std::filesystem::path& crash_log_path, std::string app_version,
                                               bool roaming_answers = true);

// The two sending threads: the first batch kFirstFlushDelay after start(),
// then one every kHeartbeatInterval. start() starts them once (again it does
// nothing). They end with this object: its destruction wakes them, cuts a send
// in flight short and waits for them, so the program never ends while one of
// them is inside the HTTPS client.
class TelemetryThreads {
 public:
  TelemetryThreads(std::shared_ptr<TelemetryState> state, std::shared_ptr<DatabaseState> db);
  ~TelemetryThreads();
  TelemetryThreads(const TelemetryThreads&) = delete;
  TelemetryThreads& operator=(const TelemetryThreads&) = delete;

  void start();
  bool started() const;

  // The closing batch (TelemetryState::flush with closing set), sent on a
  // thread of its own that keeps what it uses alive, waited for at most
  // `bound`: true when it was done by then. A send that hangs beyond its own
  // time-out (a name lookup that never answers) is left to the end of the
  // process; the program does not wait for it.
  bool send_closing_batch(const TelemetrySender& sender, std::chrono::milliseconds bound);

 private:
  // Sleeps `d` unless stopped first; false when stopped.
  bool sleep_for(std::chrono::seconds d);
  void flush();

  std::shared_ptr<TelemetryState> state_;
  std::shared_ptr<DatabaseState> db_;
  TelemetrySender sender_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::atomic<bool> stopping_{false};
  bool started_ = false;
  std::thread first_, heartbeat_;
};

// The batch body as it is posted (tests read it back).
struct TelemetryUsage {
  int64_t invoice_count = 0;
  int64_t offerte_count = 0;
};

}  // namespace brevaan
