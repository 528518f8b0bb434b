#include "core/team_fit.h"

#include <algorithm>

#include "core/parallel_step.h"

namespace galaxy {
namespace {

// The share of a core the team's threads may wait for in a frame, for every four threads, before
// it shrinks, and the frames without that after which it grows by a quarter (at least one
// thread).
constexpr double LostCore = 0.5;
constexpr int CalmFrames = 2;

// A team that grows back only to shrink again at once waits twice as many calm frames before
// the next growth, up to this many: the core it keeps losing is taken for longer than a frame,
// and each growth that is lost costs a frame held up by the threads that share a core.
constexpr int LongestCalm = 64;

}  // namespace

TeamFit::TeamFit() : fitted_(MaxStepThreads), calmNeeded_(CalmFrames), sinceGrowth_(LongestCalm) {}

// "Every core" on a loaded machine: a team larger than the cores left free takes turns with the
// other programs, and a thread that waits for its core holds up every row below its own until
// another helps. So a frame in which the team's threads together waited for more than LostCore
// of a core for every four threads (a larger team tolerates more: on a shared machine its share
// of the cores grows with it) takes the cores they waited for (rounded, at most a quarter of the
// team) from the team of the following frames, as does a long frame in which one thread alone
// waited for a good part of it (at least one thread); every CalmFrames frames without give back
// a quarter of the team (at least one thread), up to every usable core: a machine that has
// calmed down is used whole again within a few dozen frames. A growth beyond the largest team
// that ran without waiting, lost again at once, doubles the calm frames the next such growth
// waits for (up to LongestCalm), and one that holds brings them back to CalmFrames; up to that
// team the team grows back after CalmFrames, so that a core lost for a moment is soon used
// again. The bits are the same for every team.
void TeamFit::Adapt(int team, int cores, double lostCores, bool oneHeldUp) {
  if (sinceGrowth_ < LongestCalm) ++sinceGrowth_;
  if (oneHeldUp || lostCores >= LostCore * std::max(1, team / 4)) {
    // At most a quarter at a time: in a short frame one preemption (a time slice of another
    // program) reads as several cores lost, and the next frames may not see it again.
    const int lost = std::clamp(static_cast<int>(lostCores + 0.5), 1, std::max(1, team / 4));
    fitted_ = std::max(1, team - lost);
    calmFrames_ = 0;
    if (sinceGrowth_ <= CalmFrames) {
      if (grewBeyond_)
        calmNeeded_ = std::min(2 * calmNeeded_, LongestCalm);
      else
        good_ = fitted_;  // a team that ran without waiting no longer does: more load
    }
    // That growth is over: the calm frames that follow must not count it as one that held.
    sinceGrowth_ = LongestCalm;
    return;
  }
  good_ = std::max(good_, team);
  if (sinceGrowth_ == CalmFrames + 1 && grewBeyond_) calmNeeded_ = CalmFrames;  // it held
  const bool regrow = team < good_;
  if (++calmFrames_ < (regrow ? CalmFrames : calmNeeded_)) return;
  calmFrames_ = 0;
  if (team >= cores) {
    fitted_ = MaxStepThreads;  // every core, however many there are next
    return;
  }
  const int grown = regrow ? std::min(good_, team + std::max(1, team / 4))
                           : team + std::max(1, team / 4);
  sinceGrowth_ = 0;
  grewBeyond_ = grown > good_;
  fitted_ = grown >= cores ? MaxStepThreads : std::max(fitted_, grown);  // team may be below it
}

}  // namespace galaxy
