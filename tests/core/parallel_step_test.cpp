#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <cfenv>

#if defined(__linux__)
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "core/generator.h"
#include "core/gravity.h"
#include "core/machine.h"
#include "core/parallel_step.h"
#include "core/star_table.h"
#include "tests/test_threads.h"

namespace galaxy {
namespace {

// A galaxy that provokes every special path of the pair formula: integer coordinates from
// RanStars (so many equal x values, dx = 0), runs of stars copied onto one point (dx = dy = dz = 0,
// pulls of about 1e14 that fling them past the escape limit), moving stars, and optionally a
// gravity so large that the sums overflow to infinity and then to NaN.
struct Galaxy {
  const char* name;
  int stars;
  double gravity;
  int onePoint;  // every onePoint-th star is moved onto its predecessor (0: none)
  bool cull;
};

std::unique_ptr<StarTable> Make(const Galaxy& g) {
  auto t = std::make_unique<StarTable>();
  t->lastStar = g.stars - 1;
  RandomSource random;
  random.Seed(static_cast<std::uint64_t>(g.stars) * 7919u);
  RanStars(*t, 500, random);
  for (int i = 0; i < g.stars; ++i) {
    t->at(i, col::VX) = std::floor(random.Draw() * 4) - 2;  // whole numbers: equal x values persist
    t->at(i, col::VY) = random.Draw() - 0.5;
    if (g.onePoint > 0 && i > 0 && i % g.onePoint == 0)
      for (int c = col::X; c <= col::Z; ++c) t->at(i, c) = t->at(i - 1, c);
  }
  return t;
}

std::string Exact(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// The first cell whose bits differ, as a readable message, or empty when the tables are equal.
std::string FirstDifference(const StarTable& want, const StarTable& got) {
  if (std::bit_cast<std::uint64_t>(want.lastStar) != std::bit_cast<std::uint64_t>(got.lastStar))
    return "lastStar " + Exact(want.lastStar) + " vs " + Exact(got.lastStar);
  if (std::memcmp(&want.cols, &got.cols, sizeof want.cols) == 0) return {};
  for (int c = 0; c < ColumnCount; ++c)
    for (int r = 0; r < StarCapacity; ++r) {
      const auto a = std::bit_cast<std::uint64_t>(want.at(r, c));
      const auto b = std::bit_cast<std::uint64_t>(got.at(r, c));
      if (a != b)
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": " +
               Exact(want.at(r, c)) + " vs " + Exact(got.at(r, c));
    }
  return "cells differ";
}

TEST(ParallelStep, EveryCellEqualsThePlainLoopForEveryThreadCount) {
  const int cores = ParallelStep::Cores();
  const std::vector<int> threadCounts = testing::TestThreadCounts({1, 2, 3, 7, cores});
  // Block edges lie at multiples of StepBlock: 63, 64 and 65 straddle one.
  const Galaxy galaxies[] = {
      {"one star", 1, 1, 0, true},
      {"two stars at one point", 2, 1, 1, true},
      {"63 stars", 63, 1, 9, true},
      {"64 stars", 64, 1, 0, true},
      {"65 stars, negative gravity", 65, -0.5, 13, true},
      {"65 stars overflowing to inf and NaN", 65, 1e300, 0, true},
      {"65 stars, no culling", 65, 2, 5, false},
      {"1000 stars", 1000, 1, 37, true},
  };
  static_assert(StepBlock == 16 || StepBlock == 32 || StepBlock == 64);

  // Helping at once makes threads race to gather the same tiles (and compute them twice) in
  // every frame, which a calm machine would otherwise hardly ever do; taking a single tile from
  // the end of a row that is behind makes threads share rows in nearly every frame, which
  // otherwise needs a thread on a slower or busier core.
  struct Sharing {
    std::chrono::microseconds helpAfter;
    int stealAtLeast;
  };
  const Sharing sharings[] = {{std::chrono::microseconds(200), 4},
                              {std::chrono::microseconds(0), 4},
                              {std::chrono::microseconds(200), 1},
                              {std::chrono::microseconds(0), 1}};
  for (const auto [helpAfter, stealAtLeast] : sharings) {
  SCOPED_TRACE("help after " + std::to_string(helpAfter.count()) + " us, steal at least " +
               std::to_string(stealAtLeast));
  ParallelStep step;
  step.KeepThreadCount(true);  // every count as asked, whatever the cores and their load
  step.SetSerialBelow(0);  // threads even for a single star
  step.SetHelpAfter(helpAfter);
  step.SetStealAtLeast(stealAtLeast);
  const int frames = helpAfter.count() == 0 || stealAtLeast == 1 ? 10 : 50;
  for (const Galaxy& g : galaxies) {
    SCOPED_TRACE(g.name);
    auto want = Make(g);
    std::vector<std::unique_ptr<StarTable>> got;
    for (size_t k = 0; k < std::size(threadCounts); ++k) got.push_back(Make(g));
    for (int frame = 1; frame <= frames; ++frame) {
      StepStars(*want, g.gravity);
      if (g.cull) NullEscaped(*want);
      for (size_t k = 0; k < std::size(threadCounts); ++k) {
        step.StepStars(*got[k], g.gravity, threadCounts[k]);
        if (g.cull) NullEscaped(*got[k]);
        const std::string diff = FirstDifference(*want, *got[k]);
        ASSERT_EQ(diff, "") << threadCounts[k] << " threads, frame " << frame;
        EXPECT_FALSE(got[k]->texts.Holds(0));
      }
    }
  }
  }
}

// FNV-1a over the bits of the live rows' positions and velocities.
std::uint64_t Fingerprint(const StarTable& t) {
  std::uint64_t h = 1469598103934665603u;
  for (int i = 0; i <= LastRow(t.lastStar); ++i)
    for (int c = col::X; c <= col::VZ; ++c) {
      h ^= std::bit_cast<std::uint64_t>(t.at(i, c));
      h *= 1099511628211u;
    }
  return h;
}

// Beyond LookAhead tiles a row no longer fits the ring, which then wraps (2048 stars and more);
// the smaller galaxies above never get there. The fingerprint is that of this build's first
// run: any change of bits in the physics, whatever runs it, shows here at once.
TEST(ParallelStep, ARingThatWrapsStillGivesThePlainLoopsBits) {
  const Galaxy g{"2150 stars", 2150, 1, 41, true};
  auto want = Make(g);
  const int cores = ParallelStep::Cores();
  const std::vector<int> threadCounts = testing::TestThreadCounts({1, 2, 7, cores});
  // Rows shared between threads (one tile taken from the end of a row that is behind) as well.
  std::vector<std::unique_ptr<StarTable>> got, shared;
  for (size_t k = 0; k < std::size(threadCounts); ++k) got.push_back(Make(g)), shared.push_back(Make(g));
  ParallelStep step, sharing;
  step.KeepThreadCount(true);
  sharing.KeepThreadCount(true);
  sharing.SetStealAtLeast(1);
  for (int frame = 1; frame <= 2; ++frame) {
    StepStars(*want, g.gravity);
    NullEscaped(*want);
    for (size_t k = 0; k < std::size(threadCounts); ++k) {
      step.StepStars(*got[k], g.gravity, threadCounts[k]);
      NullEscaped(*got[k]);
      ASSERT_EQ(FirstDifference(*want, *got[k]), "") << threadCounts[k] << " threads, frame " << frame;
      sharing.StepStars(*shared[k], g.gravity, threadCounts[k]);
      NullEscaped(*shared[k]);
      ASSERT_EQ(FirstDifference(*want, *shared[k]), "")
          << threadCounts[k] << " threads sharing rows, frame " << frame;
    }
  }
  if (std::size(threadCounts) > 1) {
    EXPECT_GT(sharing.TakenTiles(), 0) << "no row was shared";
  }
  EXPECT_EQ(want->lastStar, 2021);  // the stars copied onto one point have flown off
  EXPECT_EQ(Exact(want->at(1000, col::VX)), "-0x1.8e70845168282p-7");
  EXPECT_EQ(Fingerprint(*want), 0x6aeb650ea7e5101bu);
}

TEST(ParallelStep, NoStarsIsNoWork) {
  ParallelStep step;
  step.SetSerialBelow(0);
  StarTable t;
  t.lastStar = -1;
  t.at(0, col::X) = 3;
  t.at(0, col::VX) = 1;
  step.StepStars(t, 1, 4);
  EXPECT_EQ(t.at(0, col::X), 3);
  EXPECT_EQ(t.at(0, col::FX), 0);
  EXPECT_FALSE(t.texts.Holds(0));
}

// An explicit count is the most the team uses: never more than the usable cores (a larger team
// only takes turns on them, and under a CPU quota is stopped for the rest of each period), and
// few threads for a galaxy whose pairs would not pay for more. Kept exactly, it is what tests
// drive.
TEST(ParallelStep, TeamSizeFollowsTheGalaxyAndTheCores) {
  const int cores = ParallelStep::Cores();
  struct Case {
    bool keep;
    int stars, threads, want;
  };
  const Case cases[] = {
      {false, 20, 0, 1},                                   // a default galaxy: the calling thread alone
      {false, 95, 8, 1},                                   // just below the threshold
      {false, 10000, 0, std::min(cores, MaxStepThreads)},  // all cores by default
      {false, 10000, 3, std::min(cores, 3)},
      {false, 10000, 1, 1},
      {false, 10000, 100000, std::min(cores, MaxStepThreads)},
      {false, 10000, cores + 1, cores},
      {false, 256, 0, std::min(cores, 4)},    // 32640 pairs: a few threads, not every core
      {false, 128, 0, 1},                     // 8128 pairs
      {false, 512, 0, std::min(cores, 16)},   // 130816 pairs
      {true, 10000, 3, 3},
      {true, 10000, 100000, MaxStepThreads},  // kept: as many as asked, up to the most
      {true, 256, 7, 7},
      {true, 95, 8, 1},                       // the threshold holds all the same
  };
  for (const Case& c : cases) {
    ParallelStep step;
    step.KeepThreadCount(c.keep);
    EXPECT_EQ(step.TeamSize(c.stars, c.threads), c.want)
        << c.stars << " stars, " << c.threads << (c.keep ? " threads kept" : " threads");
  }
  ParallelStep step;
  ASSERT_EQ(step.SerialBelow(), 96);
  step.KeepThreadCount(true);
  step.SetSerialBelow(0);
  // Never more threads than tile rows: 40 stars are three blocks at most.
  EXPECT_EQ(step.TeamSize(40, 7), (40 + StepBlock - 1) / StepBlock);
}

// Frames of a few microseconds, one after the other: the workers poll for a tenth of a frame and
// then sleep, and with pauses between the frames about as long as that, some workers are still
// polling and others just going to sleep whenever a frame starts. A wake-up call lost there would
// leave the frame waiting for its worker forever; a watchdog turns that into a failure.
TEST(ParallelStep, ShortFramesInARowWakeEveryWorker) {
  if (!testing::TestMayStartThreads()) GTEST_SKIP() << "no threads can be started here";
  // A hang is one frame that does not end, however slow the frames are on a small or busy
  // machine: the watchdog looks at the frames' progress, not at the test's length.
  std::atomic<bool> done{false};
  std::atomic<int> framesDone{0};
  std::thread watchdog([&] {
    int seen = -1, still = 0;
    while (!done.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int now = framesDone.load();
      still = now == seen ? still + 1 : 0;
      seen = now;
      if (still >= 1200) {
        std::fprintf(stderr, "a frame has waited two minutes for its workers\n");
        std::abort();
      }
    }
  });
  const Galaxy g{"64 stars", 64, 1, 0, false};
  const auto start = Make(g);
  auto t = Make(g);
  ParallelStep step;
  step.KeepThreadCount(true);
  step.SetSerialBelow(0);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  const int frames = 20000;
#else
  const int frames = 200000;
#endif
  using Clock = std::chrono::steady_clock;
  for (int frame = 0; frame < frames; ++frame) {
    for (int c = col::X; c <= col::VZ; ++c)  // every frame steps the same galaxy
      std::memcpy(t->cols[c].data(), start->cols[c].data(), sizeof(double) * g.stars);
    step.StepStars(*t, 1, 2 + frame % 3);  // 64 stars are 4 tile rows: teams of 2, 3 and 4
    framesDone.store(frame + 1);
    const auto until = Clock::now() + std::chrono::nanoseconds(frame * 7919 % 64 * 100);
    while (Clock::now() < until) {
    }
  }
  done = true;
  watchdog.join();
  auto want = Make(g);
  StepStars(*want, g.gravity);
  EXPECT_EQ(FirstDifference(*want, *t), "");
}

#if defined(__linux__)
// Under taskset or a container's cpuset "every core" is the cores the process may use: a larger
// team would only take turns on them.
TEST(ParallelStep, EveryCoreMeansEveryCoreAllowed) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(ParallelStep::Cores(), CPU_COUNT(&before));
  if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "one core only";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
    if (CPU_ISSET(cpu, &before)) CPU_SET(cpu, &two), ++kept;
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  ParallelStep step;
  const int cores = ParallelStep::Cores();
  const int team = step.TeamSize(10000, 0);
  const int eight = step.TeamSize(10000, 8);  // an explicit count too
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(cores, 2);
  EXPECT_EQ(team, 2);
  EXPECT_EQ(eight, 2);
}
#endif

#if defined(__linux__)
// The usable cores are looked at again while a run lasts (every second), for an explicit count as
// for every core: a process moved onto fewer cores (or into a smaller CPU quota, read at the same
// moments) after its start stops running more threads than it has cores.
TEST(ParallelStep, AnExplicitCountFollowsTheCoresWhileTheRunLasts) {
  if (!testing::TestMayStartThreads()) GTEST_SKIP() << "no threads can be started here";
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  if (CPU_COUNT(&before) < 3) GTEST_SKIP() << "fewer than three cores";
  const Galaxy g{"300 stars", 300, 1, 0, false};
  auto t = Make(g);
  ParallelStep step;
  step.StepStars(*t, g.gravity, 3);
  const int atStart = step.TeamSize(10000, 3);
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
    if (CPU_ISSET(cpu, &before)) CPU_SET(cpu, &two), ++kept;
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  step.StepStars(*t, g.gravity, 3);
  const int moved = step.TeamSize(10000, 3);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  auto want = Make(g);
  StepStars(*want, g.gravity);
  StepStars(*want, g.gravity);
  EXPECT_EQ(FirstDifference(*want, *t), "");
  EXPECT_LE(atStart, 3);
  // The two cores left, or fewer where other programs load them (the team fits itself below
  // them then): never the three asked for.
  EXPECT_LE(moved, 2);
  EXPECT_GE(moved, 1);
}
#endif

// A host program may hand over a thread that rounds toward zero and flushes subnormals (an
// interpreter, a library with fast-math start-up code), and the workers made from it inherit
// that. Every thread of the step computes to nearest with subnormals all the same, and the
// calling thread gets its own environment back.
TEST(ParallelStep, AHostsFloatEnvironmentChangesNoBitsAndIsGivenBack) {
  const Galaxy g{"300 stars", 300, 1, 0, true};
  auto want = Make(g);
  StepStars(*want, g.gravity);
  NullEscaped(*want);
  // Subnormal velocities: flushing them or reading them as zero would show in the positions.
  for (int i = 0; i < 300; i += 3) want->at(i, col::VZ) = 0x1p-1060 * (i + 1);
  const StarTable before = *want;
  StepStars(*want, g.gravity);
  ASSERT_NE(want->at(0, col::VZ), 0x1p-1060);
  for (const int threads : {1, testing::TestThreads(4)}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    auto got = std::make_unique<StarTable>(before);
    ParallelStep step;  // its workers are made under the host's environment below
    step.KeepThreadCount(true);
    const int round = std::fegetround();
    ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
#if defined(__x86_64__)
    const unsigned host = _mm_getcsr() | 0x8040;  // flush to zero, denormals are zero
    _mm_setcsr(host);
#endif
    EXPECT_FALSE(FloatEnvironmentIsExact());
    step.StepStars(*got, g.gravity, threads);
    const int roundAfter = std::fegetround();
#if defined(__x86_64__)
    const unsigned after = _mm_getcsr();
    _mm_setcsr(host & ~0x8040u);
#endif
    std::fesetround(round);
    EXPECT_EQ(roundAfter, FE_TOWARDZERO);
#if defined(__x86_64__)
    EXPECT_EQ(after, host);
#endif
    EXPECT_EQ(FirstDifference(*want, *got), "");
    EXPECT_TRUE(FloatEnvironmentIsExact());
  }
}

#if defined(__linux__)
// "Every core" on a loaded machine: with busy threads on its cores the team waits for them, so it
// shrinks, and once they are gone it grows again; the bits stay the plain loop's throughout.
// Three of four cores taken show in the team's summed waits; one of twelve only in the one thread
// that shares its core, for a good part of frames long enough to tell (the sum stays below what
// it asks of twelve threads, and the team stayed whole in most runs before).
TEST(ParallelStep, EveryCoreShrinksOnCoresOthersKeepBusyAndGrowsAgain) {
  if (!testing::TestMayStartThreads()) GTEST_SKIP() << "no threads can be started here";
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  struct Case {
    int cores, hogs, stars;
  };
  for (const Case c : {Case{4, 3, 1500}, Case{12, 1, 6000}}) {
    SCOPED_TRACE(std::to_string(c.hogs) + " of " + std::to_string(c.cores) + " cores taken");
    if (CPU_COUNT(&before) < c.cores) {
      std::printf("fewer than %d cores: the case is left out\n", c.cores);
      continue;
    }
    cpu_set_t some;
    CPU_ZERO(&some);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(cpus.size()) < c.cores; ++cpu)
      if (CPU_ISSET(cpu, &before)) CPU_SET(cpu, &some), cpus.push_back(cpu);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    std::atomic<bool> hogging{true};
    std::vector<std::thread> hogs;
    for (int k = 0; k < c.hogs; ++k)
      hogs.emplace_back([&, cpu = cpus[k]] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        while (hogging.load(std::memory_order_relaxed)) {
        }
      });
    const Galaxy g{"stars", c.stars, 1, 0, false};
    const auto start = Make(g);
    auto want = Make(g);
    StepStars(*want, g.gravity);
    auto t = Make(g);
    int smallest = c.cores;
    {
      ParallelStep step;
      EXPECT_EQ(step.TeamSize(g.stars, 0), c.cores);
      for (int frame = 0; frame < 60 && smallest == c.cores; ++frame) {
        *t = *start;
        step.StepStars(*t, g.gravity, 0);
        ASSERT_EQ(FirstDifference(*want, *t), "") << "frame " << frame;
        smallest = std::min(smallest, step.TeamSize(g.stars, 0));
      }
      hogging = false;
      for (std::thread& h : hogs) h.join();
      int grown = smallest;
      for (int frame = 0; frame < 400 && grown <= smallest; ++frame) {
        *t = *start;
        step.StepStars(*t, g.gravity, 0);
        grown = std::max(grown, step.TeamSize(g.stars, 0));
      }
      EXPECT_EQ(FirstDifference(*want, *t), "");
      EXPECT_GT(grown, smallest);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_LT(smallest, c.cores) << "cores kept busy, and the team never shrank";
  }
}
#endif

#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
// A child of fork() has the team's workers only as names: a frame in it must make its own (as
// Python's os.fork() and multiprocessing's fork start do to a session that has ticked), give the
// plain loop's bits, and the team must end without waiting for the parent's threads. Twice: a
// grandchild inherits a team that was itself remade. (ThreadSanitizer ends a child that starts
// threads after a multi-threaded fork, so not there.)
TEST(ParallelStep, AChildOfForkRemakesTheTeam) {
  if (!testing::TestMayStartThreads()) GTEST_SKIP() << "no threads can be started here";
  const Galaxy g{"700 stars", 700, 1, 0, false};
  auto want = Make(g);
  StepStars(*want, g.gravity);
  auto twice = std::make_unique<StarTable>(*want);
  StepStars(*twice, g.gravity);
  auto t = Make(g);
  auto step = std::make_unique<ParallelStep>();
  step->KeepThreadCount(true);  // a team of 4 even on fewer cores
  step->StepStars(*t, g.gravity, 4);
  ASSERT_EQ(FirstDifference(*want, *t), "");
  // What a child (and its own child) does: a frame on the inherited team, then the team's end.
  // Exit 0 when its bits are the plain loop's, 1 when not, 2 when its own child failed; a hang is
  // ended by the parent's watchdog below.
  auto waitFor = [](pid_t child) {
    for (int tenths = 0; tenths < 600; ++tenths) {
      int status = 0;
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (done < 0) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -2;  // hung for a minute
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    step->StepStars(*t, g.gravity, 4);
    if (FirstDifference(*twice, *t) != "") _exit(1);
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      auto again = Make(g);
      step->StepStars(*again, g.gravity, 3);
      step.reset();
      _exit(FirstDifference(*want, *again) == "" ? 0 : 1);
    }
    const int grand = grandchild > 0 ? waitFor(grandchild) : -1;
    step.reset();
    _exit(grand == 0 ? 0 : 2);
  }
  EXPECT_EQ(waitFor(child), 0) << "1: other bits; 2: the grandchild failed; -2: hung; 128+: a signal";
  // The parent's own team is untouched by its child's.
  step->StepStars(*t, g.gravity, 4);
  EXPECT_EQ(FirstDifference(*twice, *t), "");
}
#endif

// Workers sleep between frames: a spinning pool would burn one core per worker while the program
// waits, which is what a paused galaxy or a tiny one between 1 ms ticks must never do.
TEST(ParallelStep, IdleWorkersUseNoProcessorTime) {
  if (!testing::TestMayStartThreads()) GTEST_SKIP() << "no threads can be started here";
  ParallelStep step;
  auto t = Make({"", 1000, 1, 0, false});
  step.StepStars(*t, 1, 0);
  step.StepStars(*t, 1, 0);
  const std::clock_t before = std::clock();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
  EXPECT_LT(cpuMs, 60) << "while " << step.TeamSize(1000, 0) << " threads were idle";
}

}  // namespace
}  // namespace galaxy
