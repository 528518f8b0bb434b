// The run layer called as a front end calls it: a plan writes nothing and claims what exists, its
// refusals name the option, the file and the system's reason, and a run stopped after a frame
// ends as a signal would end it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "record/file_names.h"
#include "run/options_table.h"
#include "run/run.h"
#include "session_fixture.h"

namespace galaxy::testing {
namespace {

namespace fs = std::filesystem;

using RunLayerTest = SessionTest;

RunDef Kept(std::int64_t frames) {
  RunDef d = DefaultRunDef();
  d.galaxy.stars = 12;
  d.seed = 3;
  d.threads = 1;
  d.frames = frames;
  d.log = "l.txt";
  d.recording.save = "s.txt";
  d.recording.saveEvery = 2;
  d.recording.stats = "st.csv";
  return d;
}

// The CSV's columns that the physics alone decides.
std::string Figures(const std::string& csv) {
  std::string out;
  size_t column = 0;
  for (char c : csv) {
    if (c == '\n') column = 0;
    const bool clock = column == 2 || column == 11;
    if (c == ',') ++column;
    if (!clock) out += c;
  }
  return out;
}

struct NoStop final : StopSource {
  int Signal() const override { return 0; }
  std::string Name(int) const override { return "none"; }
};

// Asks to stop once `after` frames were computed, as a Ctrl-C between two frames does.
struct StopAfter final : StopSource, RunEvents {
  explicit StopAfter(std::int64_t after) : after_(after) {}
  int Signal() const override { return done_ >= after_ ? 2 : 0; }
  std::string Name(int) const override { return "SIGINT"; }
  void Frame(std::int64_t done, std::int64_t) override { done_ = done; }
  std::int64_t after_, done_ = 0;
};

TEST_F(RunLayerTest, APlanWritesNothingAndHoldsWhatExists) {
  RunReport report = ReportOf(Kept(6));
  { std::ofstream("l.txt") << "an older log\n"; }
  Result<RunPlan> plan = Plan(Kept(6), report);
  ASSERT_TRUE(plan.ok()) << plan.First().message;
  EXPECT_FALSE(fs::exists("s.txt"));
  EXPECT_FALSE(fs::exists(StateFileName("s.txt")));
  EXPECT_FALSE(fs::exists("st.csv"));
  EXPECT_EQ(ReadFile("l.txt"), "an older log\n");
  // While the plan holds its claims, another run on the same log is refused, naming it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunReport second = ReportOf(Kept(6));
    const Result<RunPlan> again = Plan(Kept(6), second);
    const bool named = !again.ok() && again.Has(Trouble::FileHeld) && again.First().option == "--log" &&
                       again.First().file == "l.txt";
    ::_exit(named ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(RunLayerTest, RefusalsNameTheOptionTheFileAndTheReason) {
  RunDef missing = Kept(4);
  missing.recording.stats = "no/such/folder/st.csv";
  RunReport report = ReportOf(missing);
  const Result<RunPlan> plan = Plan(missing, report);
  ASSERT_FALSE(plan.ok());
  const Problem& p = plan.First();
  EXPECT_EQ(p.trouble, Trouble::FileNotWritten);
  EXPECT_EQ(ExitStatusOf(p), 1);
  EXPECT_EQ(p.option, "--stats");
  EXPECT_EQ(p.file, "no/such/folder/st.csv");
  EXPECT_EQ(p.error, ENOENT);
  EXPECT_EQ(p.message, "Cannot write the figures to \"no/such/folder/st.csv\": No such file or directory.");

  RunDef same = Kept(4);
  same.recording.picture = "l.txt";
  const Result<> checked = CheckRunDef(same);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(ExitStatusOf(checked.First()), 2);
  EXPECT_EQ(checked.First().option, "--picture");

  RunDef resumeAlone = DefaultRunDef();
  resumeAlone.resume = true;
  EXPECT_EQ(CheckRunDef(resumeAlone).First().option, "--resume");
}

TEST_F(RunLayerTest, AStopAfterAFrameKeepsACheckpointOfThatFrameAndResumeFinishesTheRun) {
  // The whole run at once, for the bits to compare with.
  {
    RunDef whole = Kept(7);
    whole.recording.save = "whole.txt";
    whole.log = "whole-log.txt";
    whole.recording.stats = "whole.csv";
    RunReport report = ReportOf(whole);
    Result<RunPlan> plan = Plan(whole, report);
    ASSERT_TRUE(plan.ok());
    RunEvents quiet;
    galaxy::Run run(std::move(*plan), quiet);
    ASSERT_TRUE(run.Prepare().ok());
    NoStop never;
    const Result<RunReport> done = run.Go(never);
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done->exitStatus, 0);
    EXPECT_EQ(done->frames, 7);
  }
  {
    RunReport report = ReportOf(Kept(7));
    Result<RunPlan> plan = Plan(Kept(7), report);
    ASSERT_TRUE(plan.ok());
    StopAfter stop(3);
    galaxy::Run run(std::move(*plan), stop);
    ASSERT_TRUE(run.Prepare().ok());
    const Result<RunReport> stopped = run.Go(stop);
    EXPECT_EQ(stopped->exitStatus, 130);
    EXPECT_EQ(stopped->frames, 3);
    EXPECT_STREQ(stopped->status, "interrupted");
    EXPECT_EQ(stopped->stopped, "stopped by SIGINT after frame 3 of 7; the snapshot is in s.txt and " +
                                    NumberedName("s.txt", 3) + ".");
    EXPECT_TRUE(fs::exists(NumberedName("s.txt", 3)));
  }
  RunDef carried = Kept(7);
  carried.resume = true;
  RunReport report = ReportOf(carried);
  Result<RunPlan> plan = Plan(carried, report);
  ASSERT_TRUE(plan.ok()) << plan.First().message;
  EXPECT_EQ(plan->resume.kind, ResumePlan::Kind::Carry);
  RunEvents quiet;
  galaxy::Run run(std::move(*plan), quiet);
  ASSERT_TRUE(run.Prepare().ok());
  NoStop never;
  const Result<RunReport> done = run.Go(never);
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(done->firstFrame, 3);
  EXPECT_EQ(ReadFile("s.txt"), ReadFile("whole.txt"));
  EXPECT_EQ(ReadFile("l.txt"), ReadFile("whole-log.txt"));
  // The figures but for the clocks (the hours and the seconds columns, which the wall clock sets).
  EXPECT_EQ(Figures(ReadFile("st.csv")), Figures(ReadFile("whole.csv")));
}

TEST(SeriesOptionsTest, EveryOptionTheStateFileKeepsDecidesTheSeriesInTheTable) {
  RunDef d = Kept(5);
  d.culling = false;
  d.recording.picture = "p.png";
  d.recording.picturesEvery = 2;
  d.recording.pictureSide = 30;
  d.recording.video = "v.mp4";
  for (const bool opened : {false, true}) {
    if (opened) {
      d.open = "o.txt";
      d.hours = 2.5;
    }
    for (const auto& [name, value] : SeriesOptions(d)) {
      const OptionRow* row = FindOption(std::string_view(name).substr(2));
      ASSERT_NE(row, nullptr) << name;
      EXPECT_TRUE(row->series) << name;
    }
  }
  for (const OptionRow& row : OptionsTable())
    if (row.series) {
      bool kept = false;
      for (const auto& [name, value] : SeriesOptions(d)) kept = kept || name == "--" + std::string(row.name);
      // A new galaxy's own options go with no snapshot to open.
      const bool newGalaxyOnly = row.name == "stars" || row.name == "spread" || row.name == "seed";
      EXPECT_TRUE(kept || newGalaxyOnly) << row.name;
    }
}

// The summary's "parameters" are the table's rows that have a key there, in their places, each
// with the value the run took: a snapshot opened, and a galaxy made. A row given a key but no
// value would show null in both.
TEST(SummaryParameters, AreTheTablesKeyedOptionsWithTheRunsValues) {
  RunDef opened = DefaultRunDef();
  opened.open = "a.txt";
  opened.log = "l.txt";
  opened.galaxy.logEvery = 2.5;
  opened.culling = false;
  opened.threads = 2;
  opened.kernel = PairKernel::Scalar;
  opened.frames = 7;
  RunReport e = ReportOf(opened);
  e.galaxyKnown = true;
  e.starsAtStart = 5;
  auto words = [](const Problem& p) { return p.message; };
  const std::string a = ReportJson(opened, e, words, "v");
  EXPECT_NE(a.find("\"parameters\": {\"stars\": 5, \"gravity\": 1, \"spread\": null, \"seed\": null, "
                   "\"opened\": \"a.txt\", \"culling\": false, \"log_every\": 2.5, \"kernel\": \"scalar\", "
                   "\"threads\": 2, \"frames\": 7}, \"version\": \"v\""),
            std::string::npos)
      << a;
  RunDef made = DefaultRunDef();
  made.seed = 9;
  RunReport m = ReportOf(made);
  m.seed = 9;
  const std::string b = ReportJson(made, m, words, "v");
  EXPECT_NE(b.find("\"parameters\": {\"stars\": null, \"gravity\": 1, \"spread\": 500, \"seed\": 9, "
                   "\"opened\": null, \"culling\": true, \"log_every\": null, \"kernel\": "),
            std::string::npos)
      << b;
  // Every keyed row, in the order of its place, with a value in one run or the other.
  std::vector<std::pair<int, std::string>> keyed;
  for (const OptionRow& row : OptionsTable())
    if (!row.summary.empty()) keyed.emplace_back(row.summaryAt, std::string(row.summary));
  std::sort(keyed.begin(), keyed.end());
  ASSERT_FALSE(keyed.empty());
  size_t last = 0;
  for (size_t i = 0; i < keyed.size(); ++i) {
    const auto& [at, key] = keyed[i];
    SCOPED_TRACE(key);
    EXPECT_EQ(at, static_cast<int>(i) + 1);
    const std::string named = "\"" + key + "\": ";
    const size_t where = a.find(named, a.find("\"parameters\""));
    ASSERT_NE(where, std::string::npos);
    EXPECT_GT(where, last);
    last = where;
    const bool nullInA = a.compare(where + named.size(), 4, "null") == 0;
    const size_t inB = b.find(named, b.find("\"parameters\""));
    ASSERT_NE(inB, std::string::npos);
    EXPECT_FALSE(nullInA && b.compare(inB + named.size(), 4, "null") == 0);
  }
}

}  // namespace
}  // namespace galaxy::testing
