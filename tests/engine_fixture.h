#pragma once
// An engine over a FakeWindow, working in a folder of its own so that log and snapshot names
// like "galaxy.txt" never touch anything outside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fake_window.h"
#include "files/engine.h"

namespace galaxy::testing {

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

/// Ends the test program (SIGALRM) when the test outlives `seconds`, so that a call that blocks for
/// ever fails the test instead of hanging the run.
struct Deadline {
  explicit Deadline(unsigned seconds) { alarm(seconds); }
  ~Deadline() { alarm(0); }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
};

/// Everything a command could change, for "nothing changed" checks.
struct EngineState {
  std::unique_ptr<StarTable> stars;
  RunState run;
  bool goTimer;
  std::string snapshotText;

  bool operator==(const EngineState& o) const {
    return std::memcmp(&stars->cols, &o.stars->cols, sizeof stars->cols) == 0 &&
           std::memcmp(&stars->lastStar, &o.stars->lastStar, sizeof(double)) == 0 &&
           run.Gravity == o.run.Gravity && run.Hours == o.run.Hours &&
           run.LastTick == o.run.LastTick && run.Zoom == o.run.Zoom && run.ViewX == o.run.ViewX &&
           run.ViewY == o.run.ViewY && run.Status == o.run.Status && run.FrameNo == o.run.FrameNo &&
           run.DefFile == o.run.DefFile && run.SaveFreq == o.run.SaveFreq &&
           run.SaveCountdown == o.run.SaveCountdown && goTimer == o.goTimer &&
           snapshotText == o.snapshotText;
  }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have a "/" in their names: one folder per test, not a tree.
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() /
           ("galaxy-test-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    engine = std::make_unique<Engine>(window);
    engine->Form_Load();
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::current_path(old_);
    // Tests may leave read-only folders and unreadable files behind; open them up to remove them.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (!it->is_symlink(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ec);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  EngineState State();
  /// New Galaxy with a fixed seed, so runs can be repeated.
  void NewGalaxy(std::uint64_t seed = 1) {
    engine->Control().Random().Seed(seed);
    engine->cmdGo_Click();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      window.clock += 0.001f;
      engine->tmrGo_Timer();
    }
  }

  FakeWindow window;
  std::unique_ptr<Engine> engine;

 private:
  std::filesystem::path old_, dir_;
};

}  // namespace galaxy::testing
