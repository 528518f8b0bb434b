#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <cmath>

#include "core/gravity.h"
#include "core/numtext.h"
#include "engine_fixture.h"
#include "files/definitions_log.h"
#include "files/snapshot.h"

namespace galaxy::testing {
namespace {

std::unique_ptr<StarTable> OneStar(std::array<double, 6> v) {
  auto t = std::make_unique<StarTable>();
  for (int c = col::X; c <= col::VZ; ++c) t->at(0, c) = v[static_cast<size_t>(c)];
  t->lastStar = 0;
  t->texts.Clear();
  return t;
}

TEST(SnapshotText, OneLineOfSlashTerminatedFields) {
  EXPECT_EQ(SnapshotText(*OneStar({1.5, -20, 0, 0.25, 0, 0})), "1.5/-20/0/0.25/0/0/\r\n");
  auto none = OneStar({1, 2, 3, 4, 5, 6});
  none->lastStar = -1;
  EXPECT_EQ(SnapshotText(*none), "\r\n");
  // Before any galaxy row 0 is unset: six empty fields.
  EXPECT_EQ(SnapshotText(StarTable{}), "//////\r\n");
  // Every field keeps all its bits.
  EXPECT_EQ(SnapshotText(*OneStar({1.0 / 3, 0.1 + 0.2, -1e-7, 1e15, 5e-324, -0.0})),
            "0.3333333333333333/0.30000000000000004/-1E-07/1E+15/5E-324/0/\r\n");
}

struct RoundCase {
  double value;
  const char* text;
};

TEST(LogLine, ValuesRoundedDownToTenths) {
  const RoundCase cases[] = {{123.456, "123.4"}, {99.99, "99.9"}, {-0.05, "-0.1"}, {0.04, "0"},
                             {7, "7"},           {-20.07, "-20.1"}, {-0.0, "0"},  {1e20, "1E+20"}};
  for (const RoundCase& c : cases) EXPECT_EQ(NumText(RoundDownToTenths(c.value)), c.text) << c.text;
  EXPECT_EQ(LogLine(*OneStar({1.25, -20.07, 0, 0.5, 0, -0.01})), "1.2/-20.1/0/0.5/0/-0.1/=\r\n");
  auto none = OneStar({});
  none->lastStar = -1;
  EXPECT_EQ(LogLine(*none), "=\r\n");
}

struct ParseCase {
  const char* name;
  std::string text;
  int stars;           // -1: refused
  std::string problem;
};

std::string Stars(int n, const char* field = "1/") {
  std::string s;
  for (int i = 0; i < n * 6; ++i) s += field;
  return s;
}

TEST(ParseSnapshot, SplitsAtSlashesAndChecksEveryField) {
  const ParseCase cases[] = {
      {"one star", "1.5/-20/0/0.25/0/0/\r\n", 1, ""},
      {"13 fields give two stars", Stars(2) + "9/", 2, ""},
      {"no final line end", "1/2/3/4/5/6/", 1, ""},
      {"fields over lines", "1\r\n/ 2 /\n3/\r\n4\r\n/5/6\t/\r\n", 1, ""},
      {"line end alone", "\r\n", 0, ""},
      {"no slash at all", "12345", 0, ""},
      {"empty fields are unset", "//////\r\n", 1, ""},
      {"infinities and NaN", "Infinity/-Infinity/NaN/0/0/0/", 1, ""},
      {"exactly the capacity", Stars(10000) + "\r\n", 10000, ""},
      {"empty", "", -1, "it is empty"},
      {"one field too many", Stars(10000) + "1/", -1, "it holds more than 10000 stars"},
      {"letters", "1/2/abc/4/5/6/", -1, "star 1, field z holds \"abc\", which is not a number"},
      {"too large", Stars(1) + "1/1/1/1/1e999/1/", -1,
       "star 2, field vy holds \"1e999\", a number too large to compute with"},
      {"5 MB of digits", "1/2/" + std::string(5u << 20, '9') + "/4/5/6/", -1,
       "star 1, field z holds \"" + std::string(40, '9') +
           "...\", a number too large to compute with"},
      {"too small for a double", "1e-400/2/3/4/5/6/", 1, ""},
      {"binary", std::string("\x01\xff\x00/", 4) + "1/1/1/1/1/", -1,
       "star 1, field x holds \"???\", which is not a number"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    SnapshotRead r = ParseSnapshot(c.text);
    if (c.stars < 0) {
      EXPECT_FALSE(r.snapshot);
      EXPECT_EQ(r.problem, c.problem);
      continue;
    }
    ASSERT_TRUE(r.snapshot) << r.problem;
    EXPECT_EQ(r.snapshot->stars, c.stars);
    EXPECT_EQ(r.snapshot->values.size(), static_cast<size_t>(c.stars) * 6);
  }
  SnapshotRead spread = ParseSnapshot("1\r\n/ 2 /\n3/\r\n4\r\n/5/6\t/\r\n");
  EXPECT_EQ(spread.snapshot->values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(spread.snapshot->texts[3], "\r\n4\r\n");
}

TEST(ParseSnapshot, AFileWithoutSlashesLoadsFastAsNoStars) {
  const std::string big(50u << 20, 'x');
  SnapshotRead r = ParseSnapshot(big);
  ASSERT_TRUE(r.snapshot);
  EXPECT_EQ(r.snapshot->stars, 0);
}

using SnapshotTest = EngineTest;

TEST_F(SnapshotTest, SaveThenOpenGivesTheSameGalaxyBitForBit) {
  window.boxes[Box::Stars] = "50";
  NewGalaxy(3);
  Ticks(4);
  engine->cmdSaveState_Click();
  const auto saved = std::make_unique<StarTable>(engine->Stars());
  window.boxes[Box::Gravity] = "0.5";
  window.textAnswers = {std::string("0")};
  window.clock = 777;
  engine->cmdOpenState_Click();
  ASSERT_EQ(window.questions.size(), 1u);
  EXPECT_EQ(window.questions[0], "Really load this galaxy state and forget about the current galaxy?");
  EXPECT_EQ(window.prompts, std::vector<std::string>{"Starting hours:"});
  EXPECT_TRUE(window.messages.empty());
  for (int i = 0; i < 50; ++i)
    for (int c = col::X; c <= col::VZ; ++c)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(engine->Stars().at(i, c)),
                std::bit_cast<std::uint64_t>(saved->at(i, c)));
  const RunState& run = engine->Run();
  EXPECT_EQ(engine->Stars().lastStar, 49);
  EXPECT_EQ(run.FrameNo, 0);
  EXPECT_EQ(run.Hours, 0);
  EXPECT_EQ(run.Gravity, 0.5);  // the box's gravity, not the saved run's
  EXPECT_EQ(run.LastTick, 777);
  EXPECT_EQ(run.Status, "Galaxy simulation underway...");
  EXPECT_TRUE(window.goTimer);
}

TEST_F(SnapshotTest, SavedAtKLoadedAndRunMMoreEqualsTheUninterruptedRun) {
  const int k = 7, m = 9;
  window.boxes[Box::Stars] = "40";
  window.boxes[Box::Spread] = "60";
  NewGalaxy(11);
  Ticks(k + m);
  const std::string uninterrupted = SnapshotText(engine->Stars());

  NewGalaxy(11);
  Ticks(k);
  engine->cmdSaveState_Click();
  Engine other(window);  // a fresh program
  other.Form_Load();
  window.textAnswers = {std::string("0")};
  other.cmdOpenState_Click();
  for (int i = 0; i < m; ++i) other.tmrGo_Timer();
  EXPECT_EQ(SnapshotText(other.Stars()), uninterrupted);
}

TEST_F(SnapshotTest, LoadedFieldsAreWrittenBackAsReadUntilTheFirstFrame) {
  const std::string file = "1.50/ 2/3\r\n/4/5/6/7/\r\n";
  WriteFile("snapshot.txt", file);
  window.checks[Check::Pause] = true;
  engine->cmdOpenState_Click();
  window.boxes[Box::SnapshotName] = "copy.txt";
  engine->cmdSaveState_Click();
  EXPECT_EQ(ReadFile("copy.txt"), "1.50/ 2/3\r\n/4/5/6/\r\n");  // the incomplete star is gone
  Ticks(1);  // held by Pause: nothing computed
  engine->cmdSaveState_Click();
  EXPECT_EQ(ReadFile("copy.txt"), "1.50/ 2/3\r\n/4/5/6/\r\n");
  window.checks[Check::Pause] = false;
  Ticks(1);
  engine->cmdSaveState_Click();
  EXPECT_EQ(ReadFile("copy.txt"), "5.5/7/9/4/5/6/\r\n");
}

TEST_F(SnapshotTest, ASnapshotSavedBeforeAnyGalaxyLoadsBackAsThatStar) {
  engine->cmdSaveState_Click();
  EXPECT_EQ(ReadFile("snapshot.txt"), "//////\r\n");
  engine->cmdOpenState_Click();
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(engine->Stars().lastStar, 0);
  std::filesystem::remove("snapshot.txt");
  engine->cmdSaveState_Click();
  EXPECT_EQ(ReadFile("snapshot.txt"), "//////\r\n");
}

struct HoursCase {
  std::optional<std::string> answer;
  double hours;
};

TEST_F(SnapshotTest, TheHoursAnswerStartsTheClock) {
  const HoursCase cases[] = {{std::string("12.5 hours"), 12.5}, {std::string(""), 0},
                             {std::nullopt, 0},                 {std::string("-3"), -3},
                             {std::string("abc"), 0}};
  WriteFile("snapshot.txt", "1/2/3/4/5/6/\r\n");
  for (const HoursCase& c : cases) {
    window.textAnswers = {c.answer};
    engine->cmdOpenState_Click();
    EXPECT_EQ(engine->Run().Hours, c.hours);
  }
}

TEST_F(SnapshotTest, OpenStateAnsweredNoChangesNothingAndLogsNothing) {
  window.checks[Check::Save] = true;
  NewGalaxy();
  Ticks(2);
  WriteFile("snapshot.txt", "1/2/3/4/5/6/\r\n");
  const EngineState before = State();
  const std::string log = ReadFile("galaxy.txt");
  window.yesNoAnswers = {false};
  engine->cmdOpenState_Click();
  EXPECT_TRUE(State() == before);
  EXPECT_EQ(ReadFile("galaxy.txt"), log);
  EXPECT_TRUE(window.prompts.empty());

  // Yes: the discarded galaxy's line goes to the log, which then goes on in the same file.
  window.yesNoAnswers = {true};
  window.boxes[Box::SaveFreq] = "1";
  engine->cmdOpenState_Click();
  Ticks(1);
  const std::string after = ReadFile("galaxy.txt");
  EXPECT_EQ(after, log + LogLine(*before.stars) + "1/2/3/4/5/6/=\r\n");
}

TEST_F(SnapshotTest, AMissingFileRestartsTheCountersButKeepsTheGalaxy) {
  NewGalaxy();
  Ticks(5);
  const EngineState before = State();
  window.boxes[Box::Gravity] = "3";
  window.boxes[Box::SaveFreq] = "9";
  engine->cmdOpenState_Click();
  EXPECT_EQ(window.messages, std::vector<std::string>{"Cannot find file & snapshot.txt"});
  const RunState& run = engine->Run();
  EXPECT_EQ(run.FrameNo, 0);
  EXPECT_EQ(run.Gravity, 3);
  EXPECT_EQ(run.SaveFreq, 9);
  EXPECT_EQ(run.SaveCountdown, 9);
  EXPECT_EQ(run.Status, "Galaxy simulation underway...");
  EXPECT_EQ(SnapshotText(engine->Stars()), before.snapshotText);
  EXPECT_EQ(run.Hours, before.run.Hours);
  EXPECT_EQ(run.LastTick, before.run.LastTick);
  EXPECT_TRUE(window.prompts.empty());
}

struct OpenFaultCase {
  const char* name;
  const char* file;  // the snapshot name typed
  std::function<void()> prepare;
  const char* message;
};

TEST_F(SnapshotTest, AFileThatCannotBeUsedLeavesEverythingAsItWas) {
  const OpenFaultCase cases[] = {
      {"a folder", "folder", [] { std::filesystem::create_directory("folder"); },
       "Cannot open \"folder\": it is a folder. The galaxy was not changed."},
      {"inside a file", "plain.txt/snapshot.txt", [] { WriteFile("plain.txt", "x"); },
       "Cannot open \"plain.txt/snapshot.txt\": its folder does not exist. The galaxy was not changed."},
      {"missing folder", "nowhere/snapshot.txt", [] {},
       "Cannot open \"nowhere/snapshot.txt\": its folder does not exist. The galaxy was not changed."},
      {"empty", "empty.txt", [] { WriteFile("empty.txt", ""); },
       "Cannot load \"empty.txt\": it is empty. The galaxy was not changed."},
      {"garbage", "bad.txt", [] { WriteFile("bad.txt", "1/2/3/x4/5/6/\r\n"); },
       "Cannot load \"bad.txt\": star 1, field vx holds \"x4\", which is not a number. The galaxy "
       "was not changed."},
      {"too many stars", "big.txt", [] { WriteFile("big.txt", Stars(10000) + "1/"); },
       "Cannot load \"big.txt\": it holds more than 10000 stars. The galaxy was not changed."},
      {"a pipe, which would freeze the window", "fifo", [] { ::mkfifo("fifo", 0666); },
       "Cannot open \"fifo\": it is a pipe (FIFO). The galaxy was not changed."},
  };
  const Deadline deadline(60);
  window.checks[Check::Pause] = true;
  engine->chkPause_Click();
  NewGalaxy();
  for (const OpenFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    window.boxes[Box::SnapshotName] = c.file;
    window.boxes[Box::Gravity] = "9";
    window.messages.clear();
    const EngineState before = State();
    engine->cmdOpenState_Click();
    EXPECT_EQ(window.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(State() == before);
    EXPECT_TRUE(window.prompts.empty());
  }
  // A box that denotes no number is refused before anything is asked.
  window.boxes[Box::Gravity] = "g";
  window.questions.clear();
  window.messages.clear();
  const EngineState before = State();
  engine->cmdOpenState_Click();
  EXPECT_EQ(window.messages, std::vector<std::string>{"The Gravity box holds \"g\", which is not a number."});
  EXPECT_TRUE(window.questions.empty());
  EXPECT_TRUE(State() == before);
}

struct SaveFaultCase {
  const char* name;
  const char* file;
  std::function<void()> prepare;
  const char* message;
};

TEST_F(SnapshotTest, AFailedSaveSaysSoAndLeavesTheOldFileIntact) {
  const SaveFaultCase cases[] = {
      {"missing folder", "nowhere/snapshot.txt", [] {},
       "Cannot save the galaxy to \"nowhere/snapshot.txt\": No such file or directory."},
      {"a folder", "folder", [] { std::filesystem::create_directory("folder"); },
       "Cannot save the galaxy to \"folder\": it is a folder."},
      {"a full disk", "/dev/full", [] {},
       "Cannot save the galaxy to \"/dev/full\": No space left on device."},
      {"no name", "", [] {}, "Cannot save the galaxy to \"\": no file name given."},
      {"a pipe, which would freeze the window", "fifo", [] { ::mkfifo("fifo", 0666); },
       "Cannot save the galaxy to \"fifo\": it is a pipe (FIFO)."},
  };
  const Deadline deadline(60);
  NewGalaxy();
  for (const SaveFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    window.boxes[Box::SnapshotName] = c.file;
    window.messages.clear();
    engine->cmdSaveState_Click();
    EXPECT_EQ(window.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(window.troubles.back(), Trouble::FileWrite);
  }
  // An existing snapshot is replaced whole or not at all: nothing is left beside it.
  WriteFile("keep.txt", "1/2/3/4/5/6/\r\n");
  window.boxes[Box::SnapshotName] = "keep.txt";
  window.messages.clear();
  engine->cmdSaveState_Click();
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(ReadFile("keep.txt"), SnapshotText(engine->Stars()));
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // keep.txt alone: no half-written file left beside it
}

using LogTest = EngineTest;

TEST_F(LogTest, NewGalaxyStartsTheLogAnewAndADifferentNameKeepsTheOld) {
  window.checks[Check::Save] = true;
  window.boxes[Box::SaveFreq] = "1";
  NewGalaxy();
  Ticks(3);
  const std::string first = ReadFile("galaxy.txt");
  EXPECT_EQ(std::count(first.begin(), first.end(), '='), 3);
  const std::string lastLine = LogLine(engine->Stars());
  window.boxes[Box::DefFile] = "second.txt";
  NewGalaxy(2);
  // The discarded galaxy's last line went into the old file, which is kept.
  EXPECT_EQ(ReadFile("galaxy.txt"), first + lastLine);
  EXPECT_EQ(ReadFile("second.txt"), "");
}

TEST_F(LogTest, LoggingSwitchedOnLaterContinuesTheFileInsteadOfEmptyingIt) {
  WriteFile("galaxy.txt", "an earlier run=\r\n");
  window.boxes[Box::SaveFreq] = "1";
  NewGalaxy();  // logging unchecked: no log is opened
  EXPECT_FALSE(engine->LogOpen());
  window.checks[Check::Save] = true;
  Ticks(2);
  const std::string log = ReadFile("galaxy.txt");
  EXPECT_EQ(log.rfind("an earlier run=\r\n", 0), 0u);
  EXPECT_EQ(std::count(log.begin(), log.end(), '='), 3);
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(LogTest, AContinuedLogEndsAKilledRunsLastLineFirst) {
  // A run killed in the middle of a line left "1.5/-2"; glued to a new "169/" it would read -2169.
  WriteFile("galaxy.txt", "0/0/0/0/0/0/=\r\n1.5/-2");
  window.boxes[Box::SaveFreq] = "1";
  NewGalaxy();  // logging unchecked: the file is continued once it is checked
  window.checks[Check::Save] = true;
  const std::string line = LogLine(engine->Stars());  // the tick logs before it steps
  Ticks(1);
  EXPECT_EQ(ReadFile("galaxy.txt"), "0/0/0/0/0/0/=\r\n1.5/-2\r\n" + line);
}

TEST_F(LogTest, BeforeAnyGalaxyTheDefFileBoxNamesTheLog) {
  window.checks[Check::Save] = true;
  window.boxes[Box::DefFile] = "early.txt";
  window.checks[Check::Pause] = true;
  engine->chkPause_Click();
  window.checks[Check::Pause] = false;
  engine->chkPause_Click();
  WriteFile("snapshot.txt", "1/2/3/4/5/6/\r\n");
  engine->cmdOpenState_Click();  // confirmed: the discarded star goes to the log named in the box
  EXPECT_EQ(ReadFile("early.txt"), "0/0/0/0/0/0/=\r\n");
}

struct LogFaultCase {
  const char* name;
  const char* file;
  const char* message;
  std::function<void()> prepare = [] {};
};

TEST_F(LogTest, ALogThatCannotBeCreatedSaysSoOnceAndTheGalaxyStillStarts) {
  const LogFaultCase cases[] = {
      {"missing folder", "nowhere/galaxy.txt",
       "Cannot create the log file \"nowhere/galaxy.txt\": No such file or directory. Logging is "
       "off until the next New Galaxy or Set Filename."},
      {"a folder", ".",
       "Cannot create the log file \".\": it is a folder. Logging is off until the next New "
       "Galaxy or Set Filename."},
      {"a pipe, which would freeze the window", "fifo",
       "Cannot create the log file \"fifo\": it is a pipe (FIFO). Logging is off until the next "
       "New Galaxy or Set Filename.",
       [] { ::mkfifo("fifo", 0666); }},
  };
  const Deadline deadline(60);
  for (const LogFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    window.checks[Check::Save] = true;
    window.boxes[Box::DefFile] = c.file;
    window.boxes[Box::SaveFreq] = "1";
    window.messages.clear();
    window.goTimer = false;
    NewGalaxy();
    EXPECT_EQ(window.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(window.troubles.back(), Trouble::FileWrite);
    EXPECT_TRUE(window.goTimer);
    EXPECT_EQ(engine->Run().Status, "Galaxy simulation underway...");
    Ticks(3);
    EXPECT_EQ(window.messages.size(), 1u);  // no line is tried again
  }
}

TEST_F(LogTest, AFullDiskStopsTheLogWithOneMessage) {
  window.checks[Check::Save] = true;
  window.boxes[Box::DefFile] = "/dev/full";
  window.boxes[Box::SaveFreq] = "1";
  NewGalaxy();
  EXPECT_TRUE(window.messages.empty());
  Ticks(5);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0],
            "Cannot write to the log file \"/dev/full\": No space left on device. The lines "
            "written so far are kept; logging is off until the next New Galaxy or Set Filename.");
  EXPECT_EQ(engine->Run().FrameNo, 5);
}

TEST_F(LogTest, SetFilenameAsksThenStartsAnEmptyLog) {
  window.boxes[Box::DefFile] = "other.txt";
  window.yesNoAnswers = {false};
  engine->cmdSet_Click();
  EXPECT_EQ(window.questions, std::vector<std::string>{"Really start writing to new file?"});
  EXPECT_FALSE(std::filesystem::exists("other.txt"));
  EXPECT_FALSE(engine->Run().DefFile);

  WriteFile("other.txt", "old lines=\r\n");
  window.boxes[Box::SaveFreq] = "3";
  NewGalaxy();  // logging unchecked
  Ticks(1);
  const double countdown = engine->Run().SaveCountdown;
  engine->cmdSet_Click();  // answered Yes
  EXPECT_EQ(engine->Run().DefFile, "other.txt");
  EXPECT_EQ(ReadFile("other.txt"), "");  // created anew even with logging unchecked
  EXPECT_TRUE(engine->LogOpen());
  EXPECT_EQ(engine->Run().SaveCountdown, countdown);
  window.checks[Check::Save] = true;
  Ticks(3);
  const std::string log = ReadFile("other.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '='), 1);
}

TEST_F(LogTest, TheLoggingBoxEnablesItsTwoBoxes) {
  window.checks[Check::Save] = true;
  engine->chkSave_Click();
  EXPECT_TRUE(window.logBoxesEnabled);
  window.checks[Check::Save] = false;
  engine->chkSave_Click();
  EXPECT_FALSE(window.logBoxesEnabled);
  EXPECT_FALSE(engine->LogOpen());
}

TEST_F(LogTest, AnEmptyGalaxyLogsAnEqualsSign) {
  window.checks[Check::Save] = true;
  window.boxes[Box::Stars] = "0";
  window.boxes[Box::SaveFreq] = "1";
  NewGalaxy();
  Ticks(2);
  EXPECT_EQ(ReadFile("galaxy.txt"), "=\r\n=\r\n");
}

}  // namespace
}  // namespace galaxy::testing
