// The scripted backend: no window system. It serves the headless runner and
// the tests. Dialogs answer from a queue of prepared answers (a dialog with
// none prepared is cancelled: null); notifications, opened addresses and
// delivered events are recorded; work posted to the main thread waits in a
// queue that the owner runs with run_posted().
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/app.h"

namespace brevaan::shell {

class ScriptedBackend final : public Backend {
 public:
  struct ServiceCall {
    std::string service;   // "dialog", "notification", "opener"
    std::string function;  // "open", "notify", "open_url", …
    json::Value args;
  };
  struct Delivered {
    std::string window;
    json::Value handler;
    std::string message;  // {"event","id","payload"}
  };

  // The answer (JSON text) of the next dialog.
  void push_dialog_answer(std::string json_text);
  // The opener's `function` ("open_url", "open_path") fails with `text`
  // from now on (recorded all the same).
  void fail_opener(std::string function, std::string text);

  void dialog(std::string_view function, Call call) override;
  void notification(std::string_view function, Call call) override;
  void opener(std::string_view function, Call call) override;
  void deliver_event(std::string_view window, const json::Value& handler, std::string message_json) override;
  bool has_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  void post_to_main(std::function<void()> fn) override;
  void request_exit(int code) override;

  // Runs what was posted to the main thread so far; returns how many ran.
  std::size_t run_posted();
  // Called (on the posting thread) after each post_to_main, so an owner
  // that waits for something else can wake up and run_posted().
  void set_post_wake(std::function<void()> wake);

  std::vector<ServiceCall> service_calls() const;
  std::vector<Delivered> delivered() const;
  std::vector<std::string> hidden_windows() const;
  std::optional<int> exit_code() const;
  void set_windows(std::vector<std::string> labels);

 private:
  mutable std::mutex mu_;
  std::deque<std::string> dialog_answers_;
  std::vector<ServiceCall> service_calls_;
  std::map<std::string, std::string> opener_failures_;
  std::vector<Delivered> delivered_;
  std::vector<std::string> windows_{"main"};
  std::vector<std::string> hidden_;
  std::deque<std::function<void()>> posted_;
  std::function<void()> wake_;
  std::optional<int> exit_code_;
};

}  // namespace brevaan::shell
