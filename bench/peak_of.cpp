// bench_peak_of FILE PROGRAM [ARG ...]: runs PROGRAM as a child of its own,
// with this process's standard streams and environment, and writes to FILE
// what the child itself cost: "<peak resident kB> <CPU ms>". Ends with the
// child's exit code (128 + the signal that ended it).
//
// The kernel counts the memory of the process a program was started from
// into the program's peak, so a benchmark that holds tens of megabytes
// cannot read a runner's own peak from a child it starts itself; this small
// process starts it instead.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE PROGRAM [ARG ...]\n", argv[0]);
    return 2;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  rusage ru{};
  if (::wait4(pid, &status, 0, &ru) != pid) return 1;
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  if (std::FILE* f = std::fopen(argv[1], "w")) {
    std::fprintf(f, "%ld %.3f\n", ru.ru_maxrss, ms(ru.ru_utime) + ms(ru.ru_stime));
    std::fclose(f);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
