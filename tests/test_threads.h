#pragma once
// How many threads a test may start. Where an emulator cannot start threads (Debian's
// qemu-user 7.2 hangs in pthread_create on some kernels), the build finds it and sets
// GALAXY_TEST_THREADS=1 for the tests that would start them: they then drive every case with the
// calling thread alone and say so, instead of hanging. Unset, no count is capped. The program
// itself knows nothing of this.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace galaxy::testing {

/// GALAXY_TEST_THREADS when it holds a whole number of at least 1; otherwise 0, no limit.
inline int TestThreadLimit() {
  const char* text = std::getenv("GALAXY_TEST_THREADS");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && n >= 1 && n <= 1024 ? static_cast<int>(n) : 0;
}

/// Whether a test may start a thread of its own besides the calling one.
inline bool TestMayStartThreads() {
  const int limit = TestThreadLimit();
  return limit == 0 || limit > 1;
}

/// Tells, once per process, that the thread counts are capped.
inline void SayThreadLimit() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr,
               "GALAXY_TEST_THREADS=%d, set where the emulator cannot start threads: this test "
               "drives the team with at most %d thread(s)\n",
               TestThreadLimit(), TestThreadLimit());
}

/// A thread count as the team takes it (0: every core), within the limit.
inline int TestThreads(int threads) {
  const int limit = TestThreadLimit();
  if (limit == 0 || (threads >= 1 && threads <= limit)) return threads;
  SayThreadLimit();
  return limit;
}

/// The thread counts a test drives, each within the limit, without repeats, in their first
/// order.
inline std::vector<int> TestThreadCounts(std::initializer_list<int> wanted) {
  std::vector<int> counts;
  for (int t : wanted) {
    const int capped = TestThreads(t);
    if (std::find(counts.begin(), counts.end(), capped) == counts.end()) counts.push_back(capped);
  }
  return counts;
}

}  // namespace galaxy::testing
