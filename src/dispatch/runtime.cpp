#include "dispatch/runtime.h"

#include <algorithm>

namespace brevaan::shell {

ThreadPool::ThreadPool(std::size_t min_threads, std::size_t max_threads,
                       std::chrono::milliseconds idle_timeout)
    : min_threads_(min_threads), max_threads_(std::max<std::size_t>(1, std::max(min_threads, max_threads))),
      idle_timeout_(idle_timeout) {
  std::lock_guard lock(mu_);
  for (std::size_t i = 0; i < min_threads_; ++i) {
    ++live_;
    threads_.emplace_back([this] { worker_loop(true); });
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  // A retired thread's jthread object stays in the list; joining it is
  // immediate. Threads still working drain the queue before they leave.
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(mu_);
    threads.swap(threads_);
  }
  threads.clear();  // joins
}

void ThreadPool::submit(Task task) {
  std::unique_lock lock(mu_);
  queue_.push_back(std::move(task));
  // A thread that waits, or one just started, takes a queued task; a woken
  // thread counts as waiting until it has the lock, so two tasks queued at
  // once to one waiting thread get a second thread.
  if (queue_.size() > waiting_ + starting_ && live_ < max_threads_ && !stopping_) {
    ++live_;
    ++starting_;
    reap_retired();
    threads_.emplace_back([this] { worker_loop(false); });
  }
  lock.unlock();
  work_cv_.notify_one();
}

void ThreadPool::worker_loop(bool permanent) {
  std::unique_lock lock(mu_);
  if (!permanent) --starting_;
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++waiting_;
      bool woke;
      if (permanent) {
        work_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        woke = true;
      } else {
        woke = work_cv_.wait_for(lock, idle_timeout_, [this] { return stopping_ || !queue_.empty(); });
      }
      --waiting_;
      if (!woke) break;  // idle too long: retire
      continue;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // The task's own owner answers for its failures; the pool stays up.
    }
    task = Task();  // destroy the task (and what it owns) outside the lock
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_cv_.notify_all();
  }
  --live_;
  if (!stopping_) retired_.push_back(std::this_thread::get_id());
  if (queue_.empty() && running_ == 0) idle_cv_.notify_all();
}

// Joins the threads that retired (they have released the lock and are only
// returning) and drops their handles, so the list stays short. Holds mu_.
void ThreadPool::reap_retired() {
  for (auto id : retired_) {
    auto it = std::find_if(threads_.begin(), threads_.end(),
                           [id](const std::jthread& t) { return t.get_id() == id; });
    if (it != threads_.end()) {
      it->join();
      threads_.erase(it);
    }
  }
  retired_.clear();
}

bool ThreadPool::idle_now() {
  std::lock_guard lock(mu_);
  return queue_.empty() && running_ == 0;
}

void ThreadPool::wait_idle() {
  std::unique_lock lock(mu_);
  idle_cv_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

namespace {
std::size_t default_workers() {
  unsigned n = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(n, 2, 8);
}
}  // namespace

Runtime::Runtime(std::size_t workers, std::size_t blocking_max)
    : worker_count_(workers ? workers : default_workers()),
      blocking_(0, blocking_max),
      workers_(worker_count_, worker_count_) {}

Runtime::~Runtime() = default;

void Runtime::wait_idle() {
  // A worker task may hand work to the blocking pool and the other way
  // round; repeat until both are quiet at the same time.
  for (int i = 0; i < 1000; ++i) {
    workers_.wait_idle();
    blocking_.wait_idle();
    workers_.wait_idle();
    if (workers_.idle_now() && blocking_.idle_now()) return;
  }
}

}  // namespace brevaan::shell
