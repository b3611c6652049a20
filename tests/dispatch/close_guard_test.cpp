// Asking the page before closing: the guard sends "window:close_requested"
// to a page that listens and runs the close road only when the page answers
// "close" through its own event (plugin:event|emit), never after "stay", not
// while the page asks the user, and on its own only when a page that
// listens says nothing at all within the answer time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "dispatch/app.h"
#include "shell/close_guard.h"
#include "shell/headless/scripted.h"

namespace brevaan::shell {
namespace {

using namespace std::chrono_literals;

class CloseGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.set_capability_check([](const Call&) { return ok_status(); });
    guard.attach();
  }

  std::string call(const std::string& command, const std::string& args) {
    std::string answer;
    Call c;
    c.command = command;
    c.args = *json::parse(args);
    c.reply = Reply([&answer](bool ok, std::string j) { answer = (ok ? "ok " : "err ") + j; });
    app.handle_call(std::move(c));
    return answer;
  }
  void page_listens() {
    ASSERT_EQ(call("plugin:event|listen", R"({"event":"window:close_requested","target":{"kind":"Any"},"handler":7})"),
              "ok 1");
  }
  // The page's answer, as the web application sends it.
  void page_says(const std::string& answer) {
    EXPECT_EQ(call("plugin:event|emit", R"({"event":"window:close_answer","payload":")" + answer + "\"}"), "ok null");
  }
  std::size_t requests_sent() const {
    std::size_t n = 0;
    for (const auto& d : backend.delivered()) n += d.message.find("window:close_requested") != std::string::npos;
    return n;
  }
  void request() {
    guard.request([this] { ++closed; });
  }

  ScriptedBackend backend;
  App app{backend, 1};
  CloseGuard guard{app, 150ms};
  int closed = 0;
};

TEST_F(CloseGuardTest, APageThatDoesNotListenClosesAtOnce) {
  request();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(requests_sent(), 0u);
}

TEST_F(CloseGuardTest, ThePageDecides) {
  page_listens();
  request();
  EXPECT_EQ(requests_sent(), 1u);
  EXPECT_EQ(closed, 0);

  // "Nee": the program stays; the next close asks again.
  page_says("asking");
  page_says("stay");
  std::this_thread::sleep_for(300ms);
  backend.run_posted();
  EXPECT_EQ(closed, 0);

  request();
  EXPECT_EQ(requests_sent(), 2u);
  page_says("close");
  EXPECT_EQ(closed, 1);
  // A late or repeated answer closes nothing more.
  page_says("close");
  EXPECT_EQ(closed, 1);
}

TEST_F(CloseGuardTest, WhileTheUserIsAskedNoTimeCloses) {
  page_listens();
  request();
  page_says("asking");
  std::this_thread::sleep_for(400ms);
  backend.run_posted();
  EXPECT_EQ(closed, 0);
  // Asked again while the question is open, the page only says it still asks.
  request();
  EXPECT_EQ(requests_sent(), 2u);
  page_says("asking");
  std::this_thread::sleep_for(400ms);
  backend.run_posted();
  EXPECT_EQ(closed, 0);
  page_says("close");
  EXPECT_EQ(closed, 1);
}

TEST_F(CloseGuardTest, APageThatNeverAnswersStillLetsTheWindowClose) {
  page_listens();
  request();
  // A second request while the first waits is the same close.
  request();
  EXPECT_EQ(requests_sent(), 1u);
  for (int i = 0; i < 100 && closed == 0; ++i) {
    std::this_thread::sleep_for(20ms);
    backend.run_posted();
  }
  EXPECT_EQ(closed, 1);
  // Its answer after the time changes nothing.
  page_says("stay");
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace brevaan::shell
