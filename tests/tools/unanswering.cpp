// brevaan-unanswering: runs a command in namespaces of its own where one
// thing never answers, for the tests of what the program does then.
//
//   brevaan-unanswering resolver [--log FILE] -- COMMAND [ARG...]
//     A network namespace with only loopback up, and /etc/resolv.conf saying
//     "nameserver 127.0.0.1", where a UDP socket on 127.0.0.1:53 reads every
//     query and answers none: a name lookup waits until the system's
//     resolver gives up. With --log each query's name is appended to FILE,
//     one a line, as it comes.
//
//   brevaan-unanswering mount DIR -- COMMAND [ARG...]
//     A FUSE file system on DIR (in a mount namespace of its own) whose
//     server never answers: every look at DIR or below waits in the kernel,
//     as on a network share that went away. Such a wait ends only with the
//     process that waits.
//
// The exit code is the command's (128 + N for a signal N). Where the
// machine makes no such namespace (user namespaces off, no /dev/fuse), it
// says why on standard error and exits with 77 before running the command.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kUnavailable = 77;

// Said on both outputs: a test that reads only one skips with the reason.
[[noreturn]] void unavailable(const std::string& what) {
  const std::string line =
      "brevaan-unanswering: no namespace for this here: " + what + ": " + std::strerror(errno) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fputs(line.c_str(), stdout);
  std::exit(kUnavailable);
}

bool write_text(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A user namespace in which this process is root (so that it may mount and
// bind port 53 there), with a mount namespace of its own and, if asked, a
// network namespace.
void enter_namespaces(bool network) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | (network ? CLONE_NEWNET : 0)) != 0) unavailable("unshare");
  write_text("/proc/self/setgroups", "deny");
  if (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    unavailable("uid_map");
  }
  // Nothing mounted here reaches the machine's own namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) unavailable("private mounts");
}

// `text` in place of the file at `target`, for this namespace only.
void bind_text_over(const char* target, const std::string& text) {
  char name[] = "/tmp/brevaan-unanswering-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) unavailable("a temporary file");
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  const bool bound = written && ::mount(name, target, nullptr, MS_BIND, nullptr) == 0;
  ::unlink(name);  // the mount keeps the file
  if (!bound) unavailable(std::string("a bind mount over ") + target);
}

void loopback_up() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) unavailable("the loopback interface");
  ifr.ifr_flags |= IFF_UP;
  if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) unavailable("the loopback interface");
  ::close(s);
}

// The name asked for in a DNS query ("" when it cannot be read).
std::string query_name(const unsigned char* p, size_t n) {
  std::string name;
  for (size_t at = 12; at < n && p[at] != 0;) {
    const size_t len = p[at];
    if (len > 63 || at + 1 + len > n) return {};
    if (!name.empty()) name += '.';
    name.append(reinterpret_cast<const char*>(p + at + 1), len);
    at += 1 + len;
  }
  return name;
}

volatile sig_atomic_t g_command = 0;

// A signal that would end this process goes to the command instead, which
// ends as it would without this process between (a test's SIGTERM).
void pass_on(int sig) {
  if (g_command > 0) ::kill(static_cast<pid_t>(g_command), sig);
}

pid_t start(char** command) {
  const pid_t pid = ::fork();
  if (pid < 0) unavailable("fork");
  if (pid == 0) {
    ::execvp(command[0], command);
    std::fprintf(stderr, "brevaan-unanswering: cannot run %s: %s\n", command[0], std::strerror(errno));
    ::_exit(127);
  }
  g_command = pid;
  struct sigaction sa {};
  sa.sa_handler = pass_on;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  return pid;
}

int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

int run_resolver(const char* log_file, char** command) {
  enter_namespaces(true);
  loopback_up();
  const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(53);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (udp < 0 || ::bind(udp, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) unavailable("port 53");
  bind_text_over("/etc/resolv.conf", "nameserver 127.0.0.1\n");
  // Names go to that server only: no cache or other service of the machine
  // answers in its place.
  bind_text_over("/etc/nsswitch.conf", "hosts: files dns\n");
  struct stat st {};
  if (::stat("/run/nscd", &st) == 0 && ::mount("none", "/run/nscd", "tmpfs", 0, nullptr) != 0) {
    unavailable("hiding nscd");
  }

  const pid_t pid = start(command);
  int queries = 0;
  for (;;) {
    int status = 0;
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      std::fprintf(stderr, "brevaan-unanswering: %d name queries came, none was answered\n", queries);
      return exit_code(status);
    }
    pollfd p{udp, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    unsigned char buf[1500];
    const ssize_t n = ::recv(udp, buf, sizeof buf, 0);
    if (n <= 0) continue;
    ++queries;
    if (log_file) {
      if (FILE* f = std::fopen(log_file, "a")) {
        std::fprintf(f, "%s\n", query_name(buf, static_cast<size_t>(n)).c_str());
        std::fclose(f);
      }
    }
  }
}

int run_mount(const char* dir, char** command) {
  enter_namespaces(false);
  const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) unavailable("/dev/fuse");
  const std::string options = "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
  if (::mount("unanswering", dir, "fuse.unanswering", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    unavailable(std::string("a FUSE mount on ") + dir);
  }
  // The server holds the connection open and never reads a request: each
  // stays pending, and a process waiting on one can still be killed.
  const pid_t pid = start(command);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(fuse);
  return exit_code(status);
}

int usage() {
  std::fputs(
      "usage: brevaan-unanswering resolver [--log FILE] -- COMMAND [ARG...]\n"
      "       brevaan-unanswering mount DIR -- COMMAND [ARG...]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  std::vector<char*> rest(argv + 2, argv + argc);
  size_t dashes = 0;
  while (dashes < rest.size() && std::strcmp(rest[dashes], "--") != 0) ++dashes;
  if (dashes + 1 >= rest.size()) return usage();
  rest.push_back(nullptr);
  char** command = &rest[dashes + 1];
  if (mode == "resolver") {
    const char* log_file = nullptr;
    if (dashes == 2 && std::strcmp(rest[0], "--log") == 0) {
      log_file = rest[1];
    } else if (dashes != 0) {
      return usage();
    }
    return run_resolver(log_file, command);
  }
  if (mode == "mount" && dashes == 1) return run_mount(rest[0], command);
  return usage();
}
