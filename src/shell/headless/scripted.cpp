/*
 * Plays the desktop's part without a window: service calls are recorded and answered from prepared
 * replies, and posted functions wait until run_posted is called. One mutex guards the shared
 * state. Replies, the wake function and posted functions run after it is released, so they can
 * call back into this object. Dialog answers and opener failures must be set before the call they
 * are meant for.
 */
#include "shell/headless/scripted.h"

#include <algorithm>

namespace brevaan::shell {

void ScriptedBackend::push_dialog_answer(std::string json_text) {
  std::lock_guard lock(mu_);
  dialog_answers_.push_back(std::move(json_text));
}

// Each call takes the oldest queued answer, whichever dialog function it names. With only "true"
// queued, the first call gets true and the second null.
void ScriptedBackend::dialog(std::string_view function, Call call) {
  std::string answer = "null";
  {
    std::lock_guard lock(mu_);
    service_calls_.push_back(ServiceCall{"dialog", std::string(function), call.args});
    if (!dialog_answers_.empty()) {
      answer = std::move(dialog_answers_.front());
      dialog_answers_.pop_front();
    }
  }
  call.reply.ok(std::move(answer));
}

void ScriptedBackend::notification(std::string_view function, Call call) {
  {
    std::lock_guard lock(mu_);
    service_calls_.push_back(ServiceCall{"notification", std::string(function), call.args});
  }
  if (function == "is_permission_granted") return call.reply.ok("true");
  if (function == "request_permission") return call.reply.ok("\"granted\"");
  call.reply.ok("null");
}

// The failure is not used up: each later call of that function gets it, and a second text replaces
// the first.
void ScriptedBackend::fail_opener(std::string function, std::string text) {
  std::lock_guard lock(mu_);
  opener_failures_[std::move(function)] = std::move(text);
}

void ScriptedBackend::opener(std::string_view function, Call call) {
  std::optional<std::string> failure;
  {
    std::lock_guard lock(mu_);
    service_calls_.push_back(ServiceCall{"opener", std::string(function), call.args});
    auto it = opener_failures_.find(std::string(function));
    if (it != opener_failures_.end()) failure = it->second;
  }
  if (failure) return call.reply.err(*failure);
  call.reply.ok("null");
}

void ScriptedBackend::deliver_event(std::string_view window, const json::Value& handler, std::string message_json) {
  std::lock_guard lock(mu_);
  delivered_.push_back(Delivered{std::string(window), handler, std::move(message_json)});
}

bool ScriptedBackend::has_window(std::string_view label) {
  std::lock_guard lock(mu_);
  return std::find(windows_.begin(), windows_.end(), label) != windows_.end();
}

// Only notes the label; has_window still finds the window afterwards.
void ScriptedBackend::hide_window(std::string_view label) {
  std::lock_guard lock(mu_);
  hidden_.emplace_back(label);
}

void ScriptedBackend::post_to_main(std::function<void()> fn) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mu_);
    posted_.push_back(std::move(fn));
    // Copied under the lock and called outside it, so the wake function may itself call run_posted
    // without a deadlock.
    wake = wake_;
  }
  if (wake) wake();
}

void ScriptedBackend::set_post_wake(std::function<void()> wake) {
  std::lock_guard lock(mu_);
  wake_ = std::move(wake);
}

// The first code stays: a request for 3 and then one for 0 leave 3.
void ScriptedBackend::request_exit(int code) {
  std::lock_guard lock(mu_);
  if (!exit_code_) exit_code_ = code;
}

// Runs the functions in posting order on the caller's thread. The lock is taken anew for each one,
// so a function may post another, which runs in the same pass: one that posts one more gives a
// count of 2.
std::size_t ScriptedBackend::run_posted() {
  std::size_t n = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mu_);
      if (posted_.empty()) return n;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
    ++n;
  }
}

// This and the readers below return copies, which later calls do not change.
std::vector<ScriptedBackend::ServiceCall> ScriptedBackend::service_calls() const {
  std::lock_guard lock(mu_);
  return service_calls_;
}
std::vector<ScriptedBackend::Delivered> ScriptedBackend::delivered() const {
  std::lock_guard lock(mu_);
  return delivered_;
}
std::vector<std::string> ScriptedBackend::hidden_windows() const {
  std::lock_guard lock(mu_);
  return hidden_;
}
std::optional<int> ScriptedBackend::exit_code() const {
  std::lock_guard lock(mu_);
  return exit_code_;
}
void ScriptedBackend::set_windows(std::vector<std::string> labels) {
  std::lock_guard lock(mu_);
  windows_ = std::move(labels);
}

}  // namespace brevaan::shell
