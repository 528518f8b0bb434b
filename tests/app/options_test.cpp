// Batch mode's command line read from the table of options: what counts as --help or --version,
// a value that is an option, `--`, and that every row of the table is an option the parser takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/options.h"
#include "core/machine.h"
#include "run/options_table.h"
#include "session_fixture.h"
#include "tests/app/batch_run.h"

namespace galaxy::testing {
namespace {

TEST(TerminalQuestionTest, OnlyAnOptionOfItsOwnBeforeTheEndOfOptionsCounts) {
  using Q = TerminalQuestion;
  const std::vector<std::pair<std::vector<std::string>, Q>> cases = {
      {{"--help"}, Q::Help},
      {{"-h"}, Q::Help},
      {{"--version"}, Q::Version},
      {{"-V"}, Q::Version},
      {{"--batch", "--no-cull", "--help"}, Q::Help},
      {{"--batch", "--frames=3", "-V"}, Q::Version},
      {{"--batch", "--frames", "3", "--help"}, Q::Help},
      // A file named like an option is still a file when it is the value.
      {{"--batch", "--frames", "3", "--save=-h"}, Q::None},
      // The value of an option that looks like an option is a forgotten value.
      {{"--batch", "--frames", "3", "--save", "-h"}, Q::None},
      {{"--batch", "--log", "--version", "--frames", "3"}, Q::None},
      {{"--batch", "--frames", "3", "--", "--help"}, Q::None},
      {{"--batch", "--frames", "3"}, Q::None},
  };
  for (const auto& [args, want] : cases) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(AskedFirst(args), want);
  }
}

TEST(BatchOptionsTest, AValueThatIsAnOptionAndTheEndOfOptions) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--frames", "3", "--save", "-h"}, "galaxy: option --save needs a value, not the option -h\n"},
      {{"--frames", "3", "--log", "--version"},
       "galaxy: option --log needs a value, not the option --version\n"},
      {{"--frames", "3", "--picture", "-V"}, "galaxy: option --picture needs a value, not the option -V\n"},
      {{"--frames", "3", "--", "more"}, "galaxy: unexpected argument \"more\" (options start with --)\n"},
      {{"--frames", "3", "--", "--stars", "4"},
       "galaxy: unexpected argument \"--stars\" (options start with --)\n"},
      {{"--", "--frames", "3"}, "galaxy: unexpected argument \"--frames\" (options start with --)\n"},
  };
  for (const auto& [args, said] : refused) {
    SCOPED_TRACE(args.back());
    const BatchRun r = Batch(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, said + "Run galaxy --help for the options.\n");
    EXPECT_EQ(r.out, "");
  }
  // `--` at the end leaves nothing after it: the run goes ahead.
  const BatchRun ended = Batch({"--frames", "2", "--stars", "3", "--seed", "1", "--quiet", "--"});
  EXPECT_EQ(ended.status, 0) << ended.err;
}

TEST(BatchOptionsTest, EveryRowOfTheTableIsAnOptionOfTheCommandLine) {
  for (const OptionRow& row : OptionsTable()) {
    SCOPED_TRACE(std::string(row.name));
    std::vector<std::string> args = {"--batch", "--frames", "1"};
    if (row.name != "frames") {
      args.push_back("--" + std::string(row.name));
      if (row.kind != OptionKind::Flag) args.push_back("1");
    }
    const Result<BatchOptions> parsed = ParseBatchOptions(args);
    // It may need another option, but it is never unknown nor given twice.
    for (const Problem& p : parsed.problems()) {
      EXPECT_EQ(p.message.find("unknown option"), std::string::npos) << p.message;
      EXPECT_EQ(p.message.find("more than once"), std::string::npos) << p.message;
    }
    // Every valued option but --frames has its line in --help, the flags too.
    if (row.name != "frames") {
      EXPECT_NE(OptionsUsage().find("    --" + std::string(row.name) + " "), std::string::npos);
    }
    EXPECT_FALSE(OptionHelp(row).empty());
  }
}

TEST(BatchOptionsTest, ThreadsZeroIsEveryCore) {
  const BatchRun r = Batch({"--frames", "1", "--stars", "3", "--seed", "1", "--threads", "0", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"threads\": " + std::to_string(UsableCores()) + ","), std::string::npos) << r.out;
}

TEST(BatchOptionsTest, TheOptionsAsJsonNeedNoOtherOption) {
  const BatchRun r = Batch({"--options-json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, OptionsJson(GALAXY_VERSION));
  EXPECT_EQ(r.out.rfind("{\"program\":\"galaxy\",\"version\":\"" GALAXY_VERSION "\",\"options\":[{\"name\":\"frames\","
                        "\"value\":\"int\",\"min\":0,\"max\":null,\"default\":null,",
                        0),
            0u)
      << r.out;
}

using BatchWordsTest = SessionTest;

// The session says a refused snapshot left the galaxy unchanged; batch mode has no galaxy yet and
// says so in its own words, from the problem's parts.
TEST_F(BatchWordsTest, ASnapshotThatCannotBeUsedIsARunThatDidNotStart) {
  { std::ofstream("empty.txt"); }
  std::filesystem::create_directory("folder");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty.txt", "galaxy: Cannot load \"empty.txt\": it is empty. The run did not start and wrote no file.\n"},
      {"folder", "galaxy: Cannot open \"folder\": it is a folder. The run did not start and wrote no file.\n"},
  };
  for (const auto& [file, said] : cases) {
    const BatchRun r = Batch({"--frames", "2", "--open", file, "--save", "s.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, said);
    EXPECT_FALSE(std::filesystem::exists("s.txt"));
  }
}

}  // namespace
}  // namespace galaxy::testing
