#pragma once
// The clock the benchmarks count cycles with.
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace galaxy::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

/// Cycles per nanosecond now: a chain of dependent integer additions, one cycle each, best of
/// five (the core may still be raising its clock in the first).
inline double Gigahertz() {
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    std::uint64_t x = 0;
    constexpr long Steps = 200'000'000;
    const auto t = Clock::now();
    for (long i = 0; i < Steps; i += 8)
      asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                   "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                   : "+r"(x));
    best = std::max(best, Steps / Seconds(t) * 1e-9);
  }
  return best;
}

}  // namespace galaxy::bench
