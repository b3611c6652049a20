// The telemetry service: telemetry.json and the crash log at start, the
// queue, the screen views, and the batches as a loopback HTTPS server
// receives them, with every way a send can fail.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "database/sqlite.h"
#include "database/state.h"
#include "records/json.h"
#include "telemetry/telemetry.h"
#include "telemetry/telemetry_support.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kId = "11111111-1111-4111-8111-111111111111";

// A UTC moment from its calendar fields. timegm ignores the TZ that the fixture sets, where mktime
// would shift the result to Amsterdam time. std::tm counts years from 1900 and months from 0, so
// at(2025, 3, 1, ...) stores 125 and 2; the milliseconds are added afterwards because std::tm has
// no field for them.
clock::TimePoint at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return std::chrono::system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(ms);
}

// A clock the test moves by hand.
class MovableClock {
 public:
  explicit MovableClock(clock::TimePoint t) : t_(t) {
    // The source captures this, so the clock has to stay alive and in place while it is installed.
    // The lock is there because a flush on another thread may read the time, as the batch test
    // does.
    clock::set_now_source([this] {
      std::lock_guard lock(mu_);
      return t_;
    });
  }
  // Takes the source out again, as it would otherwise point to a destroyed object in the next
  // test.
  ~MovableClock() { clock::set_now_source({}); }
  void set(clock::TimePoint t) {
    std::lock_guard lock(mu_);
    t_ = t;
  }

 private:
  std::mutex mu_;
  clock::TimePoint t_;
};

class TelemetryTest : public LoopbackTest {
 protected:
  // Fixes the time zone, because the batches carry its name and the batch test compares the whole
  // body with "Europe/Amsterdam" in it. tzset makes the C library read the changed variable.
  void SetUp() override {
    LoopbackTest::SetUp();
    const char* tz = std::getenv("TZ");
    saved_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "Europe/Amsterdam", 1);
    tzset();
  }
  void TearDown() override {
    // A TZ that was not set before is removed rather than set to an empty text, which the C
    // library treats differently.
    if (saved_tz_) setenv("TZ", saved_tz_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
    LoopbackTest::TearDown();
  }
  fs::path dir() const { return root() / "roaming"; }
  fs::path config() const { return dir() / "telemetry.json"; }
  fs::path crash_log() const { return dir() / "telemetry_crash.log"; }
  // Builds a new service from what is on disk at this moment, as a program start does. A test that
  // needs a known identity or a crash log therefore writes it first; calling this again in one
  // test plays a second start.
  std::shared_ptr<TelemetryState> start() { return init_telemetry(dir(), crash_log(), "0.5.0"); }
  // Writes the settings in the same compact form and key order that the service uses, so that a
  // test can compare the file byte for byte afterwards.
  void opted(bool out) {
    spit(config(), std::string("{\"install_id\":\"") + kId + "\",\"opt_out\":" + (out ? "true" : "false") + "}");
  }

  // Holds nothing when TZ was not set before the test.
  std::optional<std::string> saved_tz_;
};

std::vector<std::string> types(const std::vector<TelemetryEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.type);
  return out;
}

// ------------------------------------------------------------ start-up

TEST_F(TelemetryTest, AMissingFileGetsANewIdentityWrittenAtOnce) {
  // The one id in the sequence goes to the install. The session needs an id of its own, so the
  // last check fails if the two are ever shared.
  clock::ScopedUuidSequence ids({kId});
  auto t = start();
  EXPECT_EQ(read_file(config()), std::string("{\"install_id\":\"") + kId + "\",\"opt_out\":false}");
  EXPECT_FALSE(t->opt_out());
  EXPECT_EQ(types(t->queued()), std::vector<std::string>{"app_start"});
  EXPECT_EQ(t->queued()[0].occurred_at, t->session_started_at());
  EXPECT_EQ(t->session_id().size(), 36u);
  EXPECT_NE(t->session_id(), kId);
}

TEST_F(TelemetryTest, ADamagedFileKeepsTelemetryOffAndTheFileUntouched) {
  // Several ways to be damaged: no JSON at all, an install_id that is a number or missing, bytes
  // that are not UTF-8, and an object without its closing brace. The last two look almost right,
  // and must still not be read as a consent.
  const std::string damaged[] = {
      "garbage",
      "",
      "{\"install_id\":5,\"opt_out\":false}",
      "{\"opt_out\":false}",
      std::string("{\"install_id\":\"\xff\xfe\",\"opt_out\":false}"),
      std::string("{\"install_id\":\"") + kId + "\",\"opt_out\":false",
  };
  for (const auto& bytes : damaged) {
    SCOPED_TRACE(bytes);
    spit(config(), bytes);
    spit(crash_log(), "panicked at x\nboom");
    auto t = start();
    EXPECT_TRUE(t->opt_out());
    EXPECT_TRUE(t->queued().empty());
    EXPECT_EQ(read_file(config()), bytes);
  }
  // A folder where the file should be: unreadable, so off as well.
  fs::remove(config());
  fs::create_directories(config());
  EXPECT_TRUE(start()->opt_out());
  EXPECT_TRUE(fs::is_directory(config()));
}

TEST_F(TelemetryTest, ChoosingAgainAfterADamagedFileStartsANewIdentity) {
  spit(config(), "garbage");
  auto t = start();
  // An explicit choice is what replaces the damaged file. The queue below holds the feature alone:
  // app_start belonged to a start at which telemetry was off, and it is not added later.
  t->set_opt_out(false);
  EXPECT_EQ(t->install_id().size(), 36u);
  EXPECT_EQ(read_file(config()), "{\"install_id\":\"" + t->install_id() + "\",\"opt_out\":false}");
  t->record_event("feature", std::string("x"), std::nullopt);
  EXPECT_EQ(types(t->queued()), std::vector<std::string>{"feature"});
}

TEST_F(TelemetryTest, TheCrashLogBecomesACrashEventBeforeAppStartAndIsRemoved) {
  opted(false);
  std::string longer;
  // 250 two-byte characters, more than the name may hold, so the cut falls among them and a limit
  // counted in bytes would give a different result.
  for (int i = 0; i < 250; ++i) longer += "é";
  spit(crash_log(), "  \npanicked at src/x.cpp:1:2:\n" + longer + "\n\n");
  auto t = start();
  auto q = t->queued();
  ASSERT_EQ(types(q), (std::vector<std::string>{"crash", "app_start"}));
  std::string expected = "panicked at src/x.cpp:1:2:\n";
  // The name is cut at 200 characters after the white space around the log is trimmed. The first
  // line takes 27 of them with its line break, which leaves 173 for the é's.
  for (int i = 0; i < 200 - 27; ++i) expected += "é";
  EXPECT_EQ(q[0].name, expected);
  EXPECT_EQ(q[0].occurred_at, q[1].occurred_at);
  EXPECT_FALSE(fs::exists(crash_log()));
  EXPECT_EQ(t->install_id(), kId);
  EXPECT_EQ(read_file(config()), std::string("{\"install_id\":\"") + kId + "\",\"opt_out\":false}");
}

TEST_F(TelemetryTest, OptedOutTheCrashLogIsRemovedAndNothingQueued) {
  opted(true);
  spit(crash_log(), "panicked at x\nboom");
  auto t = start();
  EXPECT_TRUE(t->queued().empty());
  EXPECT_FALSE(fs::exists(crash_log()));
  // An empty crash log is removed too, and queues nothing.
  opted(false);
  spit(crash_log(), " \n ");
  EXPECT_EQ(types(start()->queued()), std::vector<std::string>{"app_start"});
  EXPECT_FALSE(fs::exists(crash_log()));
}

// ------------------------------------------------------------ recording

TEST_F(TelemetryTest, ScreenViewsReportTheScreenLeftWithWholeSeconds) {
  opted(false);
  MovableClock c(at(2025, 3, 1, 9, 0, 0));
  auto t = start();
  t->record_screen_view("dashboard");  // the first screen only opens
  c.set(at(2025, 3, 1, 9, 0, 30));
  t->record_screen_view("dashboard");  // the same screen: nothing, start kept
  c.set(at(2025, 3, 1, 9, 1, 30, 700));
  t->record_screen_view("invoices");  // 90.7 s on the dashboard
  c.set(at(2025, 3, 1, 8, 0, 0));      // the clock stepped back
  t->record_screen_view("settings");
  auto q = t->queued();
  // app_start, dashboard and invoices; settings is still open and has no event yet. The dashboard
  // ran from 9:00:00 to 9:01:30.700, and its 90.7 s are cut to 90, not rounded to 91. Invoices
  // ended more than an hour before it began, by the clock, and reports 0 instead of a negative
  // time.
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[1], (TelemetryEvent{"screen_view", "dashboard", std::nullopt, 90, "2025-03-01T09:01:30.700+00:00"}));
  EXPECT_EQ(q[2].name, "invoices");
  EXPECT_EQ(q[2].duration_seconds, 0);
}

TEST_F(TelemetryTest, OptingOutDropsTheQueueAndStopsQueuing) {
  opted(false);
  auto t = start();
  for (int i = 0; i < 5; ++i) t->record_event("feature", "f" + std::to_string(i), std::nullopt);
  t->set_opt_out(true);
  EXPECT_TRUE(t->queued().empty());
  EXPECT_EQ(read_file(config()), std::string("{\"install_id\":\"") + kId + "\",\"opt_out\":true}");
  t->record_event("feature", std::string("after"), std::nullopt);
  t->record_screen_view("x");
  EXPECT_TRUE(t->queued().empty());
  // A closing flush goes out even with an empty queue, so it is the strictest test that the
  // opt-out itself stops the send.
  t->flush(true, nullptr, vendor_telemetry_sender());
  EXPECT_TRUE(server().requests().empty());
  t->set_opt_out(false);  // queuing starts again with the next event
  t->record_event("feature", std::string("back"), std::nullopt);
  EXPECT_EQ(types(t->queued()), std::vector<std::string>{"feature"});
}

TEST_F(TelemetryTest, TheQueueIsBoundedAndDropsTheOldest) {
  opted(false);
  auto t = start();
  // With app_start, 501 events more than fit are queued. The ones dropped are app_start and "0" to
  // "499", so "500" is now the oldest.
  for (std::size_t i = 0; i < kMaxQueuedEvents + 500; ++i) t->record_event("feature", std::to_string(i), std::nullopt);
  auto q = t->queued();
  ASSERT_EQ(q.size(), kMaxQueuedEvents);
  EXPECT_EQ(q.front().name, "500");
  EXPECT_EQ(q.back().name, std::to_string(kMaxQueuedEvents + 499));
}

// ------------------------------------------------------------ batches

TEST_F(TelemetryTest, TheBatchArrivesWithSortedKeysHeadersAndUsage) {
  opted(false);
  // The install id comes from the file here, so the single scripted id goes to the session.
  clock::ScopedUuidSequence ids({"44444444-4444-4444-8444-444444444444"});
  MovableClock c(at(2025, 3, 1, 9, 0, 0));
  auto t = start();
  c.set(at(2025, 3, 1, 9, 0, 5));
  // The keys are out of order at both levels on purpose: the body must show alpha before zeta, and
  // b before y.
  t->record_event("feature", std::string("business_created"),
                  json::parse(R"({"zeta":1,"alpha":{"y":true,"b":null}})").value());
  t->record_event("update_check", std::nullopt, json::Value());  // a null meta is sent as null
  // Without a meta the key is left out of the event, unlike the null one above.
  t->record_event("feature", std::string("no_meta"), std::nullopt);

  auto conn = db::Connection::open((root() / "brevaan.db").string());
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(db::execute(conn.value(), "CREATE TABLE invoices (id TEXT)").ok());
  ASSERT_TRUE(db::execute(conn.value(), "CREATE TABLE offertes (id TEXT)").ok());
  ASSERT_TRUE(db::execute(conn.value(), "INSERT INTO invoices VALUES ('a'), ('b'), ('c')").ok());
  // Takes the connection over. The flush counts the rows of both tables through it, which gives
  // the 3 and 0 under usage.
  DatabaseState db(std::move(conn).value());

  t->flush(false, &db, vendor_telemetry_sender());
  auto reqs = server().requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/api/telemetry");
  EXPECT_EQ(reqs[0].headers["content-type"], "application/json");
  EXPECT_EQ(reqs[0].headers["x-telemetry-key"].size(), 32u);
  // Compared as one text, not parsed, so that key order, spacing and the form of the times are
  // checked as well. Whole seconds are written without a fraction.
  EXPECT_EQ(reqs[0].body,
            std::string(R"({"events":[)") +
                R"({"occurred_at":"2025-03-01T09:00:00+00:00","type":"app_start"},)" +
                R"({"meta":{"alpha":{"b":null,"y":true},"zeta":1},"name":"business_created","occurred_at":"2025-03-01T09:00:05+00:00","type":"feature"},)" +
                R"({"meta":null,"occurred_at":"2025-03-01T09:00:05+00:00","type":"update_check"},)" +
                R"({"name":"no_meta","occurred_at":"2025-03-01T09:00:05+00:00","type":"feature"}],)" +
                R"("install":{"arch":")" + telemetry_arch() + R"(","id":")" + kId + R"(","os":"linux"},)" +
                R"("session":{"app_version":"0.5.0","duration_minutes":null,"ended_at":null,)" +
                R"("id":"44444444-4444-4444-8444-444444444444","os_version":null,)" +
                R"("started_at":"2025-03-01T09:00:00+00:00","timezone":"Europe/Amsterdam"},)" +
                R"("usage":{"invoice_count":3,"offerte_count":0}})");
  EXPECT_TRUE(t->queued().empty());

  // An empty queue sends nothing until the closing batch, which always goes.
  t->flush(false, &db, vendor_telemetry_sender());
  EXPECT_EQ(server().requests().size(), 1u);

  // The database held by a command: no usage key. The open screen view is
  // closed in the closing batch, with the session's end.
  t->record_screen_view("dashboard");
  // The dashboard opened at 9:00:05, so it lasted 12 min 36 s, or 756 s. The session began at
  // 9:00:00 and lasted 761 s, which is reported as 12 whole minutes.
  c.set(at(2025, 3, 1, 9, 12, 41));
  {
    // The lock is held until the closer has been joined. A flush that waited for the database
    // would never let the join return, so it has to go on without the counts.
    auto held = db.lock();
    ASSERT_TRUE(held.ok());
    std::thread closer([&] { t->flush(true, &db, vendor_telemetry_sender()); });
    closer.join();
  }
  reqs = server().requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].body,
            std::string(R"({"events":[)") +
                R"({"duration_seconds":756,"name":"dashboard","occurred_at":"2025-03-01T09:12:41+00:00","type":"screen_view"}],)" +
                R"("install":{"arch":")" + telemetry_arch() + R"(","id":")" + kId + R"(","os":"linux"},)" +
                R"("session":{"app_version":"0.5.0","duration_minutes":12,"ended_at":"2025-03-01T09:12:41+00:00",)" +
                R"("id":"44444444-4444-4444-8444-444444444444","os_version":null,)" +
                R"("started_at":"2025-03-01T09:00:00+00:00","timezone":"Europe/Amsterdam"}})");
}

TEST_F(TelemetryTest, ClosingWithNothingQueuedStillSendsTheSessionEnd) {
  opted(false);
  auto t = start();
  // Empties the queue, so that the closing batch has no events of its own to carry.
  t->flush(false, nullptr, vendor_telemetry_sender());  // app_start
  t->flush(true, nullptr, vendor_telemetry_sender());
  auto reqs = server().requests();
  ASSERT_EQ(reqs.size(), 2u);
  auto body = json::parse(reqs[1].body).value();
  EXPECT_TRUE(body.find("events")->as_array().empty());
  EXPECT_TRUE(body.find("session")->find("ended_at")->is_string());
  EXPECT_EQ(body.find("session")->find("duration_minutes")->as_uint(), 0u);
  // No database was passed, and the key is then left out rather than sent with zeros.
  EXPECT_EQ(body.find("usage"), nullptr);
}

TEST_F(TelemetryTest, ABatchIsBoundedAndTheRestWaitsForTheNextSend) {
  opted(false);
  auto t = start();
  for (std::size_t i = 0; i < kMaxBatchEvents + 50; ++i) t->record_event("feature", std::to_string(i), std::nullopt);
  t->flush(false, nullptr, vendor_telemetry_sender());
  auto first = json::parse(server().requests().at(0).body).value();
  EXPECT_EQ(first.find("events")->as_array().size(), kMaxBatchEvents);
  // 50 events beyond the limit and app_start make 51 left over.
  EXPECT_EQ(t->queued().size(), 51u);  // app_start took one place
  t->flush(false, nullptr, vendor_telemetry_sender());
  EXPECT_TRUE(t->queued().empty());
}

TEST_F(TelemetryTest, AHugeMetaOrNameLeavesTheEventSmall) {
  opted(false);
  auto t = start();
  const std::string ten_mb(10 * 1024 * 1024, 'x');
  const json::Value huge = json::Value::object({{"blob", json::Value(ten_mb)}});
  // The largest meta that is kept: {"k":"…"} of exactly kMaxMetaBytes.
  const json::Value fits = json::Value::object({{"k", json::Value(std::string(kMaxMetaBytes - 8, 'y'))}});
  ASSERT_EQ(json::to_string(fits).size(), kMaxMetaBytes);
  // {"k":""} takes 8 bytes around its text, so a text of kMaxMetaBytes - 7 is exactly one byte too
  // long. Together with the one above it pins the limit from both sides.
  const json::Value over = json::Value::object({{"k", json::Value(std::string(kMaxMetaBytes - 7, 'y'))}});
  for (int i = 0; i < 10; ++i) t->record_event("feature", std::string("huge"), huge);
  t->record_event("feature", std::string("fits"), fits);
  t->record_event("feature", std::string("over"), over);
  t->record_event("feature", ten_mb, std::nullopt);
  // The huge screen name is reported only once the next screen opens, hence the dashboard view
  // after it.
  t->record_screen_view(ten_mb);
  t->record_screen_view("dashboard");

  t->flush(false, nullptr, vendor_telemetry_sender());
  auto reqs = server().requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_LE(reqs[0].body.size(), kMaxBatchBytes);
  auto body = json::parse(reqs[0].body);
  ASSERT_TRUE(body.ok());
  const auto& events = body.value().find("events")->as_array();
  // The order is that of recording: 0 is app_start, 1 to 10 the huge metas, 11 the one that fits,
  // 12 the one that is a byte over, 13 the long name and 14 the screen. An oversized meta costs
  // the event its meta, not its place.
  ASSERT_EQ(events.size(), 15u);  // app_start, 13 features, the screen left
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(events[i].find("name")->as_string(), "huge");
    EXPECT_EQ(events[i].find("meta"), nullptr);
  }
  EXPECT_EQ(json::to_string(*events[11].find("meta")), json::to_string(fits));
  EXPECT_EQ(events[12].find("meta"), nullptr);
  EXPECT_EQ(events[13].find("name")->as_string(), std::string(kMaxNameChars, 'x'));
  EXPECT_EQ(events[14].find("type")->as_string(), "screen_view");
  EXPECT_EQ(events[14].find("name")->as_string(), std::string(kMaxNameChars, 'x'));
  EXPECT_TRUE(t->queued().empty());
}

TEST_F(TelemetryTest, ABatchIsBoundedInBytesAndTheRestFollowsInOrder) {
  opted(false);
  auto t = start();
  // Sent ahead, so that the queue below holds the numbered events alone and the names can be
  // compared from "0" up.
  t->flush(false, nullptr, vendor_telemetry_sender());  // app_start
  const json::Value meta = json::Value::object({{"k", json::Value(std::string(kMaxMetaBytes - 8, 'y'))}});
  for (std::size_t i = 0; i < kMaxBatchEvents; ++i) t->record_event("feature", std::to_string(i), meta);
  std::vector<std::string> names;
  // The limit of 10 sends ends the loop even when a flush fails to shrink the queue; the count of
  // names then fails the test.
  for (int send = 0; send < 10 && !t->queued().empty(); ++send) {
    t->flush(false, nullptr, vendor_telemetry_sender());
    const std::string sent = server().requests().back().body;
    EXPECT_LE(sent.size(), kMaxBatchBytes);
    const json::Value batch = json::parse(sent).value();
    for (const auto& e : batch.find("events")->as_array()) names.push_back(e.find("name")->as_string());
  }
  // One request was app_start's own, so more than two means that the numbered events needed at
  // least two.
  EXPECT_GT(server().requests().size(), 2u);  // 200 events of 4 KiB took more than one batch
  ASSERT_EQ(names.size(), kMaxBatchEvents);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], std::to_string(i));
}

TEST_F(TelemetryTest, OnlyTransportFailures5xxAnd429PutTheEventsBack) {
  struct Case {
    const char* name;
    int status;       // 0: no server on the port
    bool stall;
    bool requeued;
  } cases[] = {
      {"500", 500, false, true},  {"503", 503, false, true},  {"429", 429, false, true},
      {"400", 400, false, false}, {"403", 403, false, false}, {"closed port", 0, false, true},
      {"stall", 200, true, true},
  };
  // Each case writes the settings again and starts a new service, so no events carry over from the
  // case before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opted(false);
    auto t = start();  // app_start
    t->record_event("feature", std::string("old"), std::nullopt);
    if (c.status == 0) {
      point_vendor_at("https://127.0.0.1:" + std::to_string(closed_loopback_port()));
    } else {
      // Undoes the closed port of an earlier case; without it the stalled case would never reach
      // the server.
      point_vendor_at(server().base_url());
      CannedResponse r{c.status, "{}"};
      if (c.stall) r.delay = 20s;
      // The answer is captured by value because the server keeps the handler after this round's r
      // is gone.
      server().set_handler([r](const RecordedRequest&) { return r; });
    }
    auto t0 = std::chrono::steady_clock::now();
    // Stalled: the closing batch's 3 s time-out ends the wait.
    t->flush(c.stall, nullptr, vendor_telemetry_sender());
    // Well under the 20 s the stalled server takes, so passing means the client gave up by itself.
    // Its 200 then comes too late to count, and the events are put back.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 8s);
    t->record_event("feature", std::string("new"), std::nullopt);
    auto q = t->queued();
    if (c.requeued) {
      // The unsent events go back in front of those queued meanwhile.
      ASSERT_EQ(q.size(), 3u);
      EXPECT_EQ(q[0].type, "app_start");
      EXPECT_EQ(q[1].name, "old");
      EXPECT_EQ(q[2].name, "new");
    } else {
      // An answer of 400 or 403 drops the batch: only the event recorded after the send is left.
      ASSERT_EQ(q.size(), 1u);
      EXPECT_EQ(q[0].name, "new");
    }
  }
}

TEST_F(TelemetryTest, EventsTakenBeforeAnOptOutAreNeverSentAfterIt) {
  opted(false);
  auto t = start();
  t->record_event("feature", std::string("before"), std::nullopt);
  // The server holds the first send until the user has opted out, then fails it.
  std::mutex mu;
  std::condition_variable cv;
  bool opted_out = false;
  server().set_handler([&](const RecordedRequest&) {
    std::unique_lock lock(mu);
    // The wait has an end of its own, so the server's handler cannot hang for good if the opt-out
    // never comes.
    cv.wait_for(lock, 10s, [&] { return opted_out; });
    return CannedResponse{503, "{}"};
  });
  std::thread sender([&] { t->flush(false, nullptr, vendor_telemetry_sender()); });
  // Once the request has arrived, the events are out of the queue and in the hands of the send,
  // which is the moment this test is about.
  ASSERT_TRUE(server().wait_for_requests(1, 10s));
  t->set_opt_out(true);
  // Looking only at the current choice when the send fails would find telemetry on and put the
  // events back. The opt-out in between has to be noticed too.
  t->set_opt_out(false);  // and back in before the send has failed
  {
    std::lock_guard lock(mu);
    opted_out = true;
  }
  cv.notify_all();
  sender.join();
  EXPECT_TRUE(t->queued().empty());
  // Replaces the handler that refers to this test's local variables, and lets the next send
  // succeed.
  server().set_handler([](const RecordedRequest&) { return CannedResponse{200, "{}"}; });
  // The closing batch goes out even when empty, so its list of events shows that nothing from
  // before the opt-out was kept.
  t->flush(true, nullptr, vendor_telemetry_sender());
  auto last = json::parse(server().requests().back().body).value();
  EXPECT_TRUE(last.find("events")->as_array().empty());
}

// The limit counts characters, not bytes: é takes two bytes in UTF-8, € three and 😀 four, so two
// of "€€€" are 6 bytes. A limit beyond the end gives the whole text.
TEST_F(TelemetryTest, FirstCharsNeverSplitsACharacter) {
  EXPECT_EQ(first_chars("abc", 2), "ab");
  EXPECT_EQ(first_chars("héllo", 2), "hé");
  EXPECT_EQ(first_chars("€€€", 2), "€€");
  EXPECT_EQ(first_chars("😀x", 1), "😀");
  EXPECT_EQ(first_chars("short", 200), "short");
}

}  // namespace
}  // namespace brevaan::testing
