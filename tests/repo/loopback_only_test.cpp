// scripts/loopback-only.sh, which the end-to-end run goes through: in its
// network namespace nothing outside loopback can be reached, and where it
// watches sockets instead, a socket with an outside peer anywhere in the
// command's process tree fails the run and is named.
//
// The outside peer is 192.0.2.1 (TEST-NET-1, never routed) over UDP: bash's
// /dev/udp only connects the socket, so no packet is sent. Each holds its
// socket for 4 s, many of the watcher's looks even on a busy machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tools.h"

using brevaan::testing::run_command;

namespace {

using Outcome = brevaan::testing::CommandRun;

// `script` goes inside single quotes, so it holds none; what it prints is
// told apart from the script's echoed command line by a $((1)) that only the
// run expands.
Outcome through_script(const std::string& env, const std::string& script) {
  const std::string cmd = env + " bash '" BREVAAN_SOURCE_DIR "/scripts/loopback-only.sh' bash -c '" + script + "' 2>&1";
  return run_command(cmd);
}

TEST(LoopbackOnlyTest, WatchedSocketsFailTheRunOnlyForAnOutsidePeer) {
  struct Case {
    const char* what;
    const char* script;
    int exit_code;
    const char* named;  // nullptr: no socket may be named
  };
  const std::vector<Case> cases = {
      {"an outside peer", "exec 3<>/dev/udp/192.0.2.1/53; sleep 4", 1, "to 192.0.2.1:53"},
      {"an outside peer two processes down", "sh -c \"bash -c \\\"exec 3<>/dev/udp/192.0.2.1/53; sleep 4\\\"\"", 1,
       "to 192.0.2.1:53"},
      {"an outside peer, the command failing itself", "exec 3<>/dev/udp/192.0.2.1/53; sleep 4; exit 5", 5,
       "to 192.0.2.1:53"},
      {"a loopback peer", "exec 3<>/dev/udp/127.0.0.1/53; exec 4<>/dev/udp/127.0.0.2/53; sleep 4", 0, nullptr},
      {"its own failure", "exit 3", 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = through_script("BREVAAN_NETNS=off", c.script);
    EXPECT_NE(r.out.find("no network namespace here (BREVAAN_NETNS=off)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("its sockets watched"), std::string::npos) << r.out;
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
    if (c.named) {
      EXPECT_NE(r.out.find(std::string("loopback-only: a socket outside loopback: ")), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out.find("outside loopback"), std::string::npos) << r.out;
    }
  }
}

TEST(LoopbackOnlyTest, InItsNamespaceOnlyLoopbackIsReachable) {
  const Outcome r = through_script(
      "", "exec 3<>/dev/udp/127.0.0.1/9 && echo loopback=$((1)); exec 4<>/dev/udp/192.0.2.1/53 && echo outside=$((1))");
  if (r.out.find("in a network namespace with loopback only") == std::string::npos) {
    GTEST_SKIP() << "no network namespace on this machine: " << r.out.substr(0, r.out.find('\n'));
  }
  EXPECT_NE(r.out.find("loopback=1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("outside=1"), std::string::npos) << r.out;
  EXPECT_NE(r.exit_code, 0) << r.out;
}

}  // namespace
