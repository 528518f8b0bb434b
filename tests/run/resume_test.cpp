// --resume and the numbered files, in batch mode's own process: what is refused (and left as it
// was), a complete run, a first start, a fall-back over an unreadable checkpoint, the state file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/batch.h"
#include "record/checkpoints.h"
#include "run/json_text.h"
#include "session_fixture.h"
#include "tests/app/batch_run.h"

namespace galaxy::testing {
namespace {

namespace fs = std::filesystem;

// The arguments with the options of `more` in place of their own values, or added.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  for (size_t i = 0; i < more.size(); ++i) {
    const bool valued = i + 1 < more.size() && more[i + 1].rfind("--", 0) != 0;
    const auto at = std::find(args.begin(), args.end(), more[i]);
    if (at == args.end()) {
      args.push_back(more[i]);
      if (valued) args.push_back(more[i + 1]);
    } else if (valued) {
      *(at + 1) = more[i + 1];
    }
    if (valued) ++i;
  }
  return args;
}

// Every file of the folder with its content, to see that nothing changed.
std::map<std::string, std::string> Folder(const fs::path& dir = ".") {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path().string());
  return files;
}

using ResumeTest = SessionTest;

const std::vector<std::string> Series = {"--frames", "30", "--stars", "25", "--seed", "4",
                                         "--save", "s.txt", "--save-every", "10", "--log",
                                         "l.txt", "--log-every", "3", "--stats", "st.csv", "--quiet"};

TEST_F(ResumeTest, ANumberedFileOfThisRunIsNotReplacedWithoutResume) {
  struct Case {
    const char* existing;
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases = {
      {"s-00000010.txt", {"--frames", "20", "--save", "s.txt", "--save-every", "10"}, 2},
      {"s-00000020.txt", {"--frames", "20", "--save", "s.txt", "--save-every", "10"}, 2},
      // Frames the run does not write are none of its business; nor is the final snapshot.
      {"s-00000015.txt", {"--frames", "20", "--save", "s.txt", "--save-every", "10"}, 0},
      {"s-00000030.txt", {"--frames", "20", "--save", "s.txt", "--save-every", "10"}, 0},
      {"s.txt", {"--frames", "20", "--save", "s.txt", "--save-every", "10"}, 0},
      {"p-00000005.png", {"--frames", "10", "--picture", "p.png", "--pictures-every", "5"}, 2},
      // A run stopped before its first checkpoint leaves its state file alone.
      {"s.txt.state", {"--frames", "20", "--save", "s.txt", "--save-every", "10"}, 2},
      {"s.txt.state", {"--frames", "5", "--save", "s.txt", "--save-every", "10"}, 2},
      {"s.txt.state", {"--frames", "5", "--save", "s.txt"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing);
    for (const auto& f : fs::directory_iterator(".")) fs::remove_all(f.path());
    WriteFile(c.existing, "an earlier run's\r\n");
    const BatchRun r = Batch(With(c.args, {"--stars", "5", "--seed", "1", "--json"}));
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) continue;
    EXPECT_EQ(r.err, std::string("galaxy: ") + c.existing +
                         " exists already, and this run would replace it. --resume carries on the "
                         "run that wrote it; another " + c.args[2] + " name starts a separate run.\n");
    EXPECT_EQ(Folder(), (std::map<std::string, std::string>{{"./" + std::string(c.existing),
                                                             "an earlier run's\r\n"}}));
    EXPECT_NE(r.out.find("{\"status\": \"failed\", \"signal\": null, \"exit_status\": 2, "
                         "\"first_frame\": 0, \"frames\": 0,"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"problems\": [\"" + std::string(c.existing) + " exists already"),
              std::string::npos)
        << r.out;
  }
}

TEST_F(ResumeTest, ResumeRefusesWhatContradictsTheSeriesNamingTheOptionAndChangesNothing) {
  ASSERT_EQ(Batch(With(Series, {"--frames", "25"})).status, 0);
  const auto before = Folder();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--frames", "30", "--save", "s.txt", "--resume"},
       "--resume needs --save FILE and --save-every F"},
      {With(Series, {"--save-every", "15", "--resume"}),
       "--resume: --save-every 15 is not the run's --save-every 10 (as s.txt.state keeps it)."},
      {With(Series, {"--log-every", "100", "--resume"}),
       "--resume: --log-every 100 is not the run's --log-every 3"},
      {With(Series, {"--gravity", "2", "--resume"}), "--resume: --gravity 2 is not the run's --gravity 1"},
      {With(Series, {"--no-cull", "--resume"}),
       "--resume: --no-cull was not given to the run being carried on"},
      {With(Series, {"--frames", "20", "--resume"}),
       "--resume: --frames 20 is fewer than the 25 frames the run has computed already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const BatchRun r = Batch(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Folder(), before);
  }
  // Without --stats, which the series was started with.
  std::vector<std::string> noStats(Series.begin(), Series.end() - 3);
  noStats.insert(noStats.end(), {"--quiet", "--resume"});
  const BatchRun r = Batch(noStats);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--resume: the run being carried on was given --stats "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(", which this command line lacks"), std::string::npos) << r.err;
  EXPECT_EQ(Folder(), before);
}

TEST_F(ResumeTest, ACompleteRunIsToldSoAndLeftAsItIs) {
  ASSERT_EQ(Batch(Series).status, 0);
  const auto before = Folder();
  const BatchRun r = Batch(With(Series, {"--resume", "--json"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "galaxy: the run is complete already: its 30 frames were computed and s.txt "
                   "holds the last; nothing was changed.\n");
  EXPECT_EQ(Folder(), before);
  EXPECT_NE(r.out.find("{\"status\": \"complete\", \"signal\": null, \"exit_status\": 0, "
                       "\"first_frame\": 30, \"frames\": 30,"),
            std::string::npos)
      << r.out;
}

// The final snapshot of a complete run removed: --resume says so and makes it again from the
// newest checkpoint (the last frame's own, or an older one whose frames are computed again), and
// every file comes out as it was; the video, which holds those frames already, gets no piece.
TEST_F(ResumeTest, ACompleteRunWhoseFinalSnapshotIsMissingMakesItAgain) {
  struct Case {
    const char* frames;
    const char* from;
  };
  for (const Case& c : {Case{"30", "s-00000030.txt"}, Case{"25", "s-00000020.txt"}}) {
    SCOPED_TRACE(c.frames);
    for (const auto& f : fs::directory_iterator(".")) fs::remove_all(f.path());
    const std::vector<std::string> run = With(Series, {"--frames", c.frames, "--picture", "p.png"});
    ASSERT_EQ(Batch(run).status, 0);
    const auto whole = Folder();
    fs::remove("s.txt");
    fs::remove("p.png");
    const auto without = Folder();
    const BatchRun check = Batch(With(run, {"--resume", "--check"}));
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(Folder(), without);
    const BatchRun r = Batch(With(run, {"--resume", "--json"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, std::string("galaxy: the run is complete already, but s.txt, which holds its last frame, "
                                 "is missing: it is made again from the checkpoint ") + c.from + ".\n");
    EXPECT_NE(r.out.find("\"written\": {\"snapshot\": \"s.txt\""), std::string::npos) << r.out;
    auto now = Folder();
    // The figures' clock columns are the remade frames' own.
    auto rows = [](const std::string& csv) { return std::count(csv.begin(), csv.end(), '\n'); };
    EXPECT_EQ(rows(now["./st.csv"]), rows(whole.at("./st.csv")));
    now.erase("./st.csv");
    auto expected = whole;
    expected.erase("./st.csv");
    EXPECT_EQ(now, expected);
    // And complete again.
    EXPECT_EQ(Batch(With(run, {"--resume"})).err,
              std::string("galaxy: the run is complete already: its ") + c.frames +
                  " frames were computed and s.txt holds the last; nothing was changed.\n");
  }
}

// One command line serves the first start and every restart.
TEST_F(ResumeTest, ResumeWithoutCheckpointsStartsTheRunAsWithoutIt) {
  fs::create_directory("plain");
  fs::create_directory("resumed");
  fs::current_path("plain");
  ASSERT_EQ(Batch(Series).status, 0);
  fs::current_path("../resumed");
  const BatchRun r = Batch(With(Series, {"--resume"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  fs::current_path("..");
  for (const char* name : {"s.txt", "l.txt", "s-00000010.txt", "s-00000020.txt", "s-00000030.txt"})
    EXPECT_EQ(ReadFile(std::string("resumed/") + name), ReadFile(std::string("plain/") + name)) << name;
}

// A longer --frames carries a complete run on; an unreadable newest checkpoint is passed over for
// the older one, and the result is still the uninterrupted run's.
TEST_F(ResumeTest, AnUnreadableNewestCheckpointFallsBackToTheOlderOne) {
  fs::create_directory("whole");
  fs::create_directory("broken");
  fs::current_path("whole");
  ASSERT_EQ(Batch(With(Series, {"--frames", "40"})).status, 0);
  fs::current_path("../broken");
  ASSERT_EQ(Batch(Series).status, 0);
  const std::string newest = ReadFile("s-00000030.txt");
  WriteFile("s-00000030.txt", newest.substr(0, newest.size() / 2));  // cut by hand
  const BatchRun r = Batch(With(Series, {"--frames", "40", "--resume"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("The checkpoint s-00000030.txt (it holds "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("cannot be carried on from; the run goes on from the older s-00000020.txt."),
            std::string::npos)
      << r.err;
  fs::current_path("..");
  for (const char* name : {"s.txt", "l.txt", "s-00000010.txt", "s-00000020.txt", "s-00000030.txt",
                           "s-00000040.txt"})
    EXPECT_EQ(ReadFile(std::string("broken/") + name), ReadFile(std::string("whole/") + name)) << name;
}

// One digit changed, the length kept: the checksums the state file keeps find it in the newest
// checkpoint, and in the log or the figures up to it; that checkpoint is passed over for the older
// one, whose files are whole, and the run still comes out as the uninterrupted one. A state file
// without checksums (an older version's) still carries the run on.
TEST_F(ResumeTest, AChangedCheckpointOrFileIsPassedOverForTheOlderOne) {
  fs::create_directory("whole");
  fs::current_path("whole");
  ASSERT_EQ(Batch(With(Series, {"--frames", "40"})).status, 0);
  fs::current_path("..");
  auto changeLastDigit = [](const std::string& name) {
    std::string text = ReadFile(name);
    const size_t at = text.find_last_of("0123456789");
    text[at] = text[at] == '9' ? '8' : static_cast<char>(text[at] + 1);
    WriteFile(name, text);
  };
  const std::pair<const char*, const char*> changes[] = {
      {"s-00000030.txt", "it is not as it was written: its checksum differs"},
      {"l.txt", "the log \""},
      {"st.csv", "the figures file \""},
      {"", ""}};
  for (const auto& [changed, why] : changes) {
    SCOPED_TRACE(changed);
    fs::remove_all("broken");
    fs::create_directory("broken");
    fs::current_path("broken");
    ASSERT_EQ(Batch(Series).status, 0);
    if (*changed) {
      changeLastDigit(changed);
    } else {
      // No checksums at all, as an older version wrote the state file.
      std::string state = ReadFile("s.txt.state"), without;
      for (size_t at = 0; at < state.size();) {
        const size_t sum = state.find("-sum=", at);
        if (sum == std::string::npos) {
          without += state.substr(at);
          break;
        }
        const size_t start = state.rfind(' ', sum);
        without += state.substr(at, start - at);
        at = sum + 5 + 16;
      }
      ASSERT_EQ(without.find("-sum="), std::string::npos);
      WriteFile("s.txt.state", without);
    }
    const BatchRun r = Batch(With(Series, {"--frames", "40", "--resume"}));
    ASSERT_EQ(r.status, 0) << r.err;
    if (*changed) {
      EXPECT_NE(r.err.find(std::string("The checkpoint s-00000030.txt (") + why), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("cannot be carried on from; the run goes on from the older s-00000020.txt."),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    fs::current_path("..");
    for (const char* name : {"s.txt", "l.txt", "s-00000010.txt", "s-00000020.txt", "s-00000040.txt"})
      EXPECT_EQ(ReadFile(std::string("broken/") + name), ReadFile(std::string("whole/") + name)) << name;
  }
}

TEST_F(ResumeTest, WhenNoCheckpointCanBeReadOrTheStateIsMissingNothingIsChanged) {
  ASSERT_EQ(Batch(With(Series, {"--frames", "20"})).status, 0);
  for (const char* name : {"s-00000010.txt", "s-00000020.txt"}) WriteFile(name, "1/2/");
  auto before = Folder();
  BatchRun r = Batch(With(Series, {"--resume"}));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--resume: no checkpoint of \"s.txt\" can be carried on from: s-00000020.txt "
                       "(it holds 4 bytes, not the "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Folder(), before);

  fs::remove("s.txt.state");
  before = Folder();
  r = Batch(With(Series, {"--resume"}));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--resume: s-00000020.txt and the other checkpoints of \"s.txt\" have no "
                       "state file \"s.txt.state\" beside them"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Folder(), before);

  WriteFile("s.txt.state", "galaxy run state 1\r\nstars-at-start 25\r\ncheckpoint 10 hours=x\r\n");
  before = Folder();
  r = Batch(With(Series, {"--resume"}));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the state file \"s.txt.state\" cannot be read (line 3 holds a bad hours)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Folder(), before);
}

// What a killed run left half written of its own files goes; others' files stay.
TEST_F(ResumeTest, ResumeRemovesTheUnfinishedFilesOfAKilledRunOnly) {
  ASSERT_EQ(Batch(With(Series, {"--frames", "20"})).status, 0);
  const std::vector<std::string> ours = {".s-00000030.txt.AbCdEf.saving~", ".s.txt.state.x1Y2z3.saving~",
                                         ".s.txt.QQQQQQ.saving~"};
  // Another run's, a name of no save, a video this run does not make, a file of the user's.
  const std::vector<std::string> theirs = {".t-00000030.txt.AbCdEf.saving~", ".s.txt.saving~",
                                           "s-0000003x.txt.saving~", "v-00000020.mp4.saving~",
                                           "notes.txt"};
  for (const std::string& f : ours) WriteFile(f, "half");
  for (const std::string& f : theirs) WriteFile(f, "keep");
  // A refused run changes nothing, leftovers included.
  const BatchRun r = Batch(With(Series, {"--resume", "--gravity", "3"}));
  EXPECT_EQ(r.status, 2) << r.err;
  for (const std::string& f : ours) EXPECT_TRUE(fs::exists(f)) << f;
  const BatchRun ok = Batch(With(Series, {"--resume"}));
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.err.find("removed 3 unfinished files of a run that was killed"), std::string::npos) << ok.err;
  for (const std::string& f : ours) EXPECT_FALSE(fs::exists(f)) << f;
  for (const std::string& f : theirs) EXPECT_EQ(ReadFile(f), "keep") << f;
}

// Another run writing the log holds its lock: --resume is refused before it cuts anything back.
TEST_F(ResumeTest, ALogAnotherRunWritesIsNeitherCutNorCarriedOn) {
  ASSERT_EQ(Batch(With(Series, {"--frames", "20"})).status, 0);
  // What a run killed after its checkpoint wrote, which carrying on would cut off.
  WriteFile("l.txt", ReadFile("l.txt") + "1/2/3/");
  WriteFile("st.csv", ReadFile("st.csv") + "21,");
  const std::map<std::string, std::string> before = Folder();
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open("l.txt", O_WRONLY);
    char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);  // held until the test has run
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const BatchRun r = Batch(With(Series, {"--resume"}));
  (void)!::write(done[1], &c, 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("\"l.txt\": it is being written by another galaxy run (process " +
                       std::to_string(child) + ")"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Folder(), before);
}

// A refused --check with --json prints one object naming the option at fault (and the file, where
// there is one) apart from its sentence, so that a program running the check need not read the
// words: a value, a pair of options, a file, a snapshot to open, a contradiction of the series.
TEST_F(ResumeTest, ARefusedCheckNamesItsOptionInItsJson) {
  ASSERT_EQ(Batch(With(Series, {"--frames", "20"})).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string option, file;
  };
  const std::vector<Case> cases = {
      {{"--frames", "5", "--stars", "abc"}, "\"--stars\"", "null"},
      {{"--frames", "5", "--seed", "-4"}, "\"--seed\"", "null"},
      {{"--frames", "5", "--open", "s.txt", "--stars", "3"}, "\"--stars\"", "null"},
      {{"--frames", "5", "--pictures-every", "2"}, "\"--pictures-every\"", "null"},
      {{"--frames", "5", "--open", "missing.txt"}, "\"--open\"", "null"},
      {{"--frames", "5", "--stats", "no/such/st.csv"}, "\"--stats\"", "\"no/such/st.csv\""},
      {With(Series, {"--stars", "26", "--resume"}), "\"--stars\"", "\"s.txt.state\""},
      {With(Series, {"--frames", "10", "--resume"}), "\"--frames\"", "\"s.txt.state\""},
  };
  const auto before = Folder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const BatchRun r = Batch(With(c.args, {"--check", "--json"}));
    EXPECT_NE(r.status, 0);
    const std::string sentence = r.err.substr(8, r.err.find('\n') - 8);
    EXPECT_EQ(r.out, "{\"status\": \"refused\", \"exit_status\": " + std::to_string(r.status) +
                         ", \"option\": " + c.option + ", \"file\": " + c.file + ", \"problems\": [" +
                         JsonString(sentence) + "]}\n");
    // Without --json, or without --check, the check prints no such object.
    EXPECT_EQ(Batch(With(c.args, {"--check"})).out, "");
  }
  EXPECT_EQ(Folder(), before);
}

// A run that fails after its options were accepted still says how it ended.
TEST_F(ResumeTest, AFailedRunSaysSoInItsJson) {
  const BatchRun r = Batch({"--frames", "3", "--stars", "4", "--seed", "1", "--log", "/dev/full",
                            "--log-every", "1", "--json"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("{\"status\": \"failed\", \"signal\": null, \"exit_status\": 1, "
                       "\"first_frame\": 0, \"frames\": 3,"),
            std::string::npos)
      << r.out;
  // In batch mode's own words: the window's New Galaxy and Set Filename are none of its.
  const std::string told = "Cannot write to the log file \"/dev/full\": No space left on device. The lines "
                           "written so far are kept; the run goes on without its log (--log).";
  EXPECT_EQ(r.err, "galaxy: " + told + "\n");
  EXPECT_NE(r.out.find("\"problems\": [" + JsonString(told) + "]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"parameters\": {\"stars\": 4, \"gravity\": 1, \"spread\": 500, \"seed\": 1, "),
            std::string::npos)
      << r.out;
}

TEST(StateFileTest, ItsTextReadsBackAndAnythingElseIsRefusedWithTheLine) {
  SeriesState s;
  s.options = {{"--save-every", "10"}, {"--log", "/a/we%ird\r\nname"}, {"--no-cull", ""}};
  s.starsAtStart = 20.5;
  s.seed = 18446744073709551615u;
  for (std::int64_t f = 1; f <= 20; ++f)
    s.Add({f * 10, 0.1 * static_cast<double>(f), 2.5, 19.5, 1e-7, 1234, f == 3 ? std::nullopt : std::optional<std::uint64_t>(99), 7,
           f == 4 ? std::nullopt : std::optional<std::uint64_t>(0xfedcba9876543210u + static_cast<std::uint64_t>(f)),
           f == 5 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(f)), std::nullopt});
  s.completeAt = 200;
  ASSERT_EQ(s.points.size(), SeriesState::KeptPoints);
  EXPECT_EQ(s.points.front().frame, 50);
  const Result<SeriesState> back = ParseState(StateText(s));
  ASSERT_TRUE(back.ok()) << back.First().message;
  EXPECT_EQ(back->options, s.options);
  EXPECT_EQ(back->starsAtStart, 20.5);
  EXPECT_EQ(back->seed, s.seed);
  EXPECT_EQ(back->completeAt, 200);
  ASSERT_EQ(back->points.size(), s.points.size());
  for (size_t i = 0; i < s.points.size(); ++i) {
    EXPECT_EQ(back->points[i].frame, s.points[i].frame);
    EXPECT_EQ(back->points[i].hours, s.points[i].hours);
    EXPECT_EQ(back->points[i].seconds, s.points[i].seconds);
    EXPECT_EQ(back->points[i].logBytes, s.points[i].logBytes);
    EXPECT_EQ(back->points[i].statsBytes, s.points[i].statsBytes);
    EXPECT_EQ(back->points[i].snapshotBytes, s.points[i].snapshotBytes);
    EXPECT_EQ(back->points[i].snapshotSum, s.points[i].snapshotSum);
    EXPECT_EQ(back->points[i].logSum, s.points[i].logSum);
    EXPECT_EQ(back->points[i].statsSum, s.points[i].statsSum);
  }
  // A state file of an older version, without checksums, reads as before; one of a newer
  // version's keys is passed over.
  const std::string old = "galaxy run state 1\r\noption --log-every 10\r\nstars-at-start 3\r\n"
                          "checkpoint 5 hours=1 countdown=4 last-star=2 seconds=0 snapshot-bytes=9 "
                          "log-bytes=7 future=1\r\n";
  const Result<SeriesState> older = ParseState(old);
  ASSERT_TRUE(older.ok()) << older.First().message;
  EXPECT_EQ(older->points.at(0).logBytes, 7u);
  EXPECT_FALSE(older->points.at(0).snapshotSum || older->points.at(0).logSum);
  // A point written again replaces it and what came after it.
  s.Add({100, 0, 1, 19.5, 0, 5, {}, {}, {}, {}, {}});
  EXPECT_EQ(s.points.back().frame, 100);
  EXPECT_EQ(s.points.back().snapshotBytes, 5u);

  const std::string good = StateText(s);
  const std::pair<std::string, std::string> bad[] = {
      {"", "it is not complete"},
      {good.substr(0, good.size() - 1), "its last line is not complete"},
      {"galaxy run state 2\r\n", "line 1 is not \"galaxy run state 1\""},
      {"galaxy run state 1\r\nstars-at-start 3\r\ncheckpoint 5 hours=1 countdown=1 last-star=1 "
       "seconds=0\r\n",
       "line 3 lacks one of its fields"},
      {"galaxy run state 1\r\nstars-at-start 3\r\nfrobnicate\r\n", "line 3 is not one the state file holds"},
      {"galaxy run state 1\r\noption --log a%zz\r\nstars-at-start 3\r\n",
       "line 2 holds a value that is not written as values are"},
      {"galaxy run state 1\r\nstars-at-start 3\r\ncheckpoint 5 hours=1 countdown=1 last-star=1 "
       "seconds=0 snapshot-bytes=9 log-sum=12345\r\n",
       "line 3 holds a bad log-sum"},
  };
  for (const auto& [text, why] : bad) {
    SCOPED_TRACE(why);
    const Result<SeriesState> r = ParseState(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.First().message, why);
  }
  // Values no run writes are refused as unreadable, not used: each field of `old` in turn.
  const std::pair<std::string, std::string> outOfRange[] = {
      {"countdown=4", "countdown=0"}, {"countdown=4", "countdown=-1"}, {"countdown=4", "countdown=1E+308"},
      {"countdown=4", "countdown=10.5"}, {"countdown=4", "countdown=Infinity"}, {"countdown=4", "countdown=NaN"},
      {"hours=1", "hours=-1"}, {"hours=1", "hours=NaN"}, {"seconds=0", "seconds=-0.5"},
      {"last-star=2", "last-star=-2"}, {"last-star=2", "last-star=2.5"}, {"last-star=2", "last-star=1E+308"},
      {"snapshot-bytes=9", "snapshot-bytes=0"}, {"stars-at-start 3", "stars-at-start -1"},
      {"stars-at-start 3", "stars-at-start 10001"}, {"stars-at-start 3", "stars-at-start NaN"},
      {"checkpoint 5 ", "checkpoint -5 "}};
  for (const auto& [from, to] : outOfRange) {
    SCOPED_TRACE(to);
    std::string text = old;
    text.replace(text.find(from), from.size(), to);
    const Result<SeriesState> r = ParseState(text);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.First().message.find("line "), std::string::npos) << r.First().message;
  }
  const Result<SeriesState> beforeItsEnd = ParseState(old + "complete 4\r\n");
  EXPECT_FALSE(beforeItsEnd.ok());
}

}  // namespace
}  // namespace galaxy::testing
