// The PLM world's lock: the thread that holds it takes it again without waiting, and another
// thread gets it only once every level has been given back.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "ZelPLMWorldState.h"

namespace {

TEST(WorldLock, AnotherThreadWaitsUntilEveryLevelIsGivenBack) {
  zelplm::WorldLock lock;
  std::atomic<bool> taken{false};
  std::atomic<bool> asking{false};
  lock.lock();
  lock.lock();  // the holder again: a count, no wait
  std::thread other([&] {
    asking = true;
    const std::lock_guard guard(lock);
    taken = true;
  });
  while (!asking) std::this_thread::yield();
  lock.unlock();
  // One level is still held: the other thread cannot have it (this is checked while the lock
  // is held, so the answer does not depend on timing).
  EXPECT_FALSE(taken);
  lock.unlock();
  other.join();
  EXPECT_TRUE(taken);
  // Free again, for this thread as for any.
  const std::lock_guard guard(lock);
}

}  // namespace
