// Asking the page before the program closes. Every way of closing (the
// window's close button, "Venster sluiten", "Afsluiten", Ctrl+Q, the
// devserver's test hook) goes through one guard: it sends the page the event
// "window:close_requested", and the page answers with its own event
// "window:close_answer" (plugin:event|emit) whose payload is
//   "close"   nothing unsaved, or the user agreed to drop it: close now;
//   "stay"    the user keeps the work: the program stays open;
//   "asking"  a question is open: wait for the user, however long.
// A page that does not listen (still loading) closes at once; one that
// listens but says nothing within the answer time (a crashed or stuck page)
// closes when that time has passed, so the window can always be closed.
//
// Everything but the timer runs on the backend's main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "dispatch/app.h"

namespace brevaan::shell {

inline constexpr std::string_view kCloseRequestedEvent = "window:close_requested";
inline constexpr std::string_view kCloseAnswerEvent = "window:close_answer";

class CloseGuard {
 public:
  explicit CloseGuard(App& app, std::chrono::milliseconds answer_wait = std::chrono::milliseconds(3000));
  ~CloseGuard();
  CloseGuard(const CloseGuard&) = delete;
  CloseGuard& operator=(const CloseGuard&) = delete;

  // A way of closing was chosen: `close` runs (on the main thread) once the
  // page allows it. While an earlier request waits for the page's first
  // answer, a new one is dropped; while the page asks the user, a new one
  // asks the page again (a page that went away meanwhile then closes by the
  // answer time) and its `close` replaces the earlier one.
  void request(std::function<void()> close);

  // The page's answer, as its event payload (main thread).
  void answer(const json::Value& payload);

  // Hands the page's "window:close_answer" events of `app` to this guard.
  void attach();

 private:
  enum class Phase { Idle, AwaitingAnswer, Asking };
  void start_timer(uint64_t round);
  void stop_timer();
  void expired(uint64_t round);
  void run_close();

  App& app_;
  std::chrono::milliseconds answer_wait_;
  Phase phase_ = Phase::Idle;
  uint64_t round_ = 0;
  std::function<void()> close_;

  std::mutex timer_mu_;
  std::condition_variable timer_cv_;
  bool timer_cancelled_ = false;
  std::thread timer_;
};

}  // namespace brevaan::shell
