#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/generator.h"
#include "core/gravity.h"
#include "core/star_table.h"

namespace galaxy {
namespace {

struct Star {
  double x, y, z, vx = 0, vy = 0, vz = 0;
};

std::unique_ptr<StarTable> TableOf(const std::vector<Star>& stars) {
  auto t = std::make_unique<StarTable>();
  for (size_t i = 0; i < stars.size(); ++i) {
    const Star& s = stars[i];
    const double row[] = {s.x, s.y, s.z, s.vx, s.vy, s.vz};
    for (int c = col::X; c <= col::VZ; ++c) t->at(static_cast<int>(i), c) = row[c];
  }
  t->lastStar = static_cast<double>(stars.size()) - 1;
  t->texts.Clear();
  return t;
}

// Two stars in rows 0 and 1 after one frame with gravity 1, forces and motion worked out by hand.
struct PairCase {
  const char* name;
  Star second;  // the first star sits at the origin
  double fx0, fy0, fz0;  // force gathered by row 0 (row 1 gets the opposite)
  double tolerance;      // relative; 0 for exact
};

TEST(StepStars, TwoStarsPullAsWorkedOutByHand) {
  const PairCase cases[] = {
      // dx = -10, s = 0.01, fx = 0.01 toward the other star.
      {"apart along x", {10, 0, 0}, 0.01, 0, 0, 0},
      // dx becomes 1e-7: fx = cos(atan(-1e8)) * 0.01, about 1e-10, and turns negative;
      // fy = |dy * fx / dx| = 0.01 toward the other star.
      {"apart along y", {0, 10, 0}, -1e-10, 0.01, 0, 1e-6},
      // fz about 1e6 toward the other star, fx about -0.01: a sideways push along x.
      {"apart along z", {0, 0, 10}, -0.01, 0, 1e6, 1e-6},
      // s = 1 / 1e-14: the first star is pushed by about -1e14 along x.
      {"at one point", {0, 0, 0}, -1e14, 0, 0, 1e-6},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = TableOf({{0, 0, 0}, c.second});
    StepStars(*t, 1);
    auto near = [&](double got, double want) {
      if (c.tolerance == 0 || want == 0)
        EXPECT_EQ(got, want);
      else
        EXPECT_NEAR(got, want, std::fabs(want) * c.tolerance);
    };
    near(t->at(0, col::FX), c.fx0);
    near(t->at(0, col::FY), c.fy0);
    near(t->at(0, col::FZ), c.fz0);
    EXPECT_EQ(t->at(1, col::FX), -t->at(0, col::FX));
    EXPECT_EQ(t->at(1, col::FY), -t->at(0, col::FY));
    EXPECT_EQ(t->at(1, col::FZ), -t->at(0, col::FZ));
    // Velocity gains gravity x force, then the position its new velocity.
    EXPECT_EQ(t->at(0, col::VX), t->at(0, col::FX));
    EXPECT_EQ(t->at(0, col::X), t->at(0, col::VX));
    EXPECT_EQ(t->at(1, col::X), c.second.x + t->at(1, col::VX));
    EXPECT_EQ(t->at(1, col::Z), c.second.z + t->at(1, col::VZ));
  }
  auto t = TableOf({{0, 0, 0}, {10, 0, 0}});
  StepStars(*t, 1);
  EXPECT_EQ(t->at(0, col::VX), 0.01);
  EXPECT_EQ(t->at(0, col::X), 0.01);
  EXPECT_EQ(t->at(1, col::VX), -0.01);
  EXPECT_EQ(t->at(1, col::X), 9.99);
}

TEST(StepStars, GravityEntersTwiceAndNegativeGravityRepelsAcrossYAndZ) {
  auto t = TableOf({{0, 0, 0}, {10, 0, 0}});
  StepStars(*t, 2);  // force 0.02, velocity change 2 x 0.02
  EXPECT_EQ(t->at(0, col::FX), 0.02);
  EXPECT_EQ(t->at(0, col::VX), 0.04);

  t = TableOf({{0, 0, 0}, {3, 4, 0}});
  StepStars(*t, -1);
  EXPECT_LT(t->at(0, col::FX), 0);  // fx keeps gravity's sign: still drawn together along x
  EXPECT_GT(t->at(0, col::VX), 0);
  EXPECT_LT(t->at(0, col::VY), 0);  // but driven apart along y
}

TEST(StepStars, StillCasesDoNotMove) {
  // One star keeps its velocity; gravity 0 moves nothing; no live stars touches nothing.
  auto one = TableOf({{1, 2, 3, 0.5, 0, -0.5}});
  StepStars(*one, 1);
  EXPECT_EQ(one->at(0, col::X), 1.5);
  EXPECT_EQ(one->at(0, col::Z), 2.5);
  EXPECT_EQ(one->at(0, col::FX), 0);

  auto still = TableOf({{0, 0, 0}, {5, 6, 7}, {-3, 2, 1}});
  StepStars(*still, 0);
  EXPECT_EQ(still->at(1, col::X), 5);
  EXPECT_EQ(still->at(2, col::VY), 0);

  auto none = TableOf({{7, 7, 7}});
  none->lastStar = -1;
  StepStars(*none, 1);
  NullEscaped(*none);
  EXPECT_EQ(none->at(0, col::X), 7);
  EXPECT_EQ(none->lastStar, -1);
}

TEST(StepStars, FractionalLastStarStopsAtItsFloor) {
  auto t = TableOf({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  t->lastStar = 1.5;
  StepStars(*t, 1);
  EXPECT_EQ(t->at(2, col::X), 20);
  EXPECT_EQ(t->at(0, col::VX), 0.01);
}

// Culling: rows and what is left, worked out by following the scan by hand.
struct CullCase {
  const char* name;
  std::vector<double> xs;       // x of each row (y = z = 0); beyond 50000 has escaped
  std::vector<double> leftXs;   // x of the live rows afterwards
  double lastStar;
};

TEST(NullEscaped, RemovesEscapedStarsAsTheScanMeetsThem) {
  const double far = 60000;
  const CullCase cases[] = {
      {"exactly at the limit stays", {50000, -50000, 1}, {50000, -50000, 1}, 2},
      {"just beyond goes", {std::nextafter(50000.0, 1e9), 1}, {1}, 0},
      {"negative side", {1, -50000.5, 2}, {1, 2}, 1},
      // Rows 3 and 4 beyond: row 3 goes, row 4 slides into row 3 untested and stays for now.
      {"neighbours", {0, 1, 2, far, far + 1, 5}, {0, 1, 2, far + 1, 5}, 4},
      // A, B, C, D, E with B and E beyond: B goes, E is met in row 3, its copy in row 4 drops D.
      {"five stars", {1, far, 3, 4, far}, {1, 3}, 1},
      {"all escaped", {far, far, far}, {}, -1},
      {"none escaped", {1, 2, 3}, {1, 2, 3}, 2},
  };
  for (const CullCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Star> stars;
    for (double x : c.xs) stars.push_back({x, 0, 0, x / 10, 0, 0});
    auto t = TableOf(stars);
    NullEscaped(*t);
    EXPECT_EQ(t->lastStar, c.lastStar);
    for (size_t i = 0; i < c.leftXs.size(); ++i) {
      EXPECT_EQ(t->at(static_cast<int>(i), col::X), c.leftXs[i]) << "row " << i;
      EXPECT_EQ(t->at(static_cast<int>(i), col::VX), c.leftXs[i] / 10) << "row " << i;  // moved along
    }
  }
}

TEST(NullEscaped, EveryAxisCountsAndForcesAreNotMoved) {
  auto t = TableOf({{0, 0, 0}, {0, 0, -60000}, {0, 60000, 0}, {7, 0, 0}});
  t->at(3, col::FX) = 99;
  NullEscaped(*t);
  // Row 1 (z) goes, row 2's star slides into row 1 untested; row 2 then holds the star of row 3.
  EXPECT_EQ(t->lastStar, 2);
  EXPECT_EQ(t->at(1, col::Y), 60000);
  EXPECT_EQ(t->at(2, col::X), 7);
  EXPECT_EQ(t->at(2, col::FX), 0);  // forces stay where they were
  NullEscaped(*t);
  EXPECT_EQ(t->lastStar, 1);
}

// The same draws a RandomSource with a given seed makes, for hand-checking the generator.
std::vector<double> DrawsOf(std::uint64_t seed, int n) {
  RandomSource r;
  r.Seed(seed);
  std::vector<double> d;
  for (int i = 0; i < n; ++i) d.push_back(r.Draw());
  return d;
}

TEST(RanStars, ThreeDrawsPerStarXThenYThenZ) {
  auto t = std::make_unique<StarTable>();
  t->lastStar = 19;
  t->at(20, col::X) = 123;  // a row above the galaxy keeps what it held
  RandomSource r;
  r.Seed(42);
  RanStars(*t, 500, r);
  const std::vector<double> d = DrawsOf(42, 60);
  for (int i = 0; i < 20; ++i) {
    for (int c = col::X; c <= col::Z; ++c) {
      const double v = t->at(i, c);
      EXPECT_EQ(v, std::floor(500 * d[static_cast<size_t>(3 * i + c)]) - 250);
      EXPECT_GE(v, -250);
      EXPECT_LE(v, 249);
      EXPECT_EQ(v, std::floor(v));
    }
    for (int c = col::VX; c <= col::FZ; ++c) EXPECT_EQ(t->at(i, c), 0);
  }
  EXPECT_EQ(t->at(20, col::X), 123);
  EXPECT_FALSE(t->texts.Holds(0));
  EXPECT_EQ(r.Draw(), DrawsOf(42, 61)[60]);  // exactly 60 draws were made
}

struct SpreadCase {
  double spread;
  std::vector<double> allowed;  // empty: only the range check below
  double lo, hi;
};

TEST(RanStars, SpreadDecidesTheCube) {
  const SpreadCase cases[] = {
      {0, {0}, 0, 0},
      {5, {-2.5, -1.5, -0.5, 0.5, 1.5}, -2.5, 1.5},
      {-500, {}, -250, 250},
      {1, {-0.5}, -0.5, -0.5},
  };
  for (const SpreadCase& c : cases) {
    SCOPED_TRACE(c.spread);
    auto t = std::make_unique<StarTable>();
    t->lastStar = 199;
    RandomSource r;
    r.Seed(7);
    RanStars(*t, c.spread, r);
    for (int i = 0; i < 200; ++i)
      for (int c2 = col::X; c2 <= col::Z; ++c2) {
        const double v = t->at(i, c2);
        EXPECT_GE(v, c.lo);
        EXPECT_LE(v, c.hi);
        if (!c.allowed.empty()) {
          EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), v), c.allowed.end()) << v;
        }
      }
  }
}

TEST(RanStars, NoStarsWritesNoRow) {
  auto t = std::make_unique<StarTable>();
  t->at(0, col::X) = 5;
  t->lastStar = -1;
  RandomSource r;
  RanStars(*t, 500, r);
  EXPECT_EQ(t->at(0, col::X), 5);
  EXPECT_EQ(r.Draw(), DrawsOf(5489u, 1)[0]);  // nothing was drawn
}

}  // namespace
}  // namespace galaxy
