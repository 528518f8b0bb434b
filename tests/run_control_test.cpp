#include <gtest/gtest.h>

#include <cmath>

#include "core/gravity.h"
#include "core/run_control.h"
#include "engine_fixture.h"
#include "files/definitions_log.h"

namespace galaxy::testing {
namespace {

using RunControlTest = EngineTest;

TEST_F(RunControlTest, StartsReadyWithZoom1000AndTheFirstNewGalaxyAsksNothing) {
  EXPECT_EQ(engine->Run().Status, "Ready.");
  EXPECT_EQ(engine->Run().Zoom, 1000);
  EXPECT_FALSE(window.goTimer);
  window.clock = 1234.5f;
  window.boxes[Box::Gravity] = "2.5";
  window.boxes[Box::SaveFreq] = "7";
  window.boxes[Box::DefFile] = "mylog.txt";
  NewGalaxy();
  EXPECT_TRUE(window.questions.empty());
  const RunState& run = engine->Run();
  EXPECT_EQ(run.Status, "Galaxy simulation underway...");
  EXPECT_TRUE(window.goTimer);
  EXPECT_EQ(engine->Stars().lastStar, 19);
  EXPECT_EQ(run.Gravity, 2.5);
  EXPECT_EQ(run.FrameNo, 0);
  EXPECT_EQ(run.Hours, 0);
  EXPECT_EQ(run.LastTick, 1234.5f);
  EXPECT_EQ(run.DefFile, "mylog.txt");
  EXPECT_EQ(run.SaveFreq, 7);
  EXPECT_EQ(run.SaveCountdown, 7);
  EXPECT_TRUE(window.draws.empty());  // the first frame draws the new galaxy, not New Galaxy
  EXPECT_FALSE(std::filesystem::exists("mylog.txt"));  // logging is unchecked
}

TEST_F(RunControlTest, ALaterNewGalaxyAsksAndNoChangesNothing) {
  window.checks[Check::Save] = true;
  window.boxes[Box::SaveFreq] = "2";
  NewGalaxy();
  Ticks(5);
  const EngineState before = State();
  const std::string log = ReadFile("galaxy.txt");
  window.yesNoAnswers = {false};
  window.boxes[Box::Stars] = "3";
  engine->cmdGo_Click();
  ASSERT_EQ(window.questions.size(), 1u);
  EXPECT_EQ(window.questions[0],
            "Really forget this galaxy completely and start a new one from scratch?");
  EXPECT_TRUE(State() == before);
  EXPECT_EQ(ReadFile("galaxy.txt"), log);

  // Yes: the old galaxy is logged once more, then the same name starts the log anew.
  window.yesNoAnswers = {true};
  engine->cmdGo_Click();
  EXPECT_EQ(engine->Stars().lastStar, 2);
  EXPECT_EQ(ReadFile("galaxy.txt"), "");
}

TEST_F(RunControlTest, EachTickRunsInItsOrder) {
  window.checks[Check::Save] = true;
  window.boxes[Box::SaveFreq] = "100";
  NewGalaxy();
  StarTable reference = engine->Stars();
  for (int i = 0; i < 99; ++i) {
    StepStars(reference, 1);
    NullEscaped(reference);
  }
  Ticks(99);
  EXPECT_EQ(ReadFile("galaxy.txt"), "");
  Ticks(1);
  // The line of tick 100 is written before its physics: it shows the galaxy after frame 99.
  EXPECT_EQ(ReadFile("galaxy.txt"), LogLine(reference));
  EXPECT_EQ(engine->Run().FrameNo, 100);
  EXPECT_EQ(engine->Run().SaveCountdown, 100);
  EXPECT_EQ(window.draws.size(), 100u);
  EXPECT_EQ(window.draws.back(), "DispStars");

  window.draws.clear();
  window.checks[Check::DDraw] = true;
  Ticks(1);
  EXPECT_EQ(window.draws, (std::vector<std::string>{"DispStars", "ViewStars"}));
}

struct FreqCase {
  const char* freq;
  size_t linesAfterSixTicks;
};

TEST_F(RunControlTest, SaveFrequencySetsWhichTicksLog) {
  const FreqCase cases[] = {{"1", 6}, {"0", 6}, {"-3", 6}, {"2", 3}, {"2.5", 2}, {"100", 0}};
  for (const FreqCase& c : cases) {
    SCOPED_TRACE(c.freq);
    window.checks[Check::Save] = true;
    window.boxes[Box::SaveFreq] = c.freq;
    NewGalaxy();
    Ticks(6);
    const std::string log = ReadFile("galaxy.txt");
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '=')), c.linesAfterSixTicks);
  }
}

TEST_F(RunControlTest, UncheckingLoggingFreezesTheCountdown) {
  window.checks[Check::Save] = true;
  window.boxes[Box::SaveFreq] = "3";
  NewGalaxy();
  Ticks(2);
  window.checks[Check::Save] = false;
  Ticks(10);
  EXPECT_EQ(engine->Run().SaveCountdown, 1);
  window.checks[Check::Save] = true;
  Ticks(1);
  const std::string log = ReadFile("galaxy.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '='), 1);
}

TEST_F(RunControlTest, PauseStopsTheFramesAndResumeRestartsThem) {
  NewGalaxy();
  Ticks(3);
  window.checks[Check::Pause] = true;
  engine->chkPause_Click();
  EXPECT_FALSE(window.goTimer);
  EXPECT_EQ(window.helpLine, "Simulation paused.");
  EXPECT_EQ(engine->Run().Status, "! ! ! Paused ! ! !");
  EXPECT_TRUE(window.helpTimer);
  engine->tmrHelp_Timer();
  EXPECT_EQ(window.helpLine, "! ! ! Paused ! ! !");
  EXPECT_FALSE(window.helpTimer);

  // A tick that still arrives finds Pause checked: timer off, nothing read, counted or drawn.
  window.goTimer = true;
  const EngineState before = State();
  window.draws.clear();
  Ticks(1);
  EXPECT_FALSE(window.goTimer);
  EXPECT_EQ(engine->Run().FrameNo, 3);
  EXPECT_EQ(engine->Run().LastTick, before.run.LastTick);
  EXPECT_TRUE(window.draws.empty());

  window.checks[Check::Pause] = false;
  engine->chkPause_Click();
  EXPECT_TRUE(window.goTimer);
  EXPECT_EQ(window.helpLine, "Simulation resumed.");
  EXPECT_EQ(engine->Run().Status, "Galaxy simulation underway...");
}

TEST_F(RunControlTest, NewGalaxyWhilePausedIsHeldUntilResumed) {
  window.checks[Check::Pause] = true;
  engine->chkPause_Click();
  NewGalaxy();  // Status is no longer "Ready.": asked, and answered Yes by the script
  EXPECT_EQ(window.questions.size(), 1u);
  EXPECT_EQ(engine->Run().Status, "Galaxy simulation underway...");
  const EngineState generated = State();
  Ticks(1);
  EXPECT_FALSE(window.goTimer);
  EXPECT_TRUE(State().stars->cols == generated.stars->cols);
  EXPECT_EQ(engine->Run().FrameNo, 0);
}

TEST_F(RunControlTest, FramesBeforeAnyGalaxyRunOnOneStarAtTheOrigin) {
  window.checks[Check::Pause] = true;
  engine->chkPause_Click();
  window.checks[Check::Pause] = false;
  engine->chkPause_Click();
  EXPECT_EQ(Counters(engine->Run(), engine->Stars()).frame, "");
  EXPECT_EQ(Counters(engine->Run(), engine->Stars()).stars, "1");
  window.clock = 36000;  // ten in the morning; LastTick acts as 0
  engine->tmrGo_Timer();
  EXPECT_EQ(engine->Run().FrameNo, 1);
  EXPECT_EQ(engine->Run().Hours, 10);
  EXPECT_EQ(engine->Stars().lastStar, 0);
  EXPECT_EQ(engine->Stars().at(0, col::X), 0);
  engine->cmdGo_Click();
  EXPECT_EQ(window.questions.size(), 1u);
}

struct ClockCase {
  const char* name;
  float lastTick, reading;
  double hours;
};

TEST_F(RunControlTest, HoursFollowTheClockAcrossMidnightAndPauses) {
  const ClockCase cases[] = {
      {"an hour", 1000, 4600, 1},
      {"past midnight", 86399, 1, 2.0 / 3600},
      {"a paused hour counts too", 50000, 53600, 1},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    window.clock = c.lastTick;
    NewGalaxy();
    window.clock = c.reading;
    engine->tmrGo_Timer();
    EXPECT_NEAR(engine->Run().Hours, c.hours, 1e-6);
    EXPECT_EQ(engine->Run().LastTick, c.reading);
  }
}

TEST_F(RunControlTest, NoFrameRunsWhileADialogIsOpen) {
  NewGalaxy();
  Ticks(2);
  window.duringDialog = [&] { engine->tmrGo_Timer(); };
  window.yesNoAnswers = {false};
  engine->cmdGo_Click();
  EXPECT_EQ(engine->Run().FrameNo, 2);
  window.duringDialog = nullptr;
  Ticks(1);
  EXPECT_EQ(engine->Run().FrameNo, 3);
}

TEST_F(RunControlTest, TheHelpLineShowsHelpThenTheStatus) {
  engine->DispHelp("Creates a new galaxy with specified settings.");
  EXPECT_EQ(window.helpLine, "Creates a new galaxy with specified settings.");
  EXPECT_TRUE(window.helpTimer);
  const int restarts = window.helpRestarts;
  engine->DispHelp("again");
  EXPECT_EQ(window.helpRestarts, restarts + 1);  // switched off and on: the 3000 ms start anew
  NewGalaxy();
  EXPECT_EQ(window.helpLine, "again");  // a new status waits for the help timer
  engine->tmrHelp_Timer();
  EXPECT_EQ(window.helpLine, "Galaxy simulation underway...");
  EXPECT_FALSE(window.helpTimer);
}

TEST_F(RunControlTest, ZoomButtonsHalveAndDoubleAndRedraw) {
  engine->cmdZoom_Click(0);
  EXPECT_EQ(engine->Run().Zoom, 500);
  EXPECT_EQ(window.zoomLabel, "Zoom: 0.5");
  engine->cmdZoom_Click(1);
  engine->cmdZoom_Click(1);
  EXPECT_EQ(window.zoomLabel, "Zoom: 2");
  EXPECT_EQ(window.draws.size(), 3u);
  NewGalaxy();
  EXPECT_EQ(engine->Run().Zoom, 2000);  // a new galaxy keeps the zoom
}

TEST_F(RunControlTest, CountersShowFramesStarsAndHoursRoundedDown) {
  CounterTexts before = Counters(engine->Run(), engine->Stars());
  EXPECT_EQ(before.frame, "");
  EXPECT_EQ(before.stars, "1");
  EXPECT_EQ(before.hours, "0");
  window.boxes[Box::Stars] = "20.5";
  NewGalaxy();
  engine->Control().Run().Hours = 2.999;
  CounterTexts t = Counters(engine->Run(), engine->Stars());
  EXPECT_EQ(t.frame, "0");
  EXPECT_EQ(t.stars, "20.5");
  EXPECT_EQ(t.hours, "2.99");
  engine->Control().Run().Hours = 1.239;
  EXPECT_EQ(Counters(engine->Run(), engine->Stars()).hours, "1.23");
}

TEST_F(RunControlTest, CullingFollowsItsBox) {
  window.boxes[Box::Stars] = "2";
  window.boxes[Box::Spread] = "0";  // two stars at one point fly far apart in one frame
  window.checks[Check::EscapeNull] = false;
  NewGalaxy();
  Ticks(1);
  EXPECT_EQ(engine->Stars().lastStar, 1);
  window.checks[Check::EscapeNull] = true;
  Ticks(1);
  EXPECT_EQ(engine->Stars().lastStar, -1);
  EXPECT_EQ(Counters(engine->Run(), engine->Stars()).stars, "0");
}

struct BadBoxCase {
  Box box;
  const char* text;
  const char* message;
};

TEST_F(RunControlTest, BadEntriesAreRefusedWithNothingChanged) {
  const BadBoxCase cases[] = {
      {Box::Stars, "abc", "The Stars box holds \"abc\", which is not a number."},
      {Box::Stars, "", "The Stars box holds \"\", which is not a number."},
      {Box::Stars, "10001", "The Stars box holds \"10001\", more stars than a galaxy holds (at most 10000)."},
      {Box::Stars, "2e4", "The Stars box holds \"2e4\", more stars than a galaxy holds (at most 10000)."},
      {Box::Stars, "1e999", "The Stars box holds \"1e999\", a number too large to compute with."},
      {Box::Gravity, "one", "The Gravity box holds \"one\", which is not a number."},
      {Box::Gravity, "1e400", "The Gravity box holds \"1e400\", a number too large to compute with."},
      {Box::Spread, "5OO", "The Init Spread box holds \"5OO\", which is not a number."},
      {Box::SaveFreq, "often", "The Save Frequency box holds \"often\", which is not a number."},
  };
  window.checks[Check::Save] = true;
  NewGalaxy();
  Ticks(3);
  window.goTimer = false;  // as if paused: a refusal must not start the frames either
  for (const BadBoxCase& c : cases) {
    SCOPED_TRACE(c.text);
    const EngineState before = State();
    const std::string log = ReadFile("galaxy.txt");
    FakeWindow saved = window;
    window.boxes[c.box] = c.text;
    window.messages.clear();
    window.questions.clear();
    engine->cmdGo_Click();
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0], c.message);
    EXPECT_EQ(window.troubles[0], Trouble::BadInput);
    EXPECT_TRUE(window.questions.empty());
    EXPECT_TRUE(State() == before);
    EXPECT_EQ(ReadFile("galaxy.txt"), log);
    EXPECT_TRUE(engine->LogOpen());
    window.boxes = saved.boxes;
  }
}

TEST_F(RunControlTest, NegativeAndFractionalCountsAndHugeEntriesDoNotBreak) {
  window.boxes[Box::Stars] = "-5";
  NewGalaxy();
  EXPECT_EQ(engine->Stars().lastStar, -6);
  Ticks(2);
  EXPECT_EQ(Counters(engine->Run(), engine->Stars()).stars, "-5");

  window.boxes[Box::Stars] = "10000";
  window.boxes[Box::Gravity] = "1e308";
  window.boxes[Box::Spread] = "1.7e308";
  engine->cmdGo_Click();
  EXPECT_EQ(engine->Stars().lastStar, 9999);
  window.boxes[Box::Stars] = "50";
  engine->cmdGo_Click();
  window.checks[Check::EscapeNull] = false;
  Ticks(2);  // overflow to infinity and NaN is arithmetic, not a crash
  EXPECT_EQ(engine->Run().FrameNo, 2);
}

}  // namespace
}  // namespace galaxy::testing
