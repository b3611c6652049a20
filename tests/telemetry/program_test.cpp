// The telemetry and the update check in the running program (brevaan-invoke
// pointed at a loopback HTTPS server), and the close road of the shell.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/crash_log.h"
#include "dispatch/app.h"
#include "invoke/runner.h"
#include "main/setup.h"
#include "records/json.h"
#include "shell/headless/scripted.h"
#include "support/patience.h"
#include "telemetry/telemetry.h"
#include "telemetry/telemetry_support.h"

namespace brevaan::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProgramTest : public LoopbackTest {
 protected:
  std::vector<std::string> flags() {
    return {"--vendor-url", server().base_url(), "--font-repository-url", server().base_url(), "--ca-file",
            server().ca_file().string()};
  }
};

std::string onboard(const fs::path& data) {
  return "{\"id\":1,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"" + data.string() +
         "\",\"company\":{\"name\":\"Test BV\",\"address\":\"Straat 1\"}}}";
}

TEST_F(ProgramTest, OptedOutNothingLeavesTheMachineEvenWithACrashLog) {
  InvokeHome h("telemetry-off");
  spit(h.config_dir() / "telemetry.json", "{\"install_id\":\"11111111-1111-4111-8111-111111111111\",\"opt_out\":true}");
  spit(h.config_dir() / "telemetry_crash.log", "panicked at x\nboom");
  {
    InvokeHome::Session s(h, flags());
    EXPECT_EQ(s.ask(R"({"id":1,"cmd":"telemetry_get_opt_out","args":{}})"), R"({"id":1,"ok":true})");
    EXPECT_EQ(s.ask(R"({"id":2,"cmd":"telemetry_record_feature","args":{"name":"x","meta":null}})"),
              R"({"id":2,"ok":null})");
    // Past the first send's moment: nothing arrives.
    EXPECT_FALSE(server().wait_for_requests(1, 7s));
    EXPECT_EQ(s.finish(), 0);
  }
  EXPECT_TRUE(server().requests().empty());
  EXPECT_FALSE(fs::exists(h.config_dir() / "telemetry_crash.log"));
}

TEST_F(ProgramTest, OptedInNothingLeavesBeforeOnboardingAndTheFirstBatchFollowsIt) {
  InvokeHome h("telemetry-on");
  spit(h.config_dir() / "telemetry_crash.log", "panicked at src/x.cpp:3:4:\nboom");
  InvokeHome::Session s(h, flags());
  // The wizard's time: no update check, no batch, past the first send's moment.
  EXPECT_EQ(s.ask(R"({"id":0,"cmd":"check_for_update","args":{}})"), R"({"id":0,"ok":null})");
  EXPECT_FALSE(server().wait_for_requests(1, 7s));

  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(s.ask(onboard(h.root() / "admin")).rfind("{\"id\":1,\"ok\":", 0), 0u);
  EXPECT_EQ(s.ask(R"({"id":2,"cmd":"reinitialize_database","args":{}})"), R"({"id":2,"ok":null})");
  EXPECT_EQ(s.ask(R"({"id":3,"cmd":"telemetry_record_screen_view","args":{"screen":"dashboard"}})"),
            R"({"id":3,"ok":null})");
  // The first batch about five seconds after the administration opened; a
  // loaded machine may take longer, never less.
  ASSERT_TRUE(server().wait_for_requests(1, patience(60s)));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 4s);
  EXPECT_EQ(s.finish(), 0);

  auto req = server().requests().at(0);
  EXPECT_EQ(req.path, "/api/telemetry");
  auto body = json::parse(req.body);
  ASSERT_TRUE(body.ok()) << req.body;
  const auto& events = body.value().find("events")->as_array();
  ASSERT_EQ(events.size(), 2u) << req.body;
  EXPECT_EQ(events[0].find("type")->as_string(), "crash");
  EXPECT_EQ(events[0].find("name")->as_string(), "panicked at src/x.cpp:3:4:\nboom");
  EXPECT_EQ(events[1].find("type")->as_string(), "app_start");
  ASSERT_NE(body.value().find("usage"), nullptr) << req.body;
  EXPECT_EQ(body.value().find("usage")->find("invoice_count")->as_uint(), 0u);
  // Written sorted, the body reads back to the same text.
  EXPECT_EQ(json::to_string(body.value()), req.body);
  auto id = json::parse(read_file(h.config_dir() / "telemetry.json")).value().find("install_id")->as_string();
  EXPECT_EQ(body.value().find("install")->find("id")->as_string(), id);
}

TEST_F(ProgramTest, TheRunnerEndsCleanlyWhileABatchIsOnItsWay) {
  server().set_handler([](const RecordedRequest&) {
    CannedResponse c{200, "{}"};
    c.delay = 30s;  // a stalled vendor
    return c;
  });
  InvokeHome h("telemetry-in-flight");
  InvokeHome::Session s(h, flags());
  ASSERT_EQ(s.ask(onboard(h.root() / "admin")).rfind("{\"id\":1,\"ok\":", 0), 0u);
  ASSERT_EQ(s.ask(R"({"id":2,"cmd":"reinitialize_database","args":{}})"), R"({"id":2,"ok":null})");
  ASSERT_TRUE(server().wait_for_requests(1, patience(60s)));
  // The end of input with the send under way: the send is cut short rather
  // than waited for (its own time-out is 10 s), and the runner leaves nothing
  // behind (under the sanitizers a leak would change the exit code).
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(s.finish(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 9s);
}

TEST_F(ProgramTest, TheUpdateCheckNeverHoldsUpTheOtherCommands) {
  server().set_handler([](const RecordedRequest& r) {
    CannedResponse c{200, R"({"version":"0.6.0","windows":{"download_url":"https://www.brevaan.nl/d.exe"}})"};
    c.delay = 2s;  // a slow vendor
    return c;
  });
  InvokeHome h("update-async");
  // The update check asks the vendor once an administration is open.
  {
    InvokeHome::Session setup(h, flags());
    ASSERT_EQ(setup.ask(onboard(h.root() / "admin")).rfind("{\"id\":1,\"ok\":", 0), 0u);
    ASSERT_EQ(setup.ask(R"({"id":2,"cmd":"reinitialize_database","args":{}})"), R"({"id":2,"ok":null})");
    ASSERT_EQ(setup.finish(), 0);
  }
  auto r = h.run(
      "{\"id\":1,\"cmd\":\"check_for_update\",\"args\":{}}\n"
      "{\"id\":2,\"cmd\":\"telemetry_get_opt_out\",\"args\":{}}\n",
      flags());
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.lines.size(), 2u) << r.out << r.err;
  EXPECT_EQ(r.lines[0], R"({"id":2,"ok":false})");
  EXPECT_EQ(r.lines[1],
            R"({"id":1,"ok":{"version":"0.6.0","download_url":"https://www.brevaan.nl/d.exe","release_notes":null}})");

  // A failed check answers null, never an error.
  server().set_handler([](const RecordedRequest&) { return CannedResponse{404, ""}; });
  auto failed = h.run("{\"id\":1,\"cmd\":\"check_for_update\",\"args\":{}}\n", flags());
  EXPECT_EQ(failed.lines, std::vector<std::string>{R"({"id":1,"ok":null})"});
  EXPECT_NE(failed.err.find("[Updater] Failed to fetch manifest: "), std::string::npos);

  // A download address off the vendor's host is answered as not to be
  // trusted (no address to open): the connection worked, so the screen must
  // not blame it.
  server().set_handler([](const RecordedRequest&) {
    return CannedResponse{200, R"({"version":"0.6.0","windows":{"download_url":"https://evil.example/d.exe"}})"};
  });
  auto untrusted = h.run("{\"id\":1,\"cmd\":\"check_for_update\",\"args\":{}}\n", flags());
  EXPECT_EQ(untrusted.lines,
            std::vector<std::string>{R"({"id":1,"ok":{"version":"","download_url":"","release_notes":null}})"});
}

// The close road on the scripted shell.
class CloseRoadTest : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    reset_close_road_for_tests();
  }
  void TearDown() override {
    reset_close_road_for_tests();
    LoopbackTest::TearDown();
  }
  // The program as it runs with an administration: its telemetry, and the
  // network services started.
  void manage_telemetry(shell::App& app) {
    auto t = init_telemetry(root() / "roaming", root() / "roaming" / "telemetry_crash.log", "0.5.0");
    app.states().manage(t);
    auto threads = std::make_shared<TelemetryThreads>(t, nullptr);
    threads->start();
    app.states().manage(threads);
  }
  bool wait_exit(shell::ScriptedBackend& b, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!b.exit_code() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);  // lets the close thread leave the shell before the test tears it down
    return b.exit_code().has_value();
  }
};

TEST_F(CloseRoadTest, TheClosingBatchGoesOnceHoweverOftenTheCloseIsAsked) {
  shell::ScriptedBackend backend;
  shell::App app(backend, 1);
  manage_telemetry(app);
  EXPECT_TRUE(handle_window_event(app, "main", WindowEvent::CloseRequested));
  EXPECT_TRUE(handle_window_event(app, "main", WindowEvent::CloseRequested));
  EXPECT_EQ(backend.hidden_windows().size(), 2u);
  ASSERT_TRUE(wait_exit(backend, 10s));
  EXPECT_EQ(backend.exit_code(), std::optional<int>(0));
  std::this_thread::sleep_for(200ms);  // a second batch would have arrived by now
  auto reqs = server().requests();
  ASSERT_EQ(reqs.size(), 1u);
  auto body = json::parse(reqs[0].body).value();
  EXPECT_TRUE(body.find("session")->find("ended_at")->is_string());
  EXPECT_EQ(body.find("events")->as_array().at(0).find("type")->as_string(), "app_start");
}

TEST_F(CloseRoadTest, AStalledServerDoesNotKeepTheProgramFromEnding) {
  server().set_handler([](const RecordedRequest&) {
    CannedResponse c{200, "{}"};
    c.delay = 30s;
    return c;
  });
  shell::ScriptedBackend backend;
  shell::App app(backend, 1);
  manage_telemetry(app);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(handle_window_event(app, "main", WindowEvent::CloseRequested));
  EXPECT_EQ(backend.hidden_windows(), std::vector<std::string>{"main"});  // hidden at once
  ASSERT_TRUE(wait_exit(backend, 15s));
  EXPECT_EQ(backend.exit_code(), std::optional<int>(0));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 2s);  // it did wait for the send
  EXPECT_EQ(server().requests().size(), 1u);
}

// A home never onboarded: its telemetry is there (opted in by default), but
// the network services never started, and closing the window sends nothing.
TEST_F(CloseRoadTest, NothingLeavesOnTheCloseBeforeOnboarding) {
  shell::ScriptedBackend backend;
  shell::App app(backend, 1);
  auto t = init_telemetry(root() / "roaming", root() / "roaming" / "telemetry_crash.log", "0.5.0");
  app.states().manage(t);
  app.states().manage(std::make_shared<TelemetryThreads>(t, nullptr));  // not started: no administration
  t->record_screen_view("onboarding");
  EXPECT_TRUE(handle_window_event(app, "main", WindowEvent::CloseRequested));
  ASSERT_TRUE(wait_exit(backend, 10s));
  EXPECT_EQ(backend.exit_code(), std::optional<int>(0));
  EXPECT_FALSE(server().wait_for_requests(1, 1s));
  EXPECT_TRUE(server().requests().empty());
}

// A send that does not come back (a name lookup that never answers outlasts
// every time-out of the client) does not keep the program: it ends once the
// closing bound has passed, and the send is left to the end of the process.
TEST_F(CloseRoadTest, ASendThatNeverReturnsDoesNotKeepTheProgramPastItsBound) {
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    int sends = 0;
  };
  auto gate = std::make_shared<Gate>();
  set_closing_sender_for_tests([gate](const std::string&, std::chrono::milliseconds) {
    std::unique_lock lock(gate->mu);
    ++gate->sends;
    gate->cv.wait(lock, [&] { return gate->open; });
    return TelemetrySendResult{};
  });
  {
    shell::ScriptedBackend backend;
    shell::App app(backend, 1);
    manage_telemetry(app);
    EXPECT_TRUE(handle_window_event(app, "main", WindowEvent::CloseRequested));
    ASSERT_TRUE(wait_exit(backend, patience(15s))) << "the hung send kept the program";
    EXPECT_EQ(backend.exit_code(), std::optional<int>(0));
    std::lock_guard lock(gate->mu);
    EXPECT_EQ(gate->sends, 1);
  }
  {
    std::lock_guard lock(gate->mu);
    gate->open = true;
  }
  gate->cv.notify_all();
  set_closing_sender_for_tests(std::nullopt);
}

}  // namespace
}  // namespace brevaan::testing
