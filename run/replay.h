#pragma once
// A stretch of a recorded run made again: frame F's snapshot, or the pictures, the video and the
// figures of frames A to B, as the original run's recording made them. Batch mode's --replay and
// any other front end call RunReplay; the options' words are theirs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/pair_kernel.h"
#include "core/result.h"
#include "record/recorder.h"
#include "run/series.h"

namespace galaxy {

struct ReplayDef {
  std::string series;  ///< any name Series::Open takes
  /// The stretch: frames `from` to `to` (one frame when they are equal).
  std::int64_t from = 0, to = 0;
  std::optional<std::string> save;     ///< the snapshot of frame `to`
  std::optional<std::string> picture;  ///< frame `to`'s picture, and numbered ones in between
  std::optional<std::string> video;    ///< the frames after `from` up to `to`
  std::optional<std::string> stats;    ///< the figures of `from` and of the frames after it
  /// Unset: as the run recorded them (its options), else the defaults.
  std::optional<std::int64_t> picturesEvery, statsEvery;
  std::optional<int> pictureSide;
  std::optional<bool> perspective;
  int threads = 0;  ///< 0: every core
  PairKernel kernel = PairKernel::Auto;
  std::size_t cacheBytes = FrameCache::DefaultLimit;  ///< frames kept once computed
};

struct ReplayDone {
  Recorded recorded;
  std::vector<std::string> notes;  ///< checkpoints passed over
  double starsLeft = 0;            ///< at frame `to`
  std::int64_t startedFrom = 0;    ///< the checkpoint (or 0) frame `from` was computed from
};

/// Opens the series, checks the stretch, computes it and writes what `def` asks for; the
/// drawer draws the pictures (null: none asked for). BadInput for a series or a frame that
/// cannot be had, before anything is written; FileNotWritten for an output that failed.
/// `progress` hears of the frames before `from` as they are computed.
Result<ReplayDone> RunReplay(const ReplayDef& def, PictureDrawer* drawer, const ReplayProgress& progress = {});
/// The same on a series opened already (def.series is not read again): a front end that looked
/// at the series first does not open and check it twice.
Result<ReplayDone> RunReplay(const ReplayDef& def, Series& series, PictureDrawer* drawer,
                             const ReplayProgress& progress = {});

/// The answers of a front end that asks nobody (batch mode's replay, Python): every question
/// yes, and the frame's hours as the clock's starting hours.
class AnswerEveryQuestion final : public Questions {
 public:
  explicit AnswerEveryQuestion(double hours);
  bool Confirm(Question) override { return true; }
  std::optional<std::string> StartingHours() override { return hours_; }

 private:
  std::string hours_;
};

/// `session` becomes frame `frame` of `series`, as Open State makes a snapshot the galaxy (over
/// a galaxy it asks LoadOverGalaxy, then the hours) and as --resume carries it on: the frame
/// count, the log's countdown and the star count are the run's at that frame, and the log goes
/// on under `logFile`. The frame's fields are written exactly as its run saved them. Culling is
/// the caller's (the windows keep it in a box): Series::Culling() is the run's.
Result<> BecomeFrame(Session& session, const Series& series, const ReplayFrame& frame,
                     Questions& questions, const std::string& logFile);

}  // namespace galaxy
