#include "base/time_bound.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace brevaan::base {

namespace {

struct FileThread;

struct Job {
  std::function<void()> work;
  FileThread* thread = nullptr;  // the one it waits on or runs on, until done
  bool done = false;
  std::atomic<bool> finished{false};  // done, for a caller that looks without the lock
  bool given_up = false;
};

// Work comes in bursts (a screen's checks), and each hand-over through the
// lock and a sleep costs a wake-up of the other thread: both sides first
// look for this long before they sleep, so a burst passes without one.
constexpr auto kLookBeforeSleeping = std::chrono::microseconds(100);

template <class Ready>
bool look_a_while(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kLookBeforeSleeping;
  do {
    if (ready()) return true;
  } while (std::chrono::steady_clock::now() < until);
  return ready();
}

// One file-system thread. A thread held in the kernel by work its caller
// gave up on is retired: new work goes to a new thread, so that a folder
// that does not answer holds up only the work that reads in it. A retired
// thread ends (and its record goes) once its work comes back.
struct FileThread {
  std::condition_variable wake;
  std::deque<std::shared_ptr<Job>> queue;
  std::shared_ptr<Job> in_hand;
  // The queue's length, for a look without the lock.
  std::atomic<std::size_t> queued{0};
  std::string folder;  // where the work in hand reads now
  bool held = false;   // its caller gave up on the work in hand
  bool retired = false;
};

// Everything below is guarded by g_mu. Never destroyed: a thread may be
// held in the kernel when the program ends, and must not find it gone.
std::mutex& g_mu = *new std::mutex;
std::condition_variable& g_ended = *new std::condition_variable;
FileThread* g_current = nullptr;
thread_local FileThread* t_self = nullptr;

void serve(FileThread* t) {
  t_self = t;
  std::unique_lock lock(g_mu);
  for (;;) {
    if (t->queue.empty() && !t->retired) {
      lock.unlock();
      look_a_while([t] { return t->queued.load() > 0; });
      lock.lock();
    }
    t->wake.wait(lock, [t] { return !t->queue.empty() || t->retired; });
    if (t->queue.empty()) break;
    std::shared_ptr<Job> job = std::move(t->queue.front());
    t->queue.pop_front();
    t->queued = t->queue.size();
    if (job->given_up) continue;
    t->in_hand = job;
    t->folder.clear();
    lock.unlock();
    try {
      job->work();
    } catch (...) {
      // The caller sees the work's own outcome; nothing may end the thread.
    }
    job->work = nullptr;  // what it held goes with the work
    lock.lock();
    job->done = true;
    job->finished = true;
    t->in_hand.reset();
    t->held = false;
    g_ended.notify_all();
  }
  delete t;
}

}  // namespace

std::optional<std::string> run_within(std::chrono::milliseconds bound, std::function<void()> work) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  std::unique_lock lock(g_mu);
  if (!g_current || g_current->held) {
    auto* fresh = new FileThread;
    if (FileThread* old = g_current) {
      // What waits behind the held work goes to the new thread.
      fresh->queue = std::move(old->queue);
      old->queue.clear();
      old->queued = 0;
      fresh->queued = fresh->queue.size();
      for (const auto& waiting : fresh->queue) waiting->thread = fresh;
      old->retired = true;
      old->wake.notify_one();
    }
    // std::thread throws when no thread can be made; the program cannot go on.
    std::thread(serve, fresh).detach();
    g_current = fresh;
  }
  job->thread = g_current;
  g_current->queue.push_back(job);
  g_current->queued = g_current->queue.size();
  g_current->wake.notify_one();
  const auto until = std::chrono::steady_clock::now() + bound;
  lock.unlock();
  if (look_a_while([&] { return job->finished.load(); })) return std::nullopt;
  lock.lock();
  if (g_ended.wait_until(lock, until, [&] { return job->done; })) return std::nullopt;
  job->given_up = true;
  // The thread it waits on (it may have moved to a new one meanwhile) is
  // there while the job is not done, and says where it is held.
  FileThread* t = job->thread;
  if (t->in_hand == job) t->held = true;
  return t->folder;
}

void reading_in(std::string folder) {
  std::lock_guard lock(g_mu);
  if (t_self) t_self->folder = std::move(folder);
}

}  // namespace brevaan::base
