/*
 * Holds a close action until the page allows it or its answer time runs out. request sends the
 * event and starts the timer, answer moves the phase on, and both "close" and a timeout end in
 * run_close. The timer thread only posts to the main thread, so phase and round need no lock.
 */
#include "shell/close_guard.h"

#include <utility>

namespace brevaan::shell {

CloseGuard::CloseGuard(App& app, std::chrono::milliseconds answer_wait) : app_(app), answer_wait_(answer_wait) {}

// The page handler captures `this` and is removed first; the thread is then joined, as destroying
// a joinable std::thread ends the program.
CloseGuard::~CloseGuard() {
  app_.on_page_event(nullptr);
  stop_timer();
}

void CloseGuard::attach() {
  app_.on_page_event([this](std::string_view event, const json::Value& payload) {
    if (event == kCloseAnswerEvent) answer(payload);
  });
}

void CloseGuard::request(std::function<void()> close) {
  if (phase_ == Phase::AwaitingAnswer) return;
  close_ = std::move(close);
  // Nothing on the page listens (it is still loading, or it is not ours):
  // nothing there can be lost.
  if (!app_.has_listener(kCloseRequestedEvent)) return run_close();
  phase_ = Phase::AwaitingAnswer;
  const uint64_t round = ++round_;
  if (!app_.emit(kCloseRequestedEvent, json::Value())) return run_close();
  start_timer(round);
}

void CloseGuard::answer(const json::Value& payload) {
  if (phase_ == Phase::Idle || !payload.is_string()) return;
  const std::string& said = payload.as_string();
  if (said == "asking") {
    phase_ = Phase::Asking;
    stop_timer();
  } else if (said == "close") {
    run_close();
  } else if (said == "stay") {
    phase_ = Phase::Idle;
    close_ = nullptr;
    stop_timer();
  }
}

// The new round number voids a timeout already posted. `close` is taken out before it runs, so it
// may call request again.
void CloseGuard::run_close() {
  phase_ = Phase::Idle;
  ++round_;
  stop_timer();
  auto close = std::exchange(close_, nullptr);
  if (close) close();
}

void CloseGuard::expired(uint64_t round) {
  // A later answer or request has taken over this round.
  if (round != round_ || phase_ != Phase::AwaitingAnswer) return;
  run_close();
}

void CloseGuard::start_timer(uint64_t round) {
  stop_timer();
  {
    // Reset before the thread starts, or its wait would end at once as cancelled.
    std::lock_guard lock(timer_mu_);
    timer_cancelled_ = false;
  }
  timer_ = std::thread([this, round] {
    std::unique_lock lock(timer_mu_);
    if (timer_cv_.wait_for(lock, answer_wait_, [this] { return timer_cancelled_; })) return;
    lock.unlock();
    app_.backend().post_to_main([this, round] { expired(round); });
  });
}

void CloseGuard::stop_timer() {
  {
    std::lock_guard lock(timer_mu_);
    timer_cancelled_ = true;
  }
  timer_cv_.notify_all();
  if (timer_.joinable()) timer_.join();
}

}  // namespace brevaan::shell
