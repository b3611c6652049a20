/*
 * Sends one command to a dispatcher and turns its callback reply into a value the test can wait
 * for. The reply fulfils a promise and the calling thread polls the matching future, running the
 * test's own work between looks.
 */
#include "support/command_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <utility>

#include "records/json.h"

namespace brevaan::testing {

// True even for an unknown command, since the App answers that itself.
bool through_app(shell::App& app, shell::Call& call) {
  app.handle_call(std::move(call));
  return true;
}

CallAnswer send_call(shell::App& app, const CallDispatch& dispatch, const std::string& command,
                     const std::string& args_json, const std::function<void()>& between,
                     std::chrono::milliseconds limit) {
  // The answer may come after the wait gave up: it then goes to a promise
  // that is still there.
  struct Answers {
    std::promise<CallAnswer> first;
    std::atomic<int> count{0};
  };
  auto answers = std::make_shared<Answers>();
  auto fut = answers->first.get_future();
  shell::Call c;
  c.command = command;
  auto args = json::parse(args_json);
  EXPECT_TRUE(args.ok()) << args_json;
  if (args) c.args = std::move(args).value();
  c.reply = shell::Reply([answers](bool ok, std::string j) {
    // Only the first answer sets the promise, as a second set_value would throw; later ones are
    // just counted.
    if (answers->count.fetch_add(1) == 0) answers->first.set_value({ok, std::move(j)});
  });
  EXPECT_TRUE(dispatch(app, c)) << command << " is not in the command table";
  const auto until = std::chrono::steady_clock::now() + limit;
  // Without `between` one wait spans the whole limit; with it, the wait wakes every 10 ms.
  const auto step = between ? std::chrono::milliseconds(10) : limit;
  while (fut.wait_for(step) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() >= until) {
      ADD_FAILURE() << command << " did not answer";
      return {};
    }
    if (between) between();
  }
  EXPECT_EQ(answers->count.load(), 1) << command << " " << args_json << " answered more than once";
  return fut.get();
}

}  // namespace brevaan::testing
