#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

#include "app/batch.h"
#include "core/exact_math.h"
#include "engine_fixture.h"

namespace galaxy::testing {
namespace {

struct Result {
  int status;
  std::string out, err;
};

Result Batch(std::vector<std::string> args) {
  args.insert(args.begin(), "--batch");
  std::ostringstream out, err;
  const int status = RunBatch(args, out, err);
  return {status, out.str(), err.str()};
}

// A second, deliberately plain rendering of the physics, written from the rules alone: one
// array per star, the pair loop, the integration and the culling scan, nothing shared with the
// engine. The batch run must match it bit for bit.
using Row = std::array<double, 9>;

std::vector<Row> ReadStars(const std::string& text) {
  std::vector<double> fields;
  size_t start = 0;
  for (size_t slash; (slash = text.find('/', start)) != std::string::npos; start = slash + 1) {
    double v = 0;
    std::from_chars(text.data() + start, text.data() + slash, v);
    fields.push_back(v);
  }
  std::vector<Row> stars(fields.size() / 6);
  for (size_t i = 0; i < stars.size(); ++i)
    for (size_t c = 0; c < 6; ++c) stars[i][c] = fields[6 * i + c];
  return stars;
}

void ReferenceFrame(std::vector<Row>& s, double g, bool cull) {
  const int n = static_cast<int>(s.size());
  for (Row& r : s) r[6] = r[7] = r[8] = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double dx = s[i][0] - s[j][0];
      if (dx == 0) dx = 0.0000001;
      double dy = s[i][1] - s[j][1], dz = s[i][2] - s[j][2];
      double str = g / ((dx * dx + dy * dy) + dz * dz);
      double fx = Cos(Atan(dy / dx)) * str;  // the correctly rounded ones the physics uses
      double fy = std::abs((dy * fx) / dx), fz = std::abs((dz * fx) / dx);
      if (dz > 0) fz = -fz;
      if (dy > 0) fy = -fy;
      if (dx > 0) fx = -fx;
      s[i][6] += fx, s[i][7] += fy, s[i][8] += fz;
      s[j][6] -= fx, s[j][7] -= fy, s[j][8] -= fz;
    }
  for (Row& r : s)
    for (int a = 0; a < 3; ++a) {
      r[3 + a] = r[3 + a] + g * r[6 + a];
      r[a] = r[a] + r[3 + a];
    }
  if (!cull) return;
  // The scan runs to the old last row, whose slots keep their content as stars slide down.
  std::vector<Row> slots = s;
  int last = n - 1;
  for (int i = 0; i <= n - 1; ++i) {
    const Row& r = slots[static_cast<size_t>(i)];
    if (std::abs(r[0]) > 50000 || std::abs(r[1]) > 50000 || std::abs(r[2]) > 50000) {
      --last;
      for (int j = i; j <= last; ++j)
        for (int c = 0; c < 6; ++c) slots[static_cast<size_t>(j)][c] = slots[static_cast<size_t>(j) + 1][c];
    }
  }
  slots.resize(static_cast<size_t>(last + 1));
  s = slots;
}

using BatchTest = EngineTest;

struct ReferenceCase {
  const char* name;
  std::vector<std::string> options;
  double gravity;
  bool cull;
};

TEST_F(BatchTest, ALoadedSnapshotRunsExactlyAsThePlainRulesSay) {
  ASSERT_EQ(Batch({"--frames", "0", "--stars", "80", "--spread", "40", "--seed", "5", "--save",
                   "in.txt"}).status, 0);
  const std::string input = ReadFile("in.txt");
  const ReferenceCase cases[] = {
      {"culling", {}, 1, true},
      {"no culling", {"--no-cull"}, 1, false},
      {"other gravity", {"--gravity", "0.37"}, 0.37, true},
      {"negative gravity", {"--gravity", "-2", "--no-cull"}, -2, false},
  };
  const int frames = 25;
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--open", "in.txt", "--frames", std::to_string(frames),
                                     "--save", "out.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Batch(args).status, 0);
    std::vector<Row> want = ReadStars(input);
    for (int f = 0; f < frames; ++f) ReferenceFrame(want, c.gravity, c.cull);
    const std::vector<Row> got = ReadStars(ReadFile("out.txt"));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
      for (size_t k = 0; k < 6; ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i][k]), std::bit_cast<std::uint64_t>(want[i][k]))
            << "star " << i << " field " << k;
  }
  // Close stars at spread 40 do escape: the culling case is not vacuous.
  std::vector<Row> culled = ReadStars(input);
  for (int f = 0; f < frames; ++f) ReferenceFrame(culled, 1, true);
  EXPECT_LT(culled.size(), 80u);
}

TEST_F(BatchTest, ASeedGivesTheSameGalaxyAndTheLogFollowsTheTick) {
  ASSERT_EQ(Batch({"--frames", "6", "--seed", "9", "--save", "a.txt", "--log", "a.log",
                   "--log-every", "2"}).status, 0);
  Result r = Batch({"--frames", "6", "--seed", "9", "--save", "b.txt"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile("a.txt"), ReadFile("b.txt"));
  EXPECT_EQ(r.out.rfind("6 frames, 20 stars left, ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" frames per second\n"), std::string::npos);
  const std::string log = ReadFile("a.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '='), 3);
  ASSERT_EQ(Batch({"--frames", "6", "--seed", "10", "--save", "c.txt"}).status, 0);
  EXPECT_NE(ReadFile("a.txt"), ReadFile("c.txt"));
}

TEST_F(BatchTest, OpenWithHoursAndALogStartsTheLogAnew) {
  WriteFile("old.log", "older lines=\r\n");
  WriteFile("in.txt", "1/2/3/0/0/0/4/5/6/0/0/0/\r\n");
  ASSERT_EQ(Batch({"--open", "in.txt", "--hours", "5", "--frames", "1", "--log", "old.log",
                   "--log-every", "1"}).status, 0);
  EXPECT_EQ(ReadFile("old.log"), "1/2/3/0/0/0/4/5/6/0/0/0/=\r\n");
}

struct ExitCase {
  std::vector<std::string> args;
  int status;
  const char* says;  // part of what stderr says
};

TEST_F(BatchTest, BadOptionsAndInputsExitTwoAndUnwritableFilesOne) {
  std::filesystem::create_directory("folder");
  WriteFile("bad.txt", "1/2/x/4/5/6/");
  const ExitCase cases[] = {
      {{}, 2, "--frames K is required"},
      {{"--frames", "x"}, 2, "--frames needs a whole number"},
      {{"--frames", "-1"}, 2, "--frames needs a whole number"},
      {{"--frames", "5", "--bogus", "1"}, 2, "unknown option --bogus"},
      {{"--frames", "5", "--stars"}, 2, "option --stars needs a value"},
      {{"--frames", "5", "--stars", "abc"}, 2, "The Stars box holds \"abc\", which is not a number."},
      {{"--frames", "5", "--stars", "20000"}, 2, "more stars than a galaxy holds (at most 10000)"},
      {{"--frames", "5", "--gravity", "1e999"}, 2, "too large"},
      {{"--frames", "5", "--log-every", "often"}, 2, "Save Frequency"},
      {{"--frames", "5", "--hours", "soon"}, 2, "--hours \"soon\" is not a number"},
      {{"--frames", "5", "--seed", "-4"}, 2, "--seed needs a whole number"},
      {{"--frames", "5", "--threads", "0"}, 2, "--threads needs a whole number of at least 1"},
      {{"--frames", "5", "--open", "missing.txt"}, 2, "Cannot find file & missing.txt"},
      {{"--frames", "5", "--open", "bad.txt"}, 2, "field z holds \"x\""},
      {{"--frames", "5", "--save", "nowhere/x.txt"}, 1, "Cannot save the galaxy"},
      {{"--frames", "5", "--save", "folder"}, 1, "it is a folder"},
      {{"--frames", "5", "--log", "nowhere/x.log"}, 1, "Cannot create the log file"},
      {{"--frames", "5", "--log", "/dev/full", "--log-every", "1"}, 1, "No space left on device"},
  };
  for (const ExitCase& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    Result r = Batch(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
}  // namespace galaxy::testing
