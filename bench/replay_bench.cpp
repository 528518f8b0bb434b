// Replay: going to a random frame of a recorded run with checkpoints every so many frames, over a
// table of scenarios. The run is recorded first by batch mode itself (in a folder of its own);
// then each target frame is asked of a freshly opened series (nothing cached), best of three, and the same
// frames are computed again by a plain session carried on from the same checkpoint on the same
// team: what replay adds to the frames in between is the difference. Going back inside the
// stretch just computed is timed too (from the cache).
//   replay_bench [NAME-REGEX] [THREADS]   (THREADS 0, the default: every core)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "record/file_names.h"
#include "run/series.h"
#include "session/session.h"

namespace {

namespace fs = std::filesystem;
using galaxy::Series;

struct Scenario {
  const char* name;
  int stars;
  int frames;   // the recorded run's
  int every;    // its checkpoints'
  int targets;  // random frames asked for
};

const Scenario Scenarios[] = {
    {"random-2000", 2000, 1000, 100, 12},
    {"random-10000", 10000, 200, 100, 2},
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class Yes final : public galaxy::Questions {
 public:
  bool Confirm(galaxy::Question) override { return true; }
  std::optional<std::string> StartingHours() override { return std::string("0"); }
};

}  // namespace

int main(int argc, char** argv) {
  const std::regex filter(argc > 1 ? argv[1] : ".");
  const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
  const fs::path dir = fs::temp_directory_path() / ("galaxy-replay-bench-" + std::to_string(::getpid()));
  std::printf("%-14s %6s %5s %6s %10s %10s %10s %8s %10s %10s\n", "scenario", "stars", "every", "frame",
              "between", "replay_s", "team_s", "over_%", "first_ms", "back_ms");
  for (const Scenario& s : Scenarios) {
    if (!std::regex_search(s.name, filter)) continue;
    fs::create_directories(dir);
    const std::string save = (dir / "run.txt").string();
    std::ostringstream out, err;
    if (galaxy::RunBatch({"--batch", "--frames", std::to_string(s.frames), "--stars", std::to_string(s.stars),
                          "--seed", "1", "--save", save, "--save-every", std::to_string(s.every), "--quiet"},
                         out, err) != 0) {
      std::fprintf(stderr, "%s", err.str().c_str());
      return 1;
    }
    std::mt19937_64 random(42);
    std::uniform_int_distribution<int> pick(1, s.frames);
    std::vector<int> targets;
    for (int t = 0; t < s.targets; ++t) {
      // The worst of each stretch now and then: the frame just before a checkpoint.
      int frame = t % 3 == 0 ? std::min(s.frames, (pick(random) / s.every) * s.every + s.every - 1) : pick(random);
      frame = std::max(1, std::min(frame, s.frames));
      targets.push_back(frame);
      // Best of three, replay and team in turns, so that a busy moment of a shared machine
      // falls on neither alone.
      double replay = 1e30, teamSeconds = 1e30, first = 1e30, backs = 1e30;
      std::int64_t from = 0;
      for (int rep = 0; rep < 3; ++rep) {
        auto opened = Series::Open(save);
        Series& series = **opened;
        series.SetThreads(threads);
        from = series.StartFor(frame);
        double firstNow = -1;
        const auto start = std::chrono::steady_clock::now();
        const auto got = series.At(frame, [&](std::int64_t, std::int64_t) {
          if (firstNow < 0) firstNow = Seconds(start);
          return true;
        });
        replay = std::min(replay, Seconds(start));
        first = std::min(first, firstNow);
        if (!got.ok()) return 1;
        const auto back = std::chrono::steady_clock::now();
        for (int f = frame - 1; f >= from && f > frame - 25; --f) (void)series.At(f);
        backs = std::min(backs, Seconds(back) / std::max(1, std::min<int>(24, frame - static_cast<int>(from))));

        // The frames in between alone, on the same team: a session carried on from the checkpoint.
        galaxy::Session plain([] { return 0.0f; });
        plain.SetThreads(threads);
        Yes yes;
        if (from > 0) {
          (void)plain.OpenState(galaxy::NumberedName(save, from), {series.Gravity(), series.LogEvery()}, yes);
        } else {
          galaxy::GalaxyDef def;
          def.stars = s.stars;
          plain.Seed(1);
          (void)plain.NewGalaxy(def, yes);
        }
        const auto team = std::chrono::steady_clock::now();
        for (std::int64_t f = from; f < frame; ++f) (void)plain.Tick();
        teamSeconds = std::min(teamSeconds, Seconds(team));
      }
      std::printf("%-14s %6d %5d %6d %10lld %10.3f %10.3f %8.1f %10.2f %10.4f\n", s.name, s.stars, s.every, frame,
                  static_cast<long long>(frame - from), replay, teamSeconds,
                  teamSeconds > 0 ? 100 * (replay - teamSeconds) / teamSeconds : 0.0, 1000 * first, 1000 * backs);
    }
    // The same frames asked in turn of one series kept open, as the Replay window keeps it: its
    // team stays, and what it computed before may be nearer than the checkpoint.
    {
      const auto opening = std::chrono::steady_clock::now();
      auto opened = Series::Open(save);
      const double openSeconds = Seconds(opening);
      Series& series = **opened;
      series.SetThreads(threads);
      double total = 0, worst = 0;
      for (const int frame : targets) {
        const auto start = std::chrono::steady_clock::now();
        if (!series.At(frame).ok()) return 1;
        const double took = Seconds(start);
        total += took;
        worst = std::max(worst, took);
      }
      // What keeping a frame costs: its copy out of the session's table.
      double copySeconds = 0;
      if (auto frame = series.At(targets.front()); frame.ok()) {
        const auto table = std::make_unique<galaxy::StarTable>();
        (*frame)->Into(*table);
        const auto copying = std::chrono::steady_clock::now();
        // Read back, so that the copies cannot be left out.
        volatile double sink = 0;
        for (int i = 0; i < 100; ++i) sink = sink + galaxy::ReplayFrame::From(*table, targets.front()).values.back();
        copySeconds = Seconds(copying) / 100;
      }
      std::printf("%-14s opened in %.1f ms (checksums included), a frame kept in %.1f us; then %zu frames in turn: "
                  "mean %.3f s, worst %.3f s\n",
                  s.name, 1000 * openSeconds, 1e6 * copySeconds, targets.size(),
                  total / static_cast<double>(targets.size()), worst);
    }
    fs::remove_all(dir);
  }
  return 0;
}
