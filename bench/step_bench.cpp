// One frame of the gravity step, the frozen plain loop (the C library's atan and cos) against the
// thread team with its pair kernel, over a table of scenarios. Every iteration steps the same
// starting galaxy (its live rows are restored first, inside the timing: a negligible copy next to
// the quadratic step), so that a long run never drifts into a collapsed or overflowed galaxy whose
// arithmetic costs something else.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/plain_step.h"
#include "core/generator.h"
#include "core/pair_kernel.h"
#include "core/parallel_step.h"
#include "core/star_table.h"

namespace galaxy::bench {

void ObviousStep(int n, double* x, double* y, double* z, double* vx, double* vy, double* vz,
                 double g, int threads);
void ObviousFastStep(int n, double* x, double* y, double* z, double* vx, double* vy, double* vz,
                     double g, int threads);

namespace {

using galaxy::PairKernel;

struct Scenario {
  const char* name;
  int stars;
  int frames;            // iterations per repetition; 0 lets the library choose
  std::vector<int> threads;  // thread counts for the team; 0 stands for every core
  bool forceThreads;     // wake the workers even below the serial threshold
};

// The galaxy the window's New Galaxy makes with the Init Spread default.
std::unique_ptr<StarTable> Galaxy(int stars) {
  auto t = std::make_unique<StarTable>();
  t->lastStar = stars - 1;
  RandomSource random;
  random.Seed(20240601);
  RanStars(*t, 500, random);
  return t;
}

void Restore(StarTable& t, const StarTable& start, int stars) {
  for (int c = col::X; c <= col::VZ; ++c)
    std::memcpy(t.cols[c].data(), start.cols[c].data(), sizeof(double) * static_cast<size_t>(stars));
  t.lastStar = start.lastStar;
}

void Count(benchmark::State& state, int stars) {
  const double pairs = 0.5 * stars * (stars - 1.0);
  state.counters["stars"] = stars;
  state.counters["pairs_per_s"] = benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["fallback"] = 0;
}

void Plain(benchmark::State& state, int stars) {
  auto start = Galaxy(stars);
  auto t = Galaxy(stars);
  for (auto _ : state) {
    Restore(*t, *start, stars);
    PlainStepStars(*t, 1.0);
    benchmark::DoNotOptimize(t->cols[col::X][0]);
  }
  Count(state, stars);
  state.counters["threads"] = 0;
}

// The obvious code (obvious_step.cpp) on `threads` threads (0: every core), without -ffast-math
// or with it.
void Obvious(benchmark::State& state, int stars, int threads, bool fast) {
  auto start = Galaxy(stars);
  auto t = Galaxy(stars);
  const int team = threads > 0 ? threads : ParallelStep::Cores();
  auto step = fast ? ObviousFastStep : ObviousStep;
  for (auto _ : state) {
    Restore(*t, *start, stars);
    step(stars, t->cols[col::X].data(), t->cols[col::Y].data(), t->cols[col::Z].data(),
         t->cols[col::VX].data(), t->cols[col::VY].data(), t->cols[col::VZ].data(), 1.0, team);
    benchmark::DoNotOptimize(t->cols[col::X][0]);
  }
  Count(state, stars);
  state.counters["threads"] = team;
}

void Team(benchmark::State& state, int stars, int threads, bool force, PairKernel kernel,
          bool keep) {
  static ParallelStep step;  // one team for all scenarios, as the program keeps one
  step.SetSerialBelow(force ? 0 : ParallelStep().SerialBelow());
  step.KeepThreadCount(keep);
  step.SetKernel(kernel);
  auto start = Galaxy(stars);
  auto t = Galaxy(stars);
  Restore(*t, *start, stars);
  step.StepStars(*t, 1.0, threads);  // the workers exist before timing starts
  // The team fits itself to the machine over some frames (ParallelStep), below an explicit count
  // as below every core, and the scenario before may have left it fitted to another galaxy; up
  // to a second of frames first.
  using Clock = std::chrono::steady_clock;
  for (const auto until = Clock::now() + std::chrono::seconds(1); threads != 1 && !keep && Clock::now() < until;) {
    Restore(*t, *start, stars);
    step.StepStars(*t, 1.0, threads);
  }
  step.ResetTally();
  for (auto _ : state) {
    Restore(*t, *start, stars);
    step.StepStars(*t, 1.0, threads);
    benchmark::DoNotOptimize(t->cols[col::X][0]);
  }
  Count(state, stars);
  state.counters["threads"] = step.TeamSize(stars, threads);
  // The share of pulls whose arctangent or cosine the fast path left to MPFR or to Cos.
  const PullTally tally = step.Tally();
  if (tally.pulls > 0)
    state.counters["fallback"] =
        static_cast<double>(tally.atanFallbacks + tally.cosFallbacks) / static_cast<double>(tally.pulls);
  step.SetKernel(PairKernel::Auto);
  step.KeepThreadCount(false);
}

// The machine's own ceiling: `threads` threads, each stepping a private copy of the galaxy with
// the plain loop, nothing shared and nothing waited for. Its speedup (copies per unit of time over
// one copy alone) is what every core can give when all run at once (a lower clock when all cores
// are busy, shared caches, other programs), the most any schedule of one galaxy could reach.
// With `kernel` each copy is stepped by the pair kernel on its own thread instead: what every
// core gives when all run the kernel's code at once.
void Ceiling(benchmark::State& state, int stars, int threads, bool kernel) {
  std::vector<std::unique_ptr<StarTable>> starts, tables;
  std::vector<std::unique_ptr<galaxy::ParallelStep>> steps;
  for (int k = 0; k < threads; ++k) {
    starts.push_back(Galaxy(stars));
    tables.push_back(Galaxy(stars));
    steps.push_back(std::make_unique<galaxy::ParallelStep>());
  }
  for (auto _ : state) {
    std::vector<std::thread> team;
    for (int k = 0; k < threads; ++k)
      team.emplace_back([&, k] {
        Restore(*tables[k], *starts[k], stars);
        if (kernel)
          steps[k]->StepStars(*tables[k], 1.0, 1);
        else
          PlainStepStars(*tables[k], 1.0);
      });
    for (std::thread& t : team) t.join();
  }
  // Reported per galaxy, so that the speedup column reads as for the team.
  const double pairs = 0.5 * stars * (stars - 1.0) * threads;
  state.counters["stars"] = stars;
  state.counters["pairs_per_s"] = benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads;
}

// One thread against `threads` threads on the same galaxy, their frames taken in turns (the
// order flipped every round), so that both see the machine as it is at that moment: on a shared
// machine the clock and the neighbours change from one second to the next, and a one-thread run
// and a two-thread run a minute apart compare the moments more than the team. Reports the median
// frame of each and the median of the rounds' speedups.
void Scaling(benchmark::State& state, int stars, int threads, int rounds) {
  static ParallelStep step;
  auto start = Galaxy(stars);
  auto t = Galaxy(stars);
  using Clock = std::chrono::steady_clock;
  auto frame = [&](int n) {
    Restore(*t, *start, stars);
    const auto begin = Clock::now();
    step.StepStars(*t, 1.0, n);
    benchmark::DoNotOptimize(t->cols[col::X][0]);
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  };
  frame(threads);  // the workers exist before timing starts
  std::vector<double> one, many, speedup;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      double a, b;
      if (r % 2 == 0) {
        a = frame(1);
        b = frame(threads);
      } else {
        b = frame(threads);
        a = frame(1);
      }
      one.push_back(a);
      many.push_back(b);
      speedup.push_back(a / b);
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  };
  state.counters["one_ms"] = median(one);
  state.counters["team_ms"] = median(many);
  state.counters["speedup"] = median(speedup);
  state.counters["threads"] = step.TeamSize(stars, threads);
  state.counters["stars"] = stars;
}

// Each core of the affinity mask alone, one after the other: a frame of the pair kernel on a
// thread bound to it. On a virtual machine the cores are not alike from one moment to the next
// (their host's other guests); a team runs at the pace its slowest rows allow, so this is what
// the team figures above were up against. Reports the fastest, the median and the slowest core.
void Cores(benchmark::State& state, int stars) {
  auto start = Galaxy(stars);
  auto t = Galaxy(stars);
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
#if defined(__linux__)
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) continue;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &mask)) continue;
      std::thread([&, cpu] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        ParallelStep step;
        double best = 1e300;
        for (int k = 0; k < 3; ++k) {
          Restore(*t, *start, stars);
          const auto begin = std::chrono::steady_clock::now();
          step.StepStars(*t, 1.0, 1);
          best = std::min(best, std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - begin).count());
        }
        ms.push_back(best);
      }).join();
    }
#endif
  }
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["fastest_ms"] = ms.front();
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["slowest_ms"] = ms.back();
  state.counters["cores"] = static_cast<double>(ms.size());
}

}  // namespace
}  // namespace galaxy::bench

int main(int argc, char** argv) {
  using namespace galaxy::bench;
  const int cores = galaxy::ParallelStep::Cores();
  const std::vector<int> sweep = [&] {
    std::vector<int> v{1, 2, 4, 8, 12};
    v.erase(std::remove_if(v.begin(), v.end(), [&](int t) { return t >= cores; }), v.end());
    v.push_back(cores);
    v.push_back(0);  // every core, as the program asks for it: the team fitted to the machine
    return v;
  }();
  const Scenario scenarios[] = {
      {"tiny", 20, 0, {1, 0}, false},
      {"threshold", 64, 0, {1, 2, 4, 0}, true},
      {"threshold", 128, 0, {1, 2, 4, 0}, true},
      {"threshold", 256, 0, {1, 2, 4, 0}, true},
      {"threshold", 512, 0, {1, 4, 0}, true},
      {"medium", 2000, 40, sweep, false},
      {"full", 10000, 2, sweep, false},
  };
  for (const Scenario& s : scenarios) {
    const std::string base = std::string(s.name) + "/" + std::to_string(s.stars);
    auto* plain = benchmark::RegisterBenchmark((base + "/plain").c_str(), Plain, s.stars);
    std::vector<benchmark::internal::Benchmark*> all{plain};
    for (int t : s.threads) {
      // 0 is every core, the program's default; its team is the one fitted last (the team column).
      const std::string name = base + "/threads:" + std::to_string(t);
      all.push_back(
          benchmark::RegisterBenchmark(name.c_str(), Team, s.stars, t, s.forceThreads, PairKernel::Auto, false));
    }
    // "kept": an explicit count taken exactly, never fitted to the machine (how every explicit
    // count ran before the team fitted itself below it).
    if (s.stars >= 2000)
      for (int t : {4, 8, cores}) {
        const std::string name = std::string("kept/") + std::to_string(s.stars) + "/threads:" +
                                 std::to_string(t);
        all.push_back(benchmark::RegisterBenchmark(name.c_str(), Team, s.stars, t, false,
                                                   PairKernel::Auto, true));
      }
    for (auto* b : all) {
      b->UseRealTime()->Unit(benchmark::kMillisecond);
      if (s.frames > 0) b->Iterations(s.frames);
    }
  }
  // Each kernel this CPU runs, on one thread: the same bits at different speeds.
  for (PairKernel k : galaxy::BuiltPairKernels()) {
    if (k == PairKernel::Auto || !galaxy::CpuRuns(k)) continue;
    const std::string name = "kernel/2000/" + std::string(galaxy::PairKernelName(k));
    benchmark::RegisterBenchmark(name.c_str(), Team, 2000, 1, false, k, false)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
  }
  // The obvious code at 10000 stars, on one thread and on every core, plain and with -ffast-math,
  // and each kernel on one thread at 10000 stars: the comparison a user makes, in one run.
  for (bool fast : {false, true})
    for (int t : {1, 0}) {
      const std::string name = std::string(fast ? "fastmath" : "obvious") + "/10000/threads:" +
                               std::to_string(t);
      benchmark::RegisterBenchmark(name.c_str(), Obvious, 10000, t, fast)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(t == 1 ? 1 : 4);
    }
  for (PairKernel k : galaxy::BuiltPairKernels()) {
    if (k == PairKernel::Auto || !galaxy::CpuRuns(k)) continue;
    const std::string name = "kernel/10000/" + std::string(galaxy::PairKernelName(k));
    benchmark::RegisterBenchmark(name.c_str(), Team, 10000, 1, false, k, false)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  // One, two and every core stepping its own 2000-star galaxy: what the team at 2000 and 10000
  // stars is up against on this machine at this moment (two: what two threads of a team could
  // give at most).
  for (bool kernel : {false, true})
    for (int t : {1, 2, cores}) {
      const std::string name =
          std::string(kernel ? "kceiling" : "ceiling") + "/2000/threads:" + std::to_string(t);
      benchmark::RegisterBenchmark(name.c_str(), Ceiling, 2000, t, kernel)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(kernel ? 40 : 20);
    }
  benchmark::RegisterBenchmark("cores/2000", Cores, 2000)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  // A team of two and of every core against one thread, frame by frame in turns.
  for (int t : {2, cores, 0}) {
    const std::string name = "scaling/10000/threads:" + std::to_string(t);
    benchmark::RegisterBenchmark(name.c_str(), Scaling, 10000, t, 8)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
