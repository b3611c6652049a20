// Starting the typesetting helper so that it cannot outlive this process.
//
// The child is made to receive SIGKILL the moment its parent goes
// (PR_SET_PDEATHSIG), however the parent goes: kill -9 included, and
// whether the helper waits for a request or is deep in a document. The
// kernel sends that signal when the *thread* that forked the child ends,
// not the process; the pool threads that ask for a helper come and go, so
// every helper of this process is forked from one thread of its own that is
// started with the first and lives as long as the process. A process made by
// fork() starts its own such thread when it first launches a helper.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "records/result.h"

namespace brevaan::pdf {

struct HelperLaunch {
  std::string program;            // its path; PATH is not searched
  std::vector<std::string> argv;  // argv[0] included
  std::vector<std::string> env;   // the child's whole environment
  // Becomes the child's standard input and output; the caller's copy stays
  // the caller's.
  int channel = -1;
};

// Forks and executes `launch`; the child's pid, or the system's text for
// why it could not be started (a program that cannot be executed
// included). The caller reaps the child with waitpid as usual.
Result<pid_t> launch_helper(const HelperLaunch& launch);

}  // namespace brevaan::pdf
