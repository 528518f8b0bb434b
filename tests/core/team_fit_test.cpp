// The team's fitting on a loaded machine, frame by frame, against a machine simulated in numbers:
// `free` of its cores are left by other work, and every thread beyond them waits a whole core.
#include "core/team_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/parallel_step.h"

namespace galaxy {
namespace {

struct Machine {
  int cores, free;
};

// The team of each of `frames` frames on the machine, starting from the whole machine.
std::vector<int> Teams(TeamFit& fit, Machine m, int frames) {
  std::vector<int> teams;
  for (int f = 0; f < frames; ++f) {
    const int team = std::min(m.cores, fit.Fitted());
    teams.push_back(team);
    const int waiting = std::max(0, team - m.free);
    fit.Adapt(team, m.cores, waiting, waiting > 0);
  }
  return teams;
}

// A steady load: the team settles on the free cores, and the growths that find them taken again
// come ever further apart, each costing a frame in which threads share cores. Before, a growth
// lost at once was counted as one that held two frames later, and the team tried again every
// fourth frame: a quarter of a steady run's frames were held up.
TEST(TeamFit, GrowthsLostAtOnceComeEverFurtherApart) {
  for (const Machine m : {Machine{15, 11}, Machine{4, 1}, Machine{64, 40}}) {
    SCOPED_TRACE(std::to_string(m.free) + " of " + std::to_string(m.cores) + " cores free");
    TeamFit fit;
    const std::vector<int> teams = Teams(fit, m, 600);
    std::vector<int> crowded;  // the frames with more threads than free cores
    for (int f = 0; f < static_cast<int>(teams.size()); ++f)
      if (teams[f] > m.free) crowded.push_back(f);
    ASSERT_GE(crowded.size(), 4u);
    EXPECT_EQ(teams.back(), m.free);
    // After the first shrinks, each gap between two crowded frames is at least the one before
    // and, up to the longest wait, twice it.
    int doubled = 0;
    for (size_t k = crowded.size() - 1; k >= 2 && crowded[k] - crowded[k - 1] > 1; --k) {
      const int gap = crowded[k] - crowded[k - 1], before = crowded[k - 1] - crowded[k - 2];
      EXPECT_GE(gap, before) << "crowded frames " << crowded[k - 2] << ", " << crowded[k - 1]
                             << ", " << crowded[k];
      if (gap >= 2 * before - 1) ++doubled;
    }
    EXPECT_GE(doubled, 3);
    // In the long run, one crowded frame in more than sixty.
    const auto late = std::count_if(crowded.begin(), crowded.end(), [](int f) { return f >= 300; });
    EXPECT_LE(late, 300 / 60 + 1);
  }
}

// A growth that holds brings the next one back soon: the load gone, the team grows to the whole
// machine within a few dozen frames, however long the last wait was.
TEST(TeamFit, AMachineThatCalmsDownIsUsedWholeSoon) {
  TeamFit fit;
  Teams(fit, {15, 8}, 500);  // long enough for the waits to reach their longest
  EXPECT_EQ(std::min(15, fit.Fitted()), 8);
  const std::vector<int> teams = Teams(fit, {15, 15}, 200);
  const auto whole = std::find(teams.begin(), teams.end(), 15);
  ASSERT_NE(whole, teams.end());
  EXPECT_LE(whole - teams.begin(), 64 + 3 * 2 + 3);
  EXPECT_EQ(fit.Fitted(), MaxStepThreads);
}

// A frame in which the team's threads waited once, on a steady load the team has long settled on
// (its growths beyond waiting their longest): the team is back on every free core after a few
// frames, not after the long wait meant for the cores other work holds.
TEST(TeamFit, ACoreLostForAMomentIsTakenBackSoon) {
  TeamFit fit;
  const Machine m{15, 11};
  Teams(fit, m, 400);
  int team = std::min(m.cores, fit.Fitted());
  ASSERT_EQ(team, m.free);
  fit.Adapt(team, m.cores, 1.0, true);  // one thread held up by a moment's other work
  ASSERT_LT(std::min(m.cores, fit.Fitted()), m.free);
  const std::vector<int> after = Teams(fit, m, 10);
  EXPECT_NE(std::find(after.begin(), after.end(), m.free), after.end());
}

// How much a crowded frame takes from the team: the cores its threads waited for, rounded, at
// least one and at most a quarter of the team; a long frame one thread held up takes one.
TEST(TeamFit, AShrinkTakesTheCoresWaitedForUpToAQuarter) {
  struct Case {
    int team;
    double lost;
    bool oneHeldUp;
    int fitted;
  };
  for (const Case c : {Case{12, 1.6, false, 10}, Case{12, 9.0, false, 9}, Case{4, 0.6, false, 3},
                       Case{12, 0.2, true, 11}, Case{1, 3.0, false, 1}, Case{12, 1.4, false, 12}}) {
    TeamFit fit;
    fit.Adapt(c.team, 16, c.lost, c.oneHeldUp);
    const int fitted = std::min(c.team, fit.Fitted());
    EXPECT_EQ(fitted, c.fitted) << c.team << " threads, " << c.lost << " cores lost";
  }
}

}  // namespace
}  // namespace galaxy
