// File-system work that may never come back. A read from a network share
// that went away, or from a FUSE server that hangs, waits in the kernel for
// good: no time-out of the caller's ends it, and a thread that makes it is
// lost. Such work runs here on a thread of its own, and its caller waits for
// it at most a bound, so that the program goes on and can say which folder
// does not answer.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace brevaan::base {

// Runs `work` on the file-system thread and waits at most `bound` for it.
// Nothing when it ended within the bound; else the folder the thread is held
// in, as the work last named it through reading_in() (empty when it named
// none). Work that did not end is left to that thread, which stays with it
// for as long as the kernel holds it; later work waits behind it (each
// caller again at most its own bound, and told the same folder), and work
// whose caller gave up before it began is skipped. `work` must own what it
// uses (copies, shared pointers): it may run after its caller has returned.
std::optional<std::string> run_within(std::chrono::milliseconds bound, std::function<void()> work);

// Called by work on the file-system thread before it reads in `folder`;
// elsewhere it does nothing, so code that also runs on other threads may say it.
void reading_in(std::string folder);

}  // namespace brevaan::base
