#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <bit>
#include <functional>

#include "files/definitions_log.h"
#include "files/snapshot.h"
#include "session_fixture.h"

namespace galaxy::testing {
namespace {

std::string Stars(int n, const char* field = "1/") {
  std::string s;
  for (int i = 0; i < n * 6; ++i) s += field;
  return s;
}

using SnapshotTest = SessionTest;

TEST_F(SnapshotTest, SaveThenOpenGivesTheSameGalaxyBitForBit) {
  entries.stars = "50";
  NewGalaxy(3);
  Ticks(4);
  SaveState();
  const auto saved = std::make_unique<StarTable>(session->Stars());
  entries.gravity = "0.5";
  answers.hours = {std::string("0")};
  clock = 777;
  OpenState();
  ASSERT_EQ(answers.YesNoAsked().size(), 1u);
  EXPECT_EQ(answers.YesNoAsked()[0], Question::LoadOverGalaxy);
  EXPECT_EQ(answers.questions.back(), std::nullopt);  // the hours prompt
  EXPECT_TRUE(messages.empty());
  for (int i = 0; i < 50; ++i)
    for (int c = col::X; c <= col::VZ; ++c)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(session->Stars().at(i, c)),
                std::bit_cast<std::uint64_t>(saved->at(i, c)));
  const RunState& run = session->Run();
  EXPECT_EQ(session->Stars().lastStar, 49);
  EXPECT_EQ(run.FrameNo, 0);
  EXPECT_EQ(run.Hours, 0);
  EXPECT_EQ(run.Gravity, 0.5);  // the box's gravity, not the saved run's
  EXPECT_EQ(run.LastTick, 777);
  EXPECT_EQ(run.Status, RunStatus::Running);
  EXPECT_TRUE(session->FramesOn());
}

TEST_F(SnapshotTest, SavedAtKLoadedAndRunMMoreEqualsTheUninterruptedRun) {
  const int k = 7, m = 9;
  entries.stars = "40";
  entries.spread = "60";
  NewGalaxy(11);
  Ticks(k + m);
  const std::string uninterrupted = SnapshotText(session->Stars());

  NewGalaxy(11);
  Ticks(k);
  SaveState();
  Session other([this] { return clock; });  // a fresh program
  answers.hours = {std::string("0")};
  EXPECT_TRUE(other.OpenState(snapshotName, *ReadOpenEntries({entries.gravity, entries.logEvery}), answers).ok());
  for (int i = 0; i < m; ++i) (void)other.Tick();
  EXPECT_EQ(SnapshotText(other.Stars()), uninterrupted);
}

TEST_F(SnapshotTest, LoadedFieldsAreWrittenBackAsReadUntilTheFirstFrame) {
  const std::string file = "1.50/ 2/3\r\n/4/5/6/7/\r\n";
  WriteFile("snapshot.txt", file);
  session->Pause();
  OpenState();
  snapshotName = "copy.txt";
  SaveState();
  EXPECT_EQ(ReadFile("copy.txt"), "1.50/ 2/3\r\n/4/5/6/\r\n");  // the incomplete star is gone
  Ticks(1);  // held by Pause: nothing computed
  SaveState();
  EXPECT_EQ(ReadFile("copy.txt"), "1.50/ 2/3\r\n/4/5/6/\r\n");
  session->Resume();
  Ticks(1);
  SaveState();
  EXPECT_EQ(ReadFile("copy.txt"), "5.5/7/9/4/5/6/\r\n");
}

TEST_F(SnapshotTest, ASnapshotSavedBeforeAnyGalaxyLoadsBackAsThatStar) {
  SaveState();
  EXPECT_EQ(ReadFile("snapshot.txt"), "//////\r\n");
  OpenState();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(session->Stars().lastStar, 0);
  std::filesystem::remove("snapshot.txt");
  SaveState();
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
    answers.hours = {c.answer};
    OpenState();
    EXPECT_EQ(session->Run().Hours, c.hours);
  }
}

TEST_F(SnapshotTest, OpenStateAnsweredNoChangesNothingAndLogsNothing) {
  Logging(true);
  NewGalaxy();
  Ticks(2);
  WriteFile("snapshot.txt", "1/2/3/4/5/6/\r\n");
  const SessionState before = State();
  const std::string log = ReadFile("galaxy.txt");
  answers.yesNo = {false};
  OpenState();
  EXPECT_TRUE(State() == before);
  EXPECT_EQ(ReadFile("galaxy.txt"), log);
  EXPECT_TRUE(answers.questions.empty() || answers.questions.back().has_value());  // no hours asked

  // Yes: the discarded galaxy's line goes to the log, which then goes on in the same file.
  answers.yesNo = {true};
  entries.logEvery = "1";
  OpenState();
  Ticks(1);
  const std::string after = ReadFile("galaxy.txt");
  EXPECT_EQ(after, log + LogLine(*before.stars) + "1/2/3/4/5/6/=\r\n");
}

TEST_F(SnapshotTest, AMissingFileRestartsTheCountersButKeepsTheGalaxy) {
  NewGalaxy();
  Ticks(5);
  const SessionState before = State();
  entries.gravity = "3";
  entries.logEvery = "9";
  OpenState();
  EXPECT_EQ(messages, std::vector<std::string>{"Cannot find file snapshot.txt"});
  EXPECT_EQ(errors, std::vector<int>{ENOENT});
  const RunState& run = session->Run();
  EXPECT_EQ(run.FrameNo, 0);
  EXPECT_EQ(run.Gravity, 3);
  EXPECT_EQ(run.SaveFreq, 9);
  EXPECT_EQ(run.SaveCountdown, 9);
  EXPECT_EQ(run.Status, RunStatus::Running);
  EXPECT_EQ(SnapshotText(session->Stars()), before.snapshotText);
  EXPECT_EQ(run.Hours, before.run.Hours);
  EXPECT_EQ(run.LastTick, before.run.LastTick);
  EXPECT_TRUE(answers.questions.empty() || answers.questions.back().has_value());  // no hours asked
}

struct OpenFaultCase {
  const char* name;
  const char* file;  // the snapshot name typed
  std::function<void()> prepare;
  const char* message;
  int error;  // the system's, for a file that could not be read; 0 for one that is no snapshot
};

TEST_F(SnapshotTest, AFileThatCannotBeUsedLeavesEverythingAsItWas) {
  const OpenFaultCase cases[] = {
      {"a folder", "folder", [] { std::filesystem::create_directory("folder"); },
       "Cannot open \"folder\": it is a folder. The galaxy was not changed.", EISDIR},
      {"inside a file", "plain.txt/snapshot.txt", [] { WriteFile("plain.txt", "x"); },
       "Cannot open \"plain.txt/snapshot.txt\": its folder does not exist. The galaxy was not changed.",
       ENOTDIR},
      {"missing folder", "nowhere/snapshot.txt", [] {},
       "Cannot open \"nowhere/snapshot.txt\": its folder does not exist. The galaxy was not changed.",
       ENOENT},
      {"empty", "empty.txt", [] { WriteFile("empty.txt", ""); },
       "Cannot load \"empty.txt\": it is empty. The galaxy was not changed.", 0},
      {"garbage", "bad.txt", [] { WriteFile("bad.txt", "1/2/3/x4/5/6/\r\n"); },
       "Cannot load \"bad.txt\": star 1, field vx holds \"x4\", which is not a number. The galaxy "
       "was not changed.", 0},
      {"too many stars", "big.txt", [] { WriteFile("big.txt", Stars(10001)); },
       "Cannot load \"big.txt\": it holds more than 10000 stars. The galaxy was not changed.", 0},
      {"a pipe, which would freeze the window", "fifo", [] { ::mkfifo("fifo", 0666); },
       "Cannot open \"fifo\": it is a pipe (FIFO). The galaxy was not changed.", 0},
  };
  const Deadline deadline(60);
  session->Pause();
  NewGalaxy();
  for (const OpenFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    snapshotName = c.file;
    entries.gravity = "9";
    messages.clear();
    errors.clear();
    const SessionState before = State();
    OpenState();
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_EQ(errors, std::vector<int>{c.error});
    EXPECT_TRUE(State() == before);
    EXPECT_TRUE(answers.questions.empty() || answers.questions.back().has_value());  // no hours asked
  }
  // An entry that denotes no number is refused before anything is asked.
  entries.gravity = "g";
  answers.questions.clear();
  messages.clear();
  const SessionState before = State();
  OpenState();
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(badEntries.size(), 1u);
  EXPECT_EQ(badEntries[0].entry, Entry::Gravity);
  EXPECT_EQ(badEntries[0].text, "g");
  EXPECT_EQ(badEntries[0].fault, EntryFault::NotANumber);
  EXPECT_TRUE(answers.YesNoAsked().empty());
  EXPECT_TRUE(State() == before);
}

struct SaveFaultCase {
  const char* name;
  const char* file;
  std::function<void()> prepare;
  const char* message;
  int error;  // the system's, as a front end that reports files by it shows it
};

TEST_F(SnapshotTest, AFailedSaveSaysSoAndLeavesTheOldFileIntact) {
  const SaveFaultCase cases[] = {
      {"missing folder", "nowhere/snapshot.txt", [] {},
       "Cannot save the galaxy to \"nowhere/snapshot.txt\": No such file or directory.", ENOENT},
      {"a folder", "folder", [] { std::filesystem::create_directory("folder"); },
       "Cannot save the galaxy to \"folder\": it is a folder.", EISDIR},
      {"a full disk", "/dev/full", [] {},
       "Cannot save the galaxy to \"/dev/full\": No space left on device.", ENOSPC},
      {"no name", "", [] {}, "Cannot save the galaxy to \"\": no file name given.", ENOENT},
      {"a pipe, which would freeze the window", "fifo", [] { ::mkfifo("fifo", 0666); },
       "Cannot save the galaxy to \"fifo\": it is a pipe (FIFO).", 0},
  };
  const Deadline deadline(60);
  NewGalaxy();
  for (const SaveFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    snapshotName = c.file;
    messages.clear();
    errors.clear();
    SaveState();
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_EQ(errors, std::vector<int>{c.error});
    EXPECT_EQ(troubles.back(), Trouble::FileNotWritten);
  }
  // An existing snapshot is replaced whole or not at all: nothing is left beside it.
  WriteFile("keep.txt", "1/2/3/4/5/6/\r\n");
  snapshotName = "keep.txt";
  messages.clear();
  SaveState();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ReadFile("keep.txt"), SnapshotText(session->Stars()));
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // keep.txt alone: no half-written file left beside it
}

using LogTest = SessionTest;

TEST_F(LogTest, NewGalaxyStartsTheLogAnewAndADifferentNameKeepsTheOld) {
  Logging(true);
  entries.logEvery = "1";
  NewGalaxy();
  Ticks(3);
  const std::string first = ReadFile("galaxy.txt");
  EXPECT_EQ(std::count(first.begin(), first.end(), '='), 3);
  const std::string lastLine = LogLine(session->Stars());
  entries.logFile = "second.txt";
  NewGalaxy(2);
  // The discarded galaxy's last line went into the old file, which is kept.
  EXPECT_EQ(ReadFile("galaxy.txt"), first + lastLine);
  EXPECT_EQ(ReadFile("second.txt"), "");
}

TEST_F(LogTest, LoggingSwitchedOnLaterContinuesTheFileInsteadOfEmptyingIt) {
  WriteFile("galaxy.txt", "an earlier run=\r\n");
  entries.logEvery = "1";
  NewGalaxy();  // logging unchecked: no log is opened
  EXPECT_FALSE(session->LogOpen());
  Logging(true);
  Ticks(2);
  const std::string log = ReadFile("galaxy.txt");
  EXPECT_EQ(log.rfind("an earlier run=\r\n", 0), 0u);
  EXPECT_EQ(std::count(log.begin(), log.end(), '='), 3);
  EXPECT_TRUE(messages.empty());
}

TEST_F(LogTest, AContinuedLogEndsAKilledRunsLastLineFirst) {
  // A run killed in the middle of a line left "1.5/-2"; glued to a new "169/" it would read -2169.
  WriteFile("galaxy.txt", "0/0/0/0/0/0/=\r\n1.5/-2");
  entries.logEvery = "1";
  NewGalaxy();  // logging off: the file is continued once it is switched on
  Logging(true);
  const std::string line = LogLine(session->Stars());  // the tick logs before it steps
  Ticks(1);
  EXPECT_EQ(ReadFile("galaxy.txt"), "0/0/0/0/0/0/=\r\n1.5/-2\r\n" + line);
}

TEST_F(LogTest, BeforeAnyGalaxyTheDefFileBoxNamesTheLog) {
  Logging(true);
  entries.logFile = "early.txt";
  session->Pause();
  session->Resume();
  WriteFile("snapshot.txt", "1/2/3/4/5/6/\r\n");
  OpenState();  // confirmed: the discarded star goes to the log named in the box
  EXPECT_EQ(ReadFile("early.txt"), "0/0/0/0/0/0/=\r\n");
}

struct LogFaultCase {
  const char* name;
  const char* file;
  const char* message;
  int error;
  std::function<void()> prepare = [] {};
};

TEST_F(LogTest, ALogThatCannotBeCreatedSaysSoOnceAndTheGalaxyStillStarts) {
  const LogFaultCase cases[] = {
      {"missing folder", "nowhere/galaxy.txt",
       "Cannot create the log file \"nowhere/galaxy.txt\": No such file or directory. Logging is "
       "off until the next New Galaxy or Set Filename.", ENOENT},
      {"a folder", ".",
       "Cannot create the log file \".\": it is a folder. Logging is off until the next New "
       "Galaxy or Set Filename.", EISDIR},
      {"a pipe, which would freeze the window", "fifo",
       "Cannot create the log file \"fifo\": it is a pipe (FIFO). Logging is off until the next "
       "New Galaxy or Set Filename.", 0,
       [] { ::mkfifo("fifo", 0666); }},
  };
  const Deadline deadline(60);
  for (const LogFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    Logging(true);
    entries.logFile = c.file;
    entries.logEvery = "1";
    messages.clear();
    errors.clear();
    NewGalaxy();
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_EQ(errors, std::vector<int>{c.error});
    EXPECT_EQ(troubles.back(), Trouble::FileNotWritten);
    EXPECT_TRUE(session->FramesOn());
    EXPECT_EQ(session->Run().Status, RunStatus::Running);
    Ticks(3);
    EXPECT_EQ(messages.size(), 1u);  // no line is tried again
  }
}

TEST_F(LogTest, AFullDiskStopsTheLogWithOneMessage) {
  Logging(true);
  entries.logFile = "/dev/full";
  entries.logEvery = "1";
  NewGalaxy();
  EXPECT_TRUE(messages.empty());
  Ticks(5);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Cannot write to the log file \"/dev/full\": No space left on device. The lines "
            "written so far are kept; logging is off until the next New Galaxy or Set Filename.");
  EXPECT_EQ(errors, std::vector<int>{ENOSPC});
  EXPECT_EQ(session->Run().FrameNo, 5);
}

TEST_F(LogTest, SetFilenameAsksThenStartsAnEmptyLog) {
  entries.logFile = "other.txt";
  answers.yesNo = {false};
  SetLogFile();
  EXPECT_EQ(answers.YesNoAsked(), std::vector<Question>{Question::StartNewLog});
  EXPECT_FALSE(std::filesystem::exists("other.txt"));
  EXPECT_FALSE(session->Run().DefFile);

  WriteFile("other.txt", "old lines=\r\n");
  entries.logEvery = "3";
  NewGalaxy();  // logging unchecked
  Ticks(1);
  const double countdown = session->Run().SaveCountdown;
  SetLogFile();  // answered Yes
  EXPECT_EQ(session->Run().DefFile, "other.txt");
  EXPECT_EQ(ReadFile("other.txt"), "");  // created anew even with logging unchecked
  EXPECT_TRUE(session->LogOpen());
  EXPECT_EQ(session->Run().SaveCountdown, countdown);
  Logging(true);
  Ticks(3);
  const std::string log = ReadFile("other.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '='), 1);
}

TEST_F(LogTest, SwitchingLoggingNeitherOpensNorClosesTheLog) {
  Logging(true);
  EXPECT_FALSE(session->LogOpen());
  EXPECT_TRUE(SetLogFile().ok());
  Logging(false);
  EXPECT_TRUE(session->LogOpen());
}

TEST_F(LogTest, AnEmptyGalaxyLogsAnEqualsSign) {
  Logging(true);
  entries.stars = "0";
  entries.logEvery = "1";
  NewGalaxy();
  Ticks(2);
  EXPECT_EQ(ReadFile("galaxy.txt"), "=\r\n=\r\n");
}

}  // namespace
}  // namespace galaxy::testing

namespace galaxy::testing {
namespace {

// A log that could not be created promised "off until the next New Galaxy or Set Filename":
// the next New Galaxy starts afresh even with logging off, so switching it on later logs again.
TEST_F(LogTest, EveryNewGalaxyStartsTheLogAfresh) {
  Logging(true);
  entries.logFile = "nowhere/galaxy.txt";
  entries.logEvery = "1";
  NewGalaxy();
  ASSERT_EQ(messages.size(), 1u);
  Logging(false);
  entries.logFile = "galaxy.txt";
  NewGalaxy();
  Logging(true);
  Ticks(2);
  EXPECT_EQ(messages.size(), 1u);
  const std::string log = ReadFile("galaxy.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '='), 2);

  // Set Filename starts afresh too, after a log that could not be written.
  entries.logFile = "/dev/full";
  EXPECT_FALSE(SetLogFile().problems().size());
  Ticks(2);
  ASSERT_EQ(messages.size(), 2u);
  entries.logFile = "other.txt";
  SetLogFile();
  Ticks(3);
  EXPECT_EQ(messages.size(), 2u);
  const std::string other = ReadFile("other.txt");
  EXPECT_EQ(std::count(other.begin(), other.end(), '='), 3);
}

// Renaming a snapshot over the open log would leave later lines going to a file without a name.
TEST_F(LogTest, SaveStateUnderTheOpenLogsNameIsRefused) {
  Logging(true);
  entries.logEvery = "1";
  NewGalaxy();
  Ticks(2);
  for (const char* name : {"galaxy.txt", "./galaxy.txt"}) {
    SCOPED_TRACE(name);
    snapshotName = name;
    messages.clear();
    const Result<> r = SaveState();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Cannot save the galaxy to \"" + std::string(name) +
                               "\": it is the log file being written. Choose another name for "
                               "the snapshot.");
    EXPECT_TRUE(r.Has(Trouble::BadInput));
  }
  Ticks(1);
  const std::string log = ReadFile("galaxy.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '='), 3);  // every line still reaches the file
  // Once the log is closed the name is free again.
  Logging(false);
  NewGalaxy();
  snapshotName = "galaxy.txt";
  EXPECT_TRUE(SaveState().ok());
}

}  // namespace
}  // namespace galaxy::testing
