#include "typesetter/launcher.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace brevaan::pdf {

namespace {

struct Job {
  const HelperLaunch* launch = nullptr;
  pid_t pid = -1;
  int error = 0;  // errno of the failure; 0 when started
  bool done = false;
};

// Says why the child could not become the helper, and ends it.
[[noreturn]] void fail_child(int report) {
  const int e = errno;
  (void)!::write(report, &e, sizeof e);
  ::_exit(127);
}

// The child between fork and exec: only calls that are safe after a fork
// of a process with threads. Reports why it could not become the helper
// (an errno) on `report` and ends.
[[noreturn]] void become_helper(const char* program, char* const* argv, char* const* envp, int channel, pid_t parent,
                                int report) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_child(report);
  // The parent may have gone before the line above, and then no signal
  // comes: the child was handed on to another process already.
  if (::getppid() != parent) ::_exit(127);
  int fd = channel;
  if (fd <= STDOUT_FILENO) {
    // dup2 onto itself would keep the descriptor's close-on-exec.
    fd = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (fd < 0) fail_child(report);
  }
  if (::dup2(fd, STDIN_FILENO) < 0 || ::dup2(fd, STDOUT_FILENO) < 0) fail_child(report);
  // Every signal is blocked here (as on the launching thread). The
  // program's own handlers have nothing to do in the child, and exec resets
  // them only after the mask is lifted: default actions first, for those and
  // for the signals the program may ignore but the helper must not.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) != 0) continue;
    const bool handled = (old.sa_flags & SA_SIGINFO) != 0 || (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN);
    if (handled || s == SIGPIPE || s == SIGINT || s == SIGTERM) ::sigaction(s, &dfl, nullptr);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(program, argv, envp);
  fail_child(report);
}

// Forks one helper on the calling (the launching) thread.
void fork_one(Job& job) {
  const HelperLaunch& l = *job.launch;
  // Made before the fork: the child must not allocate.
  std::vector<char*> argv, envp;
  for (const std::string& a : l.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : l.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // Closed by the exec: nothing to read then; an errno when it failed.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    job.error = errno;
    return;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) become_helper(l.program.c_str(), argv.data(), envp.data(), l.channel, parent, report[1]);
  const int fork_error = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    job.error = fork_error;
    return;
  }
  int child_error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    ::waitpid(pid, nullptr, 0);
    job.error = child_error != 0 ? child_error : ECHILD;
    return;
  }
  job.pid = pid;
}

// The one thread this process forks its helpers from (see launcher.h).
class Launcher {
 public:
  explicit Launcher(pid_t owner) : owner_(owner) {}
  pid_t owner() const { return owner_; }

  void run(Job& job) {
    std::unique_lock lk(mu_);
    if (!started_) {
      if (const int e = start(); e != 0) {
        job.error = e;
        return;
      }
      started_ = true;
    }
    queue_.push_back(&job);
    cv_.notify_all();
    cv_.wait(lk, [&] { return job.done; });
  }

 private:
  // 0, or the errno of a thread that could not be made.
  int start() {
    // The thread blocks every signal from its first instruction: the
    // program's signals go to its other threads, and each child starts with
    // all of them blocked until it has set them up (become_helper).
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    int error = 0;
    try {
      std::thread([this] { serve(); }).detach();
    } catch (const std::system_error& e) {
      error = e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return error;
  }

  [[noreturn]] void serve() {
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return !queue_.empty(); });
        job = queue_.front();
        queue_.pop_front();
      }
      fork_one(*job);
      {
        std::lock_guard lk(mu_);
        job->done = true;
      }
      cv_.notify_all();
    }
  }

  const pid_t owner_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job*> queue_;
  bool started_ = false;
};

// This process's launcher. It is never destroyed (its thread runs to the
// end of the process); one that a parent made before fork() belongs to the
// parent (its thread is not in this process, its lock may be held) and is
// left as it is.
Launcher& this_process_launcher() {
  static std::atomic<Launcher*> current{nullptr};
  const pid_t self = ::getpid();
  Launcher* l = current.load(std::memory_order_acquire);
  while (l == nullptr || l->owner() != self) {
    auto* fresh = new Launcher(self);
    if (current.compare_exchange_weak(l, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;  // another thread made this process's first; `l` is it now
  }
  return *l;
}

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

}  // namespace

Result<pid_t> launch_helper(const HelperLaunch& launch) {
  Job job;
  job.launch = &launch;
  this_process_launcher().run(job);
  if (job.pid <= 0) return Error{errno_text(job.error != 0 ? job.error : ECHILD)};
  return job.pid;
}

}  // namespace brevaan::pdf
