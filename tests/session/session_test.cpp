/*
 * Drives a session through the fixture and checks its run control: status, frames, log cadence,
 * clock, zoom, counters, culling and refused entries. A test sets the entries and the clock, makes
 * a galaxy and ticks it, then reads the session's run and stars or the log in the test's folder.
 * The first galaxy asks nothing; later ones ask before the old galaxy is dropped, and the script
 * says Yes unless a test queues No. Checks that nothing changed compare two copies from State().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/gravity.h"
#include "files/definitions_log.h"
#include "session_fixture.h"
#include "views/plan_view.h"

namespace galaxy::testing {
namespace {

using RunControlTest = SessionTest;

TEST_F(RunControlTest, StartsReadyWithZoom1000AndTheFirstNewGalaxyAsksNothing) {
  EXPECT_EQ(session->Status(), RunStatus::Ready);
  EXPECT_EQ(session->Status(), RunStatus::Ready);
  EXPECT_EQ(session->Run().Zoom, 1000);
  EXPECT_FALSE(session->FramesOn());
  clock = 1234.5f;
  entries.gravity = "2.5";
  entries.logEvery = "7";
  entries.logFile = "mylog.txt";
  EXPECT_TRUE(NewGalaxy().ok());
  EXPECT_TRUE(answers.questions.empty());
  const RunState& run = session->Run();
  EXPECT_EQ(run.Status, RunStatus::Running);
  EXPECT_TRUE(session->FramesOn());
  // lastStar is the index of the last row, not a count: 20 stars give 19, and an empty galaxy
  // gives -1.
  EXPECT_EQ(session->Stars().lastStar, 19);
  EXPECT_EQ(run.Gravity, 2.5);
  EXPECT_EQ(run.FrameNo, 0);
  EXPECT_EQ(run.Hours, 0);
  // The clock is read when the galaxy is made, so the first tick measures from here. 1234.5 is
  // exact in a float, so plain equality holds.
  EXPECT_EQ(run.LastTick, 1234.5f);
  EXPECT_EQ(run.DefFile, "mylog.txt");
  EXPECT_EQ(run.SaveFreq, 7);
  EXPECT_EQ(run.SaveCountdown, 7);
  EXPECT_FALSE(std::filesystem::exists("mylog.txt"));  // logging is off
}

TEST_F(RunControlTest, ALaterNewGalaxyAsksAndNoChangesNothing) {
  Logging(true);
  entries.logEvery = "2";
  NewGalaxy();
  // With a line every 2 ticks, ticks 2 and 4 have logged and the countdown stands partway, so the
  // state compared below is not a fresh one.
  Ticks(5);
  const SessionState before = State();
  const std::string log = ReadFile("galaxy.txt");
  answers.yesNo = {false};
  entries.stars = "3";
  EXPECT_TRUE(NewGalaxy().declined());
  ASSERT_EQ(answers.questions.size(), 1u);
  EXPECT_EQ(answers.questions[0], Question::ForgetGalaxy);
  EXPECT_TRUE(State() == before);
  EXPECT_EQ(ReadFile("galaxy.txt"), log);

  // Yes: the old galaxy is logged once more, then the same name starts the log anew.
  answers.yesNo = {true};
  NewGalaxy();
  EXPECT_EQ(session->Stars().lastStar, 2);
  EXPECT_EQ(ReadFile("galaxy.txt"), "");
}

TEST_F(RunControlTest, EachTickRunsInItsOrder) {
  Logging(true);
  entries.logEvery = "100";
  NewGalaxy();
  // A copy taken before the first tick, moved by the same step and cull a session frame uses, to
  // stand for the galaxy after 99 frames.
  StarTable reference = session->Stars();
  for (int i = 0; i < 99; ++i) {
    StepStars(reference, 1);
    NullEscaped(reference);
  }
  int computed = 0;
  // Tick() is called directly, so the clock stands still here. Its value is true for a computed
  // frame, and the sum counts those frames.
  for (int i = 0; i < 99; ++i) computed += session->Tick().value();
  EXPECT_EQ(ReadFile("galaxy.txt"), "");
  computed += session->Tick().value();
  // The line of tick 100 is written before its physics: it shows the galaxy after frame 99.
  EXPECT_EQ(ReadFile("galaxy.txt"), LogLine(reference));
  EXPECT_EQ(session->Run().FrameNo, 100);
  // The countdown ran out on tick 100 and was set back to the full 100.
  EXPECT_EQ(session->Run().SaveCountdown, 100);
  EXPECT_EQ(computed, 100);  // each one a frame for the views to draw
}

struct FreqCase {
  const char* freq;
  size_t linesAfterSixTicks;
};

// A frequency of 0 or below logs on each tick, like 1. With 2 the lines fall on ticks 2, 4 and 6;
// 2.5 is not used up until the third tick, so six ticks hold two lines.
TEST_F(RunControlTest, SaveFrequencySetsWhichTicksLog) {
  const FreqCase cases[] = {{"1", 6}, {"0", 6}, {"-3", 6}, {"2", 3}, {"2.5", 2}, {"100", 0}};
  for (const FreqCase& c : cases) {
    SCOPED_TRACE(c.freq);
    Logging(true);
    entries.logEvery = c.freq;
    // From the second case on this asks and gets Yes, and the log starts anew under the same name,
    // so the count below belongs to one case.
    NewGalaxy();
    Ticks(6);
    const std::string log = ReadFile("galaxy.txt");
    // A logged line holds one '=', so counting that character counts lines.
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '=')), c.linesAfterSixTicks);
  }
}

// SetLogEvery restarts the countdown instead of finishing the old one. After 4 of 5 ticks, a new
// cadence of 1 logs on all three following ticks, 2 logs on the second, and 4 is still one tick
// short.
TEST_F(RunControlTest, ACadenceSetOnARunningGalaxyCountsFromThatFrame) {
  struct Case {
    double every;
    size_t linesAfterThreeTicks;  // the old cadence would have given one
  };
  const Case cases[] = {{1, 3}, {2, 1}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.every);
    Logging(true);
    entries.logEvery = "5";
    NewGalaxy();
    Ticks(4);  // one frame short of the first line
    session->SetLogEvery(c.every);
    Ticks(3);
    const std::string log = ReadFile("galaxy.txt");
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '=')), c.linesAfterThreeTicks);
  }
}

// Two ticks take the countdown from 3 to 1. The ten ticks with logging off leave it there, so the
// first tick after logging returns writes the line.
TEST_F(RunControlTest, UncheckingLoggingFreezesTheCountdown) {
  Logging(true);
  entries.logEvery = "3";
  NewGalaxy();
  Ticks(2);
  Logging(false);
  Ticks(10);
  EXPECT_EQ(session->Run().SaveCountdown, 1);
  Logging(true);
  Ticks(1);
  const std::string log = ReadFile("galaxy.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '='), 1);
}

TEST_F(RunControlTest, PauseStopsTheFramesAndResumeRestartsThem) {
  NewGalaxy();
  Ticks(3);
  session->Pause();
  EXPECT_FALSE(session->FramesOn());
  EXPECT_EQ(session->Status(), RunStatus::Paused);

  // A tick that still arrives finds the run paused: frames off, nothing read, counted or drawn.
  const SessionState before = State();
  // The clock moves so that a tick that read it would show up as a changed LastTick.
  clock += 1;
  EXPECT_FALSE(session->Tick().value());
  EXPECT_FALSE(session->FramesOn());
  EXPECT_EQ(session->Run().FrameNo, 3);
  EXPECT_EQ(session->Run().LastTick, before.run.LastTick);

  session->Resume();
  EXPECT_TRUE(session->FramesOn());
  EXPECT_EQ(session->Status(), RunStatus::Running);
}

// Making a galaxy sets the status to Running and the frames on, yet the earlier pause still holds:
// the first tick turns the frames off and leaves the stars and the frame count as they were.
TEST_F(RunControlTest, NewGalaxyWhilePausedIsHeldUntilResumed) {
  session->Pause();
  NewGalaxy();  // the status is no longer Ready: asked, and answered Yes by the script
  EXPECT_EQ(answers.questions.size(), 1u);
  EXPECT_EQ(session->Status(), RunStatus::Running);
  EXPECT_TRUE(session->FramesOn());
  const SessionState generated = State();
  Ticks(1);
  EXPECT_FALSE(session->FramesOn());
  EXPECT_TRUE(State().stars->cols == generated.stars->cols);
  EXPECT_EQ(session->Run().FrameNo, 0);
}

// Pause and Resume take the session out of Ready without a galaxy being made. That lets frames run
// on the initial single star, and it is also why the NewGalaxy at the end asks its question.
TEST_F(RunControlTest, FramesBeforeAnyGalaxyRunOnOneStarAtTheOrigin) {
  session->Pause();
  session->Resume();
  EXPECT_EQ(Counters(session->Run(), session->Stars()).frame, "");
  EXPECT_EQ(Counters(session->Run(), session->Stars()).stars, "1");
  clock = 36000;  // ten in the morning; LastTick acts as 0
  EXPECT_TRUE(session->Tick().value());
  EXPECT_EQ(session->Run().FrameNo, 1);
  // 36000 seconds since midnight, measured from 0, are 36000 / 3600 = 10 hours.
  EXPECT_EQ(session->Run().Hours, 10);
  EXPECT_EQ(session->Stars().lastStar, 0);
  EXPECT_EQ(session->Stars().at(0, col::X), 0);
  NewGalaxy();
  EXPECT_EQ(answers.questions.size(), 1u);
}

// The clock reading when the galaxy is made, the reading at its first tick, and the hours expected
// between them.
struct ClockCase {
  const char* name;
  float lastTick, reading;
  double hours;
};

// Readings are seconds since midnight, so a smaller reading means a new day: from 86399 to 1 is 1
// - 86399 + 86400 = 2 seconds, or 2 / 3600 of an hour.
TEST_F(RunControlTest, HoursFollowTheClockAcrossMidnightAndPauses) {
  const ClockCase cases[] = {
      {"an hour", 1000, 4600, 1},
      {"past midnight", 86399, 1, 2.0 / 3600},
      {"a paused hour counts too", 50000, 53600, 1},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    clock = c.lastTick;
    NewGalaxy();
    clock = c.reading;
    (void)session->Tick();
    EXPECT_NEAR(session->Run().Hours, c.hours, 1e-6);
    EXPECT_EQ(session->Run().LastTick, c.reading);
  }
}

TEST_F(RunControlTest, NoFrameRunsWhileAQuestionIsOpen) {
  NewGalaxy();
  Ticks(2);
  // Starts as true, so the false expected below can only have come from the tick inside the
  // question.
  bool computed = true;
  answers.during = [&] { computed = session->Tick().value(); };
  answers.yesNo = {false};
  NewGalaxy();
  EXPECT_FALSE(computed);
  EXPECT_EQ(session->Run().FrameNo, 2);
  EXPECT_TRUE(session->FramesOn());  // dropped, not stopped
  // The callback refers to a local variable and would tick again in any later question, so it is
  // taken out once the question has been answered.
  answers.during = nullptr;
  Ticks(1);
  EXPECT_EQ(session->Run().FrameNo, 3);
}

// Zoom is held in thousandths of the label's number: 1000 halves to 500, shown as 0.5, and two
// doublings give 2000, shown as 2.
TEST_F(RunControlTest, ZoomHalvesAndDoubles) {
  session->ZoomIn();
  EXPECT_EQ(session->Run().Zoom, 500);
  EXPECT_EQ(ZoomLabel(session->Run().Zoom), "Zoom: 0.5");
  session->ZoomOut();
  session->ZoomOut();
  EXPECT_EQ(ZoomLabel(session->Run().Zoom), "Zoom: 2");
  NewGalaxy();
  EXPECT_EQ(session->Run().Zoom, 2000);  // a new galaxy keeps the zoom
}

TEST_F(RunControlTest, CountersShowFramesStarsAndHoursRoundedDown) {
  CounterTexts before = Counters(session->Run(), session->Stars());
  EXPECT_EQ(before.frame, "");
  EXPECT_EQ(before.stars, "1");
  EXPECT_EQ(before.hours, "0");
  entries.stars = "20";
  NewGalaxy();
  ASSERT_TRUE(SaveState().ok());
  // The galaxy opened again, its hours starting from the answer to the prompt.
  answers.hours = {"2.999"};
  // Each opening prompts for the hours and uses up one scripted answer. With none queued the
  // script would answer Cancel.
  ASSERT_TRUE(OpenState().ok());
  CounterTexts t = Counters(session->Run(), session->Stars());
  EXPECT_EQ(t.frame, "0");
  EXPECT_EQ(t.stars, "20");
  // Rounding to the nearest hundredth would show 3 here; cutting off after two decimals shows
  // 2.99.
  EXPECT_EQ(t.hours, "2.99");
  answers.hours = {"1.239"};
  ASSERT_TRUE(OpenState().ok());
  EXPECT_EQ(Counters(session->Run(), session->Stars()).hours, "1.23");
}

TEST_F(RunControlTest, CullingFollowsItsSwitch) {
  entries.stars = "2";
  entries.spread = "0";  // two stars at one point fly far apart in one frame
  session->SetCulling(false);
  NewGalaxy();
  // Without culling both stars stay in the table however far they fly. The next tick, with culling
  // on, removes both and leaves lastStar at -1.
  Ticks(1);
  EXPECT_EQ(session->Stars().lastStar, 1);
  session->SetCulling(true);
  Ticks(1);
  EXPECT_EQ(session->Stars().lastStar, -1);
  EXPECT_EQ(Counters(session->Run(), session->Stars()).stars, "0");
}

// The member pointer picks which entry gets the bad text, so one loop can cover all the boxes
// while the other entries keep usable values.
struct BadEntryCase {
  std::string GalaxyEntries::*entry;
  const char* text;
  BadEntry expected;
};

TEST_F(RunControlTest, BadEntriesAreRefusedWithNothingChanged) {
  using E = GalaxyEntries;
  // The limit is judged before the fraction: 2e4 is 20000 and too many, while 9999.99 is below
  // 10000 and so fails as not whole. A text beyond the range of a double, such as 1e999 or -1e999,
  // is too large whatever its sign.
  const BadEntryCase cases[] = {
      {&E::stars, "abc", {Entry::Stars, "abc", EntryFault::NotANumber}},
      {&E::stars, "", {Entry::Stars, "", EntryFault::NotANumber}},
      {&E::stars, "10001", {Entry::Stars, "10001", EntryFault::TooManyStars}},
      {&E::stars, "2e4", {Entry::Stars, "2e4", EntryFault::TooManyStars}},
      {&E::stars, "1e999", {Entry::Stars, "1e999", EntryFault::TooLarge}},
      {&E::stars, "-5", {Entry::Stars, "-5", EntryFault::NotAStarCount}},
      {&E::stars, "-1", {Entry::Stars, "-1", EntryFault::NotAStarCount}},
      {&E::stars, "2.5", {Entry::Stars, "2.5", EntryFault::NotAStarCount}},
      {&E::stars, "9999.99", {Entry::Stars, "9999.99", EntryFault::NotAStarCount}},
      {&E::stars, "-1e999", {Entry::Stars, "-1e999", EntryFault::TooLarge}},
      {&E::gravity, "one", {Entry::Gravity, "one", EntryFault::NotANumber}},
      {&E::gravity, "1e400", {Entry::Gravity, "1e400", EntryFault::TooLarge}},
      {&E::spread, "5OO", {Entry::Spread, "5OO", EntryFault::NotANumber}},
      {&E::logEvery, "often", {Entry::LogEvery, "often", EntryFault::NotANumber}},
  };
  Logging(true);
  NewGalaxy();
  Ticks(3);
  session->Pause();  // a refusal must not start the frames either
  for (const BadEntryCase& c : cases) {
    SCOPED_TRACE(c.text);
    const SessionState before = State();
    const std::string log = ReadFile("galaxy.txt");
    const GalaxyEntries saved = entries;
    entries.*c.entry = c.text;
    // Both lists grow over the whole test, so they are emptied to make the checks below speak of
    // this case alone.
    badEntries.clear();
    answers.questions.clear();
    const Result<> r = NewGalaxy();
    ASSERT_EQ(badEntries.size(), 1u);
    EXPECT_EQ(badEntries[0].entry, c.expected.entry);
    EXPECT_EQ(badEntries[0].text, c.expected.text);
    EXPECT_EQ(badEntries[0].fault, c.expected.fault);
    EXPECT_TRUE(r.Has(Trouble::BadInput));
    EXPECT_TRUE(answers.questions.empty());
    EXPECT_TRUE(State() == before);
    EXPECT_EQ(ReadFile("galaxy.txt"), log);
    // A refusal must leave the running galaxy's log open as well as its text unchanged.
    EXPECT_TRUE(session->LogOpen());
    entries = saved;
  }
}

TEST_F(RunControlTest, EdgeCountsAndHugeEntriesDoNotBreak) {
  // Star counts below 0 or with a fraction are refused (BadEntriesAreRefusedWithNothingChanged);
  // the ends of the range and a whole count written with a fraction or an exponent are counts.
  for (const char* count : {"0", "1.0", "2e1"}) {
    entries.stars = count;
    NewGalaxy();
    EXPECT_TRUE(badEntries.empty()) << count;
  }
  // The last count, 2e1, is 20 stars, so the last row is 19.
  EXPECT_EQ(session->Stars().lastStar, 19);
  entries.stars = "0";
  NewGalaxy();
  EXPECT_EQ(session->Stars().lastStar, -1);
  Ticks(2);
  EXPECT_EQ(Counters(session->Run(), session->Stars()).stars, "0");

  // Both numbers lie just inside the range of a double, about 1.8e308, so they are accepted as
  // entries and only overflow in later arithmetic.
  entries.stars = "10000";
  entries.gravity = "1e308";
  entries.spread = "1.7e308";
  NewGalaxy();
  EXPECT_EQ(session->Stars().lastStar, 9999);
  entries.stars = "50";
  NewGalaxy();
  session->SetCulling(false);
  Ticks(2);  // overflow to infinity and NaN is arithmetic, not a crash
  // The frames are still counted when the star values are no longer finite.
  EXPECT_EQ(session->Run().FrameNo, 2);
}

}  // namespace
}  // namespace galaxy::testing
