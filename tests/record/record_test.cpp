// Figures per frame, their CSV file and the numbered names of recorded files.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "core/gravity.h"
#include "core/generator.h"
#include "session_fixture.h"
#include "files/snapshot.h"
#include "record/figures.h"
#include "record/file_names.h"

namespace galaxy::testing {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct Star {
  double x, y, z, vx, vy, vz;
};

std::unique_ptr<StarTable> Table(std::initializer_list<Star> stars) {
  auto t = std::make_unique<StarTable>();
  int row = 0;
  for (const Star& s : stars) {
    const double v[] = {s.x, s.y, s.z, s.vx, s.vy, s.vz};
    for (int c = col::X; c <= col::VZ; ++c) t->at(row, c) = v[c];
    ++row;
  }
  t->lastStar = row - 1;
  t->texts.Clear();
  return t;
}

// Equal as numbers, NaN equal to NaN.
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct FigureCase {
  const char* name;
  std::unique_ptr<StarTable> stars;
  FrameFigures expected;
};

TEST(MeasureFrame, HandWorkedTables) {
  FigureCase cases[] = {
      // p = (1 - 1, 0 + 2, 0 + 2); kinetic = (1 + 9) / 2; speeds 1 and 3.
      {"two stars", Table({{0, 0, 0, 1, 0, 0}, {10, -4, 2, -1, 2, 2}}),
       {0, 2, 0, 0, 2, 2, 5, -2, 1, 5, 3}},
      {"one star at rest", Table({{3, -7, 0.5, 0, 0, 0}}), {0, 1, 0, 0, 0, 0, 3, -7, 0.5, 0, 0}},
      // Three stars along x, the middle one moving: centre (2, 0, 0), speed 5 from (3, 4, 0).
      {"three in a row", Table({{1, 0, 0, 0, 0, 0}, {2, 0, 0, 3, 4, 0}, {3, 0, 0, 0, 0, 0}}),
       {0, 3, 0, 3, 4, 0, 2, 0, 0, 12.5, 5}},
      // The sum's own rounding is carried: 1e16 + 1 - 1e16 is 1, not 0.
      {"compensated sum", Table({{0, 0, 0, 1e16, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, -1e16, 0, 0}}),
       {0, 3, 0, 1, 0, 0, 0, 0, 0, 1e32, 1e16}},
      {"a star without a value", Table({{0, 0, 0, 1, 0, 0}, {Inf, 0, 0, NaN, 0, 0}}),
       {0, 2, 0, NaN, 0, 0, Inf, 0, 0, NaN, NaN}},
      {"no stars", Table({}), {0, 0, 0, 0, 0, 0, NaN, NaN, NaN, 0, 0}},
  };
  for (const FigureCase& c : cases) {
    const FrameFigures f = MeasureFrame(*c.stars, RunState{});
    const FrameFigures& e = c.expected;
    EXPECT_EQ(f.stars, e.stars) << c.name;
    const double got[] = {f.px, f.py, f.pz, f.cx, f.cy, f.cz, f.kinetic, f.vmax};
    const double want[] = {e.px, e.py, e.pz, e.cx, e.cy, e.cz, e.kinetic, e.vmax};
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(Same(got[i], want[i])) << c.name << " figure " << i << ": " << got[i];
  }
}

TEST(MeasureFrame, CountsTheRowsTheLoopsVisit) {
  auto t = Table({{1, 0, 0, 1, 0, 0}, {2, 0, 0, 1, 0, 0}, {3, 0, 0, 1, 0, 0}, {99, 0, 0, 99, 0, 0}});
  t->lastStar = 2.5;  // a Stars entry of 3.5: rows 0 to 2
  FrameFigures f = MeasureFrame(*t, RunState{});
  EXPECT_EQ(f.stars, 3);
  EXPECT_EQ(f.px, 3);
  EXPECT_EQ(f.cx, 2);
  // Before the first galaxy row 0 is live, at the origin, and the frame counts as 0.
  f = MeasureFrame(StarTable{}, RunState{});
  EXPECT_EQ(f.stars, 1);
  EXPECT_EQ(f.frame, 0);
  EXPECT_EQ(f.cx, 0);
  RunState run;
  run.FrameNo = 1234567890123;
  run.Hours = 2.75;
  f = MeasureFrame(*t, run);
  EXPECT_EQ(f.frame, 1234567890123);
  EXPECT_EQ(f.hours, 2.75);
}

TEST(MeasureFrame, MomentumOfAGalaxyAtRestStaysAtRoundingLevel) {
  // Every pair pulls equal and opposite, so the sum of the velocities moves only by rounding.
  auto stars = std::make_unique<StarTable>();
  stars->lastStar = 49;
  RandomSource random;
  random.Seed(3);
  RanStars(*stars, 500, random);
  double speeds = 0;
  for (int frame = 0; frame < 300; ++frame) StepStars(*stars, 1);
  for (int i = 0; i < 50; ++i) speeds += std::fabs(stars->at(i, col::VX));
  const FrameFigures f = MeasureFrame(*stars, RunState{});
  EXPECT_GT(speeds, 1);  // the stars did move
  EXPECT_LT(std::fabs(f.px), 1e-12 * speeds) << f.px;
  EXPECT_NE(f.kinetic, 0);
}

TEST(FiguresRow, ExactNumbersInHeaderOrder) {
  FrameFigures f{1200, 2, 0.5, 0, 2, 2, 5, -2, 1, 5, 3};
  EXPECT_EQ(FiguresRow(f, 1.25), "1200,2,0.5,0,2,2,5,-2,1,5,3,1.25\r\n");
  f = {0, 0, 0, 0.1 + 0.2, -1e-7, 1e300, NaN, NaN, NaN, 0, 0};
  EXPECT_EQ(FiguresRow(f, 1.0 / 3),
            "0,0,0,0.30000000000000004,-1E-07,1E+300,NaN,NaN,NaN,0,0,0.3333333333333333\r\n");
  EXPECT_EQ(std::string(FiguresHeader), "frame,stars,hours,px,py,pz,cx,cy,cz,kinetic,vmax,seconds\r\n");
}

class FiguresFile : public SessionTest {};

TEST_F(FiguresFile, HeaderThenOneRowPerCall) {
  WriteFile("stats.csv", "an older file\r\n");
  FiguresCsv csv;
  ASSERT_TRUE(csv.Open("stats.csv", PipePolicy::Refuse).ok());
  EXPECT_EQ(ReadFile("stats.csv"), FiguresHeader);  // created anew, header already there
  const FrameFigures f{7, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(csv.Write(f, 0).ok());
  ASSERT_TRUE(csv.Write(f, 2).ok());
  EXPECT_EQ(ReadFile("stats.csv"), std::string(FiguresHeader) + "7,1,0,1,2,3,4,5,6,7,8,0\r\n" +
                                       "7,1,0,1,2,3,4,5,6,7,8,2\r\n");

  std::filesystem::create_directory("folder");
  const auto err = Said(csv.Open("folder", PipePolicy::Refuse));
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "Cannot create the figures file \"folder\": it is a folder.");
  EXPECT_FALSE(csv.IsOpen());
  EXPECT_FALSE(csv.Write(f, 0).ok());
}

TEST_F(FiguresFile, LastRowAgreesWithTheSnapshotOfThatFrame) {
  NewGalaxy(5);
  Ticks(40);
  FiguresCsv csv;
  ASSERT_TRUE(csv.Open("stats.csv", PipePolicy::Refuse).ok());
  ASSERT_TRUE(csv.Write(MeasureFrame(session->Stars(), session->Run()), 0).ok());
  SaveState();

  const Result<Snapshot> read = ParseSnapshot(ReadFile("snapshot.txt"));
  ASSERT_TRUE(read.has_value());
  auto loaded = std::make_unique<StarTable>();
  PutStars(*read, *loaded);
  const std::string row = ReadFile("stats.csv").substr(std::string(FiguresHeader).size());
  // The figures of the reloaded stars, with the frame and hours of the run: the same text.
  EXPECT_EQ(row, FiguresRow(MeasureFrame(*loaded, session->Run()), 0));
  EXPECT_EQ(row.substr(0, 6), "40,20,");
}

struct NameCase {
  const char* name;
  std::int64_t frame;
  const char* numbered;
};

TEST(NumberedName, FrameBeforeTheExtension) {
  const NameCase cases[] = {
      {"run.txt", 100, "run-00000100.txt"},
      {"run.txt", 0, "run-00000000.txt"},
      {"run", 7, "run-00000007"},
      {"out/run.png", 200, "out/run-00000200.png"},
      {"my.dir/run", 5, "my.dir/run-00000005"},
      {"my.dir/run.csv", 5, "my.dir/run-00000005.csv"},
      {"./run", 1, "./run-00000001"},
      {".hidden", 1, ".hidden-00000001"},
      {"dir/.hidden", 1, "dir/.hidden-00000001"},
      {"run.tar.gz", 1, "run.tar-00000001.gz"},
      {"run.", 1, "run-00000001."},
      {"run.txt", 99999999, "run-99999999.txt"},
      {"run.txt", 123456789, "run-123456789.txt"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(NumberedName(c.name, c.frame), c.numbered) << c.name;
}

}  // namespace
}  // namespace galaxy::testing
