// Every allocation in this executable goes through the counting operator new below.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "core/generator.h"
#include "core/parallel_step.h"
#include "core/star_table.h"
#include "tests/test_threads.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
// These deletes free what the operators new above took from malloc. GCC, seeing a `new` expression
// inlined next to a delete, warns that free gets a pointer from operator new: with our own
// operator new that is exactly right.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace galaxy {
namespace {

// The team is built on the first frame that needs it; after that a frame allocates nothing, on
// the calling thread or any worker, whatever the thread count or the size of the galaxy.
TEST(ParallelStep, FramesAllocateNothingOnceTheTeamExists) {
  ParallelStep step;
  step.KeepThreadCount(true);  // a team fitted to the load could grow in the counted frames
  auto t = std::make_unique<StarTable>();
  t->lastStar = 499;
  RandomSource random;
  RanStars(*t, 500, random);
  // The team grows to the largest count asked for; "every core" may be more or fewer than 7
  // (the cores this process may run on), so both are asked for once before counting.
  const int threads[] = {testing::TestThreads(0), testing::TestThreads(1), testing::TestThreads(2),
                         testing::TestThreads(7), testing::TestThreads(0)};
  for (int k : threads) step.StepStars(*t, 1, k);

  const long before = allocations.load();
  for (int k : threads) {
    step.StepStars(*t, 1, k);
    t->lastStar = 30;  // below the threshold: the calling thread alone
    step.StepStars(*t, 1, k);
    t->lastStar = 499;
  }
  // The team looks at the cores and the cgroup's quota again once a second: that too inside a
  // frame, so it allocates nothing either (a slow machine or an emulator always gets there).
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  step.StepStars(*t, 1, testing::TestThreads(0));
  EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
}  // namespace galaxy
