// The shell around the dispatcher: shell-service calls and their capability
// check, event listeners, the close road and the runtime's pools.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/app.h"
#include "dispatch/runtime.h"
#include "main/setup.h"
#include "shell/headless/scripted.h"

namespace brevaan::shell {
namespace {

// Drives App through handle_call with hand-built calls over a scripted backend, then checks both
// the answer and what reached the backend. make() ties each Call's Reply to a Got, and
// ShellTest::call wraps the two for commands that answer before handle_call returns. Listener ids
// travel as JSON text from a listen answer into expected messages and unlisten calls, so no test
// assumes a number. The later tests run Runtime and ThreadPool directly, then the startup wrappers
// that turn an exception into false or an exit code.
struct Got {
  bool ok = false;
  std::string json;
  int count = 0;
};

// The reply keeps a reference to `got`, so the Got must outlive the Call and whatever still holds
// its Reply. Arguments that do not parse leave `c.args` at its default without failing the test.
Call make(std::string command, std::string args, Got& got, std::string window = "main") {
  Call c;
  c.window = std::move(window);
  c.command = std::move(command);
  auto v = json::parse(args);
  if (v) c.args = std::move(v).value();
  c.reply = Reply([&got](bool ok, std::string j) {
    got.ok = ok;
    got.json = std::move(j);
    ++got.count;
  });
  return c;
}

class ShellTest : public ::testing::Test {
 protected:
  // Reads the answer straight after handle_call, so it suits only commands answered by then. The
  // count of 1 catches a missing answer as well as a second one.
  Got call(const std::string& command, const std::string& args, std::string window = "main") {
    Got g;
    app.handle_call(make(command, args, g, std::move(window)));
    EXPECT_EQ(g.count, 1) << command;
    return g;
  }
  // Declared before `app`, which refers to it: members are destroyed in reverse, so the backend
  // outlives the App.
  ScriptedBackend backend;
  App app{backend, 2};
};

TEST_F(ShellTest, ShellServiceCallsPassTheCapabilityCheckFirst) {
  // No check installed: nothing is granted.
  Got none = call("plugin:dialog|open", "{}");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.json, "\"plugin:dialog|open not allowed: no capability is granted\"");

  std::vector<std::string> checked;
  app.set_capability_check([&](const Call& c) -> Status {
    // Recorded before the decision, so refused commands count too.
    checked.push_back(c.command);
    if (c.command == "plugin:opener|open_path") return Error{"Not allowed to open path /etc"};
    return ok_status();
  });
  // One answer is prepared for two dialog calls; the first uses it up.
  backend.push_dialog_answer("\"/home/u/admin\"");
  EXPECT_EQ(call("plugin:dialog|open", R"({"options":{"directory":true}})").json, "\"/home/u/admin\"");
  EXPECT_EQ(call("plugin:dialog|open", "{}").json, "null");  // nothing prepared: cancelled
  Got refused = call("plugin:opener|open_path", R"({"path":"/etc"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"Not allowed to open path /etc\"");
  EXPECT_EQ(call("plugin:notification|notify", R"({"title":"x"})").json, "null");
  Got unknown = call("plugin:clipboard|read", "{}");
  EXPECT_EQ(unknown.json, "\"command plugin:clipboard|read not found\"");

  auto services = backend.service_calls();
  ASSERT_EQ(services.size(), 3u);  // the refused call never reached its service
  EXPECT_EQ(services[0].service, "dialog");
  EXPECT_EQ(services[2].service, "notification");
  // Two dialog opens, the opener, the notification and the clipboard command make five: a command
  // that turns out not to exist has still met the check.
  EXPECT_EQ(checked.size(), 5u);
  // Names without the prefix never meet the check.
  EXPECT_EQ(call("get_invoices", "{}").json, "\"command get_invoices not found\"");
  EXPECT_EQ(checked.size(), 5u);
}

TEST_F(ShellTest, EventsReachTheirListenersUntilUnlistenedOrReloaded) {
  app.set_capability_check([](const Call&) { return ok_status(); });
  Got a = call("plugin:event|listen", R"({"event":"menu:navigate","target":{"kind":"Any"},"handler":41})");
  Got b = call("plugin:event|listen", R"({"event":"menu:refresh","target":{"kind":"Any"},"handler":42})");
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_NE(a.json, b.json);

  ASSERT_TRUE(app.emit("menu:navigate", json::Value("dashboard")).ok());
  ASSERT_TRUE(app.emit("menu:new_invoice", json::Value()).ok());  // no listener: still sent
  auto d = backend.delivered();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].window, "main");
  EXPECT_EQ(d[0].handler, json::Value(41));
  // The id is a bare number in the listen answer, so its text can be spliced in unquoted. The
  // handler is not part of the message; the backend gets it beside it.
  EXPECT_EQ(d[0].message, "{\"event\":\"menu:navigate\",\"id\":" + a.json + ",\"payload\":\"dashboard\"}");

  EXPECT_EQ(call("plugin:event|unlisten", "{\"event\":\"menu:navigate\",\"eventId\":" + a.json + "}").json, "null");
  ASSERT_TRUE(app.emit("menu:navigate", json::Value("invoices")).ok());
  // delivered() keeps everything sent so far, so an unchanged size means the last emit reached
  // nobody.
  EXPECT_EQ(backend.delivered().size(), 1u);

  // Listener `b` for menu:refresh is still registered at this point; if it stayed, the next emit
  // would raise the count to 2.
  app.drop_listeners("main");  // a page reload
  ASSERT_TRUE(app.emit("menu:refresh", json::Value()).ok());
  EXPECT_EQ(backend.delivered().size(), 1u);

  // An empty name, one with a space and one with a non-ASCII letter are refused with an error; the
  // colon is fine, as the names above show.
  for (const char* bad : {"", "menu navigate", "menu:é"}) {
    auto r = app.emit(bad, json::Value());
    EXPECT_FALSE(r.ok()) << bad;
  }
}

TEST_F(ShellTest, OneListenerHearsEveryEventOfItsListUntilUnlistened) {
  app.set_capability_check([](const Call&) { return ok_status(); });
  Got menu = call("plugin:event|listen",
                  R"({"event":["menu:navigate","menu:refresh"],"target":{"kind":"Any"},"handler":7})");
  ASSERT_TRUE(menu.ok) << menu.json;
  ASSERT_TRUE(app.emit("menu:refresh", json::Value()).ok());
  ASSERT_TRUE(app.emit("menu:new_invoice", json::Value()).ok());  // not in its list
  ASSERT_TRUE(app.emit("menu:navigate", json::Value("vat")).ok());
  auto d = backend.delivered();
  ASSERT_EQ(d.size(), 2u);
  // Both events of the list arrive under the one id that the single listen call returned.
  EXPECT_EQ(d[0].message, "{\"event\":\"menu:refresh\",\"id\":" + menu.json + ",\"payload\":null}");
  EXPECT_EQ(d[1].message, "{\"event\":\"menu:navigate\",\"id\":" + menu.json + ",\"payload\":\"vat\"}");
  EXPECT_EQ(d[1].handler, json::Value(7));

  // Ended with the list it was made with, or with any one of its events.
  EXPECT_EQ(call("plugin:event|unlisten", R"({"event":["menu:navigate","menu:refresh"],"eventId":)" + menu.json + "}").json,
            "null");
  ASSERT_TRUE(app.emit("menu:refresh", json::Value()).ok());
  EXPECT_EQ(backend.delivered().size(), 2u);
  Got again = call("plugin:event|listen", R"({"event":["menu:navigate","menu:refresh"],"handler":8})");
  ASSERT_TRUE(again.ok);
  // Ends the listener by menu:refresh but then emits menu:navigate, the other name in its list, to
  // show that the whole listener went and not just one name.
  app.unlisten("menu:refresh", std::stoull(again.json));
  ASSERT_TRUE(app.emit("menu:navigate", json::Value()).ok());
  EXPECT_EQ(backend.delivered().size(), 2u);

  // An empty list, a list with one entry that is not a string, and an object: one bad entry
  // refuses the whole list.
  for (const char* bad : {R"({"event":[],"handler":1})", R"({"event":["menu:refresh",3],"handler":1})",
                          R"({"event":{"name":"menu:refresh"},"handler":1})"}) {
    Got refused = call("plugin:event|listen", bad);
    EXPECT_FALSE(refused.ok) << bad;
    EXPECT_EQ(refused.json, R"("invalid args `event` for command `listen`: expected an event name")") << bad;
  }
}

TEST_F(ShellTest, CloseRequestHidesTheWindowAndExitsWithZero) {
  EXPECT_FALSE(handle_window_event(app, "main", WindowEvent::Other));
  EXPECT_TRUE(backend.hidden_windows().empty());
  EXPECT_TRUE(handle_window_event(app, "main", WindowEvent::CloseRequested));
  EXPECT_EQ(backend.hidden_windows(), std::vector<std::string>{"main"});  // at once
  // The exit may come after handle_window_event has returned, so this polls up to 500 times 10 ms,
  // about five seconds, and stops as soon as a code is there. Without one the next check fails
  // instead of hanging.
  for (int i = 0; i < 500 && !backend.exit_code(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(backend.exit_code(), std::optional<int>(0));
}

TEST(RuntimeTest, EveryAcceptedTaskRunsAndBlockingWorkDoesNotStarveWorkers) {
  // Lives outside the block because tasks run during the Runtime's teardown still add to it.
  std::atomic<int> done{0};
  {
    Runtime rt(2, 8);
    // Four worker tasks each wait on blocking work: with two workers this
    // only finishes because the blocking pool is separate and grows.
    for (int i = 0; i < 4; ++i) {
      rt.spawn([&rt, &done] {
        auto f = rt.blocking([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return 1;
        });
        done += f.get();
      });
    }
    for (int i = 0; i < 100; ++i) rt.spawn([&done] { ++done; });
    rt.spawn([] { throw std::runtime_error("a task that throws leaves the pool up"); });
    rt.spawn([&done] { ++done; });
  }  // teardown runs whatever is still queued
  // Four results of 1 from the blocking work, 100 small tasks and the one queued after the
  // throwing task: 4 + 100 + 1 = 105. The throwing task adds nothing.
  EXPECT_EQ(done.load(), 105);
}

// Two tasks queued at once to a pool whose one thread waits for work: the
// second gets a thread of its own (up to the most the pool may have) rather
// than queueing behind the first, which here waits for it.
TEST(RuntimeTest, TwoTasksQueuedAtOnceToOneWaitingThreadRunSideBySide) {
  // The outcome depends on thread timing, so one lucky round would prove little.
  for (int round = 0; round < 20; ++round) {
    ThreadPool pool(1, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // its thread waiting
    std::promise<void> second_ran;
    auto ran = second_ran.get_future().share();
    std::atomic<bool> beside{false};
    // If the second task were queued behind this one, the wait would run out after five seconds
    // and leave `beside` false, so a failure shows as a failed check and not as a deadlock.
    pool.submit([ran, &beside] { beside = ran.wait_for(std::chrono::seconds(5)) == std::future_status::ready; });
    pool.submit([&second_ran] { second_ran.set_value(); });
    // Needed before `beside` is read, and also because `pool` is declared first and so destroyed
    // last: without this wait a task could still use `second_ran` or `beside` after they are gone.
    pool.wait_idle();
    ASSERT_TRUE(beside) << "round " << round;
  }
}

TEST(RuntimeTest, BlockingFutureCarriesTheException) {
  Runtime rt(1, 2);
  // The body only throws, so `-> int` is what gives the future a value type; get() rethrows the
  // stored exception here.
  auto f = rt.blocking([]() -> int { throw std::runtime_error("no disk"); });
  EXPECT_THROW(f.get(), std::runtime_error);
}

TEST(StartupTest, ContextThreadHasItsLargeStackAndReportsFailure) {
  size_t stack = 0;
  EXPECT_TRUE(run_on_context_thread([&] {
    pthread_attr_t attr;
    // Must run inside the callback, since it measures the calling thread's own stack. If the query
    // fails, `stack` stays 0 and the size check below fails.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
  }));
  EXPECT_GE(stack, 8u * 1024u * 1024u);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(run_on_context_thread([] { throw std::runtime_error("no manifest"); }));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "failed to create the generated application context: no manifest\n");
  // An exception that escapes the body becomes exit code 101; otherwise the body's own return
  // value passes through.
  EXPECT_EQ(guarded_main([]() -> int { throw std::runtime_error("x"); }), 101);
  EXPECT_EQ(guarded_main([] { return 0; }), 0);
}

}  // namespace
}  // namespace brevaan::shell
