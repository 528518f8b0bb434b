// A frame in two halves (StartTick, FinishTick), its step on the session's own thread: the same
// frame as Tick's, and nothing that reads the stars meanwhile sees them half moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "session_fixture.h"

namespace galaxy::testing {
namespace {

class FlightTest : public SessionTest {
 protected:
  // Set by the step's thread when it says the step is done.
  struct Told {
    std::mutex m;
    std::condition_variable cv;
    int times = 0;
    std::thread::id on;
  };

  bool Start(Told& told) {
    clock += 0.001f;
    Sync();
    return session->StartTick([&told] {
      std::lock_guard lock(told.m);
      ++told.times;
      told.on = std::this_thread::get_id();
      told.cv.notify_all();
    });
  }

  // Frames as the windows run them: a start, the word from the step's thread, then the end.
  void HalfTicks(int n) {
    for (int i = 0; i < n; ++i) {
      Told told;
      ASSERT_TRUE(Start(told));
      {
        std::unique_lock lock(told.m);
        told.cv.wait(lock, [&] { return told.times == 1; });
      }
      const Result<bool> ended = session->FinishTick();
      EXPECT_TRUE(ended.value());
      Note(ended.problems());
    }
  }

  void Galaxy(const char* stars) {
    entries.stars = stars;
    entries.spread = "40";  // close enough that the pulls fling some stars out
    entries.logEvery = "3";
    NewGalaxy(7);
  }

  Deadline deadline_{120};  // a lost wake-up fails the test instead of hanging the run
};

TEST_F(FlightTest, TwoHalvesMakeTicksFramesBitForBitWithTheirLogLines) {
  // Culling on and off, on a galaxy packed tight enough that some stars are flung out of it
  // within the seven frames (four of the sixty, culled at the end of their frames).
  for (const bool culling : {true, false}) {
    SCOPED_TRACE(culling);
    Logging(true);
    session->SetCulling(culling);
    clock = 1000;
    Galaxy("60");
    Ticks(7);
    const SessionState ticked = State();
    const std::string tickedLog = ReadFile("galaxy.txt");

    clock = 1000;
    Galaxy("60");  // the same seed; the log starts anew
    HalfTicks(7);
    EXPECT_FALSE(session->Stepping());
    EXPECT_TRUE(State() == ticked);
    EXPECT_EQ(ReadFile("galaxy.txt"), tickedLog);
    EXPECT_EQ(std::count(tickedLog.begin(), tickedLog.end(), '\n'), 2);  // before frames 3 and 6
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(FlightTest, WhileTheStepRunsOnlyWhatWaitsForItReadsTheStars) {
  // Two thousand stars: long enough a step that the checks below meet it running.
  Galaxy("2000");
  session->SetThreads(1);
  Ticks(1);
  const std::string afterTwo = [&] {
    Ticks(1);
    (void)SaveState();
    return ReadFile(snapshotName);
  }();

  clock = 1000;
  Galaxy("2000");
  Ticks(1);
  Told told;
  ASSERT_TRUE(Start(told));
  EXPECT_TRUE(session->Stepping());
  EXPECT_FALSE(Start(told));  // one frame at a time
  // What is no star's: the run state, the status, the switches.
  EXPECT_EQ(session->Run().FrameNo, 2);
  session->Pause();
  EXPECT_EQ(session->Status(), RunStatus::Paused);
  EXPECT_TRUE(session->Unsaved());
  // Save State waits for the step and saves the ended frame.
  snapshotName = "during.txt";
  EXPECT_TRUE(SaveState().ok());
  EXPECT_FALSE(session->Stepping());
  EXPECT_EQ(ReadFile("during.txt"), afterTwo);
  // The frame it ended is still handed over, once.
  EXPECT_TRUE(session->FinishTick().value());
  EXPECT_FALSE(session->FinishTick().value());
  EXPECT_EQ(told.times, 1);
  EXPECT_NE(told.on, std::this_thread::get_id());
  // Paused: the next start stops the frames, as a tick does.
  EXPECT_FALSE(Start(told));
  EXPECT_FALSE(session->FramesOn());
}

TEST_F(FlightTest, OperationsOnTheGalaxyEndTheFrameFirst) {
  // Each one, with a step running, sees the stars as the ended frame left them.
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"Stars", [this] { (void)session->Stars(); }},
      {"New Galaxy", [this] { Galaxy("30"); }},
      {"Open State", [this] { (void)OpenState(); }},
      {"Set Filename", [this] { (void)SetLogFile(); }},
      {"threads", [this] { session->SetThreads(2); }},
      {"kernel", [this] { session->SetKernel(PairKernel::Scalar); }},
      {"a tick", [this] { (void)session->Tick(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Galaxy("500");
    (void)SaveState();  // for Open State
    Told told;
    ASSERT_TRUE(Start(told));
    c.act();
    EXPECT_FALSE(session->Stepping());
    EXPECT_EQ(told.times, 1);  // the step's word came before the operation went on
    EXPECT_TRUE(session->FinishTick().value());
  }
}

TEST_F(FlightTest, TheFirstHalfsLogTroubleComesWithTheFrame) {
  // A line due with no log started goes to the name the windows keep: here a folder.
  std::filesystem::create_directory("folder");
  entries.logFile = "folder";
  Galaxy("20");
  session->SetLogEvery(1);
  Logging(true);
  Told told;
  ASSERT_TRUE(Start(told));
  const Result<bool> ended = session->FinishTick();
  EXPECT_TRUE(ended.value());
  ASSERT_EQ(ended.problems().size(), 1u);
  EXPECT_TRUE(ended.problems()[0].message.starts_with("Cannot open the log file \"folder\""))
      << ended.problems()[0].message;
}

TEST(FlightEnd, ASessionEndedWithAStepRunningWaitsForIt) {
  // Under the sanitizers a step that outlived its table would be caught writing into freed memory.
  for (int i = 0; i < 3; ++i) {
    auto session = std::make_unique<Session>([] { return 1000.0f; });
    session->Seed(3);
    GalaxyDef def;
    def.stars = 2000;
    ScriptedAnswers answers;
    ASSERT_TRUE(session->NewGalaxy(def, answers).ok());
    std::atomic<int> told{0};
    ASSERT_TRUE(session->StartTick([&told] { ++told; }));
    session.reset();
    EXPECT_EQ(told.load(), 1);
  }
}

}  // namespace
}  // namespace galaxy::testing
