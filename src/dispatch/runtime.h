// The task runtime: a fixed pool of worker threads for the asynchronous
// commands and a blocking pool (grown on demand, idle threads retire) for work
// that waits on files, processes or the network. Both pools run every task
// they accepted before they are torn down, so a task that holds a call's
// answer always gets to answer it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace brevaan::shell {

// A move-only nullary callable (std::function needs copyable targets, and a
// task usually owns a call's answer channel).
class Task {
 public:
  Task() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Task>>>
  Task(F&& f) : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}  // NOLINT
  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;

  explicit operator bool() const { return impl_ != nullptr; }
  void operator()() { impl_->run(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F&& f) : f(std::move(f)) {}
    explicit Impl(const F& f) : f(f) {}
    void run() override { f(); }
    F f;
  };
  std::unique_ptr<Base> impl_;
};

// Threads between min_threads and max_threads; above min_threads a thread
// that finds no work for idle_timeout ends. An exception escaping a task is
// swallowed (callers that must answer catch it themselves).
class ThreadPool {
 public:
  ThreadPool(std::size_t min_threads, std::size_t max_threads,
             std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  ~ThreadPool();  // runs every queued task, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void submit(Task task);
  // Blocks until the queue is empty and no task runs.
  void wait_idle();
  bool idle_now();

 private:
  void worker_loop(bool permanent);
  void reap_retired();

  std::mutex mu_;
  std::condition_variable work_cv_;
  std::condition_variable idle_cv_;
  std::deque<Task> queue_;
  std::vector<std::jthread> threads_;
  std::vector<std::thread::id> retired_;
  std::size_t min_threads_;
  std::size_t max_threads_;
  std::chrono::milliseconds idle_timeout_;
  std::size_t live_ = 0;     // threads alive
  std::size_t waiting_ = 0;  // threads waiting for work
  std::size_t starting_ = 0;  // threads started by submit() that have not yet looked for work
  std::size_t running_ = 0;  // tasks running
  bool stopping_ = false;
};

class Runtime {
 public:
  // workers == 0: one per hardware thread, at least 2 and at most 8.
  explicit Runtime(std::size_t workers = 0, std::size_t blocking_max = 64);
  ~Runtime();

  // Runs the task on a worker thread; returns at once.
  void spawn(Task task) { workers_.submit(std::move(task)); }
  // Runs the task on the blocking pool; returns at once.
  void spawn_blocking(Task task) { blocking_.submit(std::move(task)); }
  // Runs f on the blocking pool; the future carries its result or exception.
  template <class F>
  auto blocking(F f) -> std::future<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    std::packaged_task<R()> pt(std::move(f));
    auto fut = pt.get_future();
    blocking_.submit(Task(std::move(pt)));
    return fut;
  }

  // Blocks until both pools are idle (tests and the headless runner).
  void wait_idle();

  std::size_t worker_count() const { return worker_count_; }

 private:
  std::size_t worker_count_;
  ThreadPool blocking_;  // destroyed after the workers, which may wait on it
  ThreadPool workers_;
};

}  // namespace brevaan::shell
