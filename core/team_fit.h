#pragma once
// How many threads the gravity step's team fits itself to on a machine shared with other work,
// frame after frame, from how long its threads waited for their cores.

namespace galaxy {

class TeamFit {
 public:
  TeamFit();

  /// The most threads the next frame may use: MaxStepThreads while nothing holds the team below
  /// the usable cores.
  int Fitted() const { return fitted_; }

  /// After a frame of `team` threads on `cores` usable cores, in which the threads together
  /// waited for `lostCores` cores (their summed waits over the frame's length) and, with
  /// `oneHeldUp`, one thread alone waited for a good part of a long frame.
  void Adapt(int team, int cores, double lostCores, bool oneHeldUp);

 private:
  int fitted_;
  int calmFrames_ = 0;
  int calmNeeded_;  // calm frames before a growth beyond good_
  int sinceGrowth_;  // frames since the last growth, while it has not been lost
  int good_ = 0;  // the largest team that ran a frame without waiting, until one of that size did
  bool grewBeyond_ = false;  // whether the last growth went beyond good_
};

}  // namespace galaxy
