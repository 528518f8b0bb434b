// The example snapshots: made again from their formulas they are the committed files byte for
// byte, they hold what docs/examples.md says, and they load through Open State.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "session_fixture.h"
#include "examples/examples.h"
#include "files/snapshot.h"

namespace galaxy::testing {
namespace {

std::string Committed(const Example& e) {
  return std::string(GALAXY_SOURCE_DIR) + "/examples/" + e.name + ".txt";
}

const Example& Named(const std::string& name) {
  for (const Example& e : Examples())
    if (e.name == name) return e;
  throw std::runtime_error("no example " + name);
}

// Star i's six values.
struct Star {
  double x, y, z, vx, vy, vz;
};
Star At(const Snapshot& s, int i) {
  const double* v = &s.values[static_cast<size_t>(6 * i)];
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

Snapshot Parsed(const std::string& name) {
  Result<Snapshot> read = ParseSnapshot(ExampleSnapshot(Named(name)));
  EXPECT_TRUE(read.has_value()) << Said(read).value_or("");
  return read.has_value() ? *read : Snapshot{};
}

class ExampleFiles : public SessionTest {};

TEST_F(ExampleFiles, MadeAgainTheyAreTheCommittedFiles) {
  ASSERT_EQ(std::system((std::string(MAKE_EXAMPLES) + " . >/dev/null").c_str()), 0);
  ASSERT_EQ(Examples().size(), 3u);
  for (const Example& e : Examples()) {
    const std::string committed = ReadFile(Committed(e));
    EXPECT_FALSE(committed.empty()) << e.name;
    EXPECT_TRUE(ExampleSnapshot(e) == committed) << e.name;
    EXPECT_TRUE(ReadFile(std::string(e.name) + ".txt") == committed) << e.name;
  }
}

TEST_F(ExampleFiles, LoadThroughOpenState) {
  const int counts[] = {600, 800, 302};
  int k = 0;
  for (const Example& e : Examples()) {
    snapshotName = Committed(e);
    answers.hours = {"0"};
    EXPECT_TRUE(OpenState().ok()) << e.name;
    EXPECT_TRUE(messages.empty()) << e.name << ": " << messages.front();
    EXPECT_EQ(session->Stars().lastStar, counts[k++] - 1) << e.name;
    EXPECT_TRUE(session->FramesOn());
    Ticks(2);
    EXPECT_EQ(session->Run().FrameNo, 2);
  }
}

TEST(ExampleFormulas, Disc) {
  const Snapshot s = Parsed("disc");
  ASSERT_EQ(s.stars, 600);
  // Every star moved on its circle by the same drift m, removed in the end: find m as the least
  // squares solution of p . (v + m) = 0, then every star must be on its circle to rounding.
  double sxx = 0, sxy = 0, syy = 0, bx = 0, by = 0, sumX = 0, sumY = 0, spin = 0;
  for (int i = 0; i < s.stars; ++i) {
    const Star a = At(s, i);
    EXPECT_LE(std::hypot(a.x, a.y), 300.01);
    EXPECT_TRUE(a.z >= -15 && a.z <= 15);
    EXPECT_EQ(a.vz, 0);
    EXPECT_LT(std::hypot(a.vx, a.vy), 3) << i;
    const double pv = a.x * a.vx + a.y * a.vy;
    sxx += a.x * a.x, sxy += a.x * a.y, syy += a.y * a.y, bx -= a.x * pv, by -= a.y * pv;
    sumX += a.vx, sumY += a.vy;
    spin += a.x * a.vy - a.y * a.vx;
  }
  EXPECT_LT(std::fabs(sumX) + std::fabs(sumY), 600 * 1e-5);  // no drift left but the rounding's
  EXPECT_GT(spin, 0);  // counter-clockwise as the plan view shows it
  const double det = sxx * syy - sxy * sxy;
  const double mx = (bx * syy - by * sxy) / det, my = (sxx * by - sxy * bx) / det;
  EXPECT_GT(std::hypot(mx, my), 0.01);  // there was a drift to remove
  for (int i = 0; i < s.stars; ++i) {
    const Star a = At(s, i);
    EXPECT_LT(std::fabs(a.x * (a.vx + mx) + a.y * (a.vy + my)), 0.01 * (std::hypot(a.x, a.y) + 1)) << i;
  }
}

TEST(ExampleFormulas, Collision) {
  const Snapshot s = Parsed("collision");
  ASSERT_EQ(s.stars, 800);
  const double centre[2][2] = {{-350, -60}, {350, 60}};
  for (int c = 0; c < 2; ++c) {
    const double drift = c ? -1 : 1;
    double mean[3] = {0, 0, 0};
    for (int i = 400 * c; i < 400 * (c + 1); ++i) {
      const Star a = At(s, i);
      EXPECT_LE(std::sqrt(std::pow(a.x - centre[c][0], 2) + std::pow(a.y - centre[c][1], 2) + a.z * a.z), 100.01);
      // Within the ball of speed 2, moved by at most the small mean that was removed.
      EXPECT_LE(std::sqrt(std::pow(a.vx - drift, 2) + a.vy * a.vy + a.vz * a.vz), 2.2);
      mean[0] += a.vx / 400, mean[1] += a.vy / 400, mean[2] += a.vz / 400;
    }
    // Each cluster moves with exactly its drift, to the velocities' rounding.
    EXPECT_NEAR(mean[0], drift, 1e-5);
    EXPECT_NEAR(mean[1], 0, 1e-5);
    EXPECT_NEAR(mean[2], 0, 1e-5);
  }
}

TEST(ExampleFormulas, Pair) {
  const Snapshot s = Parsed("pair");
  ASSERT_EQ(s.stars, 302);
  EXPECT_EQ(ExampleSnapshot(Named("pair")).substr(0, 40), "-10/0/0/0/0.15811/0/10/0/0/0/-0.15811/0/");
  for (int i = 2; i < s.stars; ++i) {
    const Star a = At(s, i);
    const double d = std::sqrt((a.x * a.x + a.y * a.y) + a.z * a.z);
    EXPECT_TRUE(d >= 59.99 && d <= 450.01) << i << ": " << d;
    EXPECT_TRUE(a.vx == 0 && a.vy == 0 && a.vz == 0) << i;
  }
}

}  // namespace
}  // namespace galaxy::testing
