// One frame of the gravity step, the plain loop against the thread team, over a table of
// scenarios. Every iteration steps the same starting galaxy (its live rows are restored first,
// inside the timing: a negligible copy next to the quadratic step), so that a long run never
// drifts into a collapsed or overflowed galaxy whose arithmetic costs something else.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/plain_step.h"
#include "core/generator.h"
#include "core/parallel_step.h"
#include "core/star_table.h"

namespace galaxy::bench {
namespace {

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
  for (int c = X; c <= VZ; ++c)
    std::memcpy(t.cols[c].data(), start.cols[c].data(), sizeof(double) * static_cast<size_t>(stars));
  t.lastStar = start.lastStar;
}

void Count(benchmark::State& state, int stars) {
  const double pairs = 0.5 * stars * (stars - 1.0);
  state.counters["stars"] = stars;
  state.counters["pairs_per_s"] = benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
}

void Plain(benchmark::State& state, int stars) {
  auto start = Galaxy(stars);
  auto t = Galaxy(stars);
  for (auto _ : state) {
    Restore(*t, *start, stars);
    PlainStepStars(*t, 1.0);
    benchmark::DoNotOptimize(t->cols[X][0]);
  }
  Count(state, stars);
  state.counters["threads"] = 0;
}

void Team(benchmark::State& state, int stars, int threads, bool force) {
  static ParallelStep step;  // one team for all scenarios, as the program keeps one
  step.SetSerialBelow(force ? 0 : ParallelStep().SerialBelow());
  auto start = Galaxy(stars);
  auto t = Galaxy(stars);
  Restore(*t, *start, stars);
  step.StepStars(*t, 1.0, threads);  // the workers exist before timing starts
  for (auto _ : state) {
    Restore(*t, *start, stars);
    step.StepStars(*t, 1.0, threads);
    benchmark::DoNotOptimize(t->cols[X][0]);
  }
  Count(state, stars);
  state.counters["threads"] = step.TeamSize(stars, threads);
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
      const std::string name = base + "/threads:" + (t == 0 ? std::to_string(cores) : std::to_string(t));
      all.push_back(benchmark::RegisterBenchmark(name.c_str(), Team, s.stars, t, s.forceThreads));
    }
    for (auto* b : all) {
      b->UseRealTime()->Unit(benchmark::kMillisecond);
      if (s.frames > 0) b->Iterations(s.frames);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
