// The file-system thread: work waited for within a bound, and a thread held
// by work that does not come back (a read that waits in the kernel; here a
// wait on a gate) holds up nothing that comes after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/time_bound.h"

namespace brevaan::base {
namespace {

using namespace std::chrono_literals;

struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return open; });
  }
  void release() {
    {
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
};

TEST(TimeBound, WorkThatEndsInTimeHasRunWholeWhenItsCallerGoesOn) {
  auto ran = std::make_shared<std::atomic<int>>(0);
  EXPECT_EQ(run_within(10s, [ran] { *ran = 7; }), std::nullopt);
  EXPECT_EQ(*ran, 7);
  // Not on the caller's thread.
  auto where = std::make_shared<std::thread::id>();
  ASSERT_EQ(run_within(10s, [where] { *where = std::this_thread::get_id(); }), std::nullopt);
  EXPECT_NE(*where, std::this_thread::get_id());
}

TEST(TimeBound, AHeldThreadIsNamedByItsFolderAndHoldsUpNothingAfterIt) {
  auto gate = std::make_shared<Gate>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  const auto t0 = std::chrono::steady_clock::now();
  const auto held = run_within(200ms, [gate, finished] {
    reading_in("/mnt/netwerk/administratie");
    gate->wait();
    *finished = true;
  });
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 200ms);
  EXPECT_EQ(held, std::optional<std::string>("/mnt/netwerk/administratie"));

  // The next work, in another folder, does not wait behind the held one.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(run_within(10s,
                       [ran] {
                         reading_in("/home/an/.config");
                         *ran = true;
                       }),
            std::nullopt);
  EXPECT_TRUE(*ran);
  EXPECT_FALSE(*finished);

  // Once the read comes back, the held work ends as it began.
  gate->release();
  for (int i = 0; i < 500 && !*finished; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(*finished);
}

}  // namespace
}  // namespace brevaan::base
