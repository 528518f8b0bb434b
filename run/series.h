#pragma once
// Replay: a recorded run's checkpoint series opened again, and any of its frames given back
// exactly. A run is deterministic to the bit, so frame F is the newest usable checkpoint at or
// before F (or frame 0, made again from the seed and the definition, or the snapshot the run
// opened) carried on for the frames in between, on every core, as --resume carries a run on.
// Frames just computed are kept in a bounded cache, so that going back inside a stretch costs
// nothing. Not thread-safe: one thread at a time (the windows give it a worker of its own).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pair_kernel.h"
#include "core/result.h"
#include "core/star_table.h"
#include "record/checkpoints.h"

namespace galaxy {

class Session;

/// Options by name with their values, as a series' state file keeps them.
using OptionValues = std::vector<std::pair<std::string, std::string>>;

/// One frame of a series: its live stars as a snapshot holds them.
struct ReplayFrame {
  std::int64_t frame = 0;
  double lastStar = -1;             ///< as the table keeps it; the star count is LastRow + 1
  std::vector<double> values;       ///< six per star, X..VZ, in the table's row order
  /// The fields as a file held them, six per star, when the frame is a file opened as it is
  /// (an opened snapshot keeps its own texts until its first frame); empty otherwise.
  std::vector<std::string> texts;

  int Stars() const { return static_cast<int>(values.size() / SavedColumns); }
  /// What the frame takes in memory, for the cache's bound.
  std::size_t Bytes() const;
  /// The frame into `table`: X..VZ of its rows, lastStar and the texts; forces are left as
  /// they were (every step starts them from 0).
  void Into(StarTable& table) const;
  /// The frame's snapshot text, byte for byte the one its run saved at that frame.
  std::string Snapshot() const;
  static ReplayFrame From(const StarTable& table, std::int64_t frame);
};

/// Frames kept after they were computed, the least recently used given up first once their
/// bytes pass the limit.
class FrameCache {
 public:
  static constexpr std::size_t DefaultLimit = 256u << 20;  // bytes
  explicit FrameCache(std::size_t limit = DefaultLimit) : limit_(limit) {}
  std::shared_ptr<const ReplayFrame> Find(std::int64_t frame);
  void Keep(std::shared_ptr<const ReplayFrame> frame);
  void SetLimit(std::size_t bytes);
  std::size_t Limit() const { return limit_; }
  std::size_t Bytes() const { return bytes_; }
  bool Holds(std::int64_t frame) const { return where_.count(frame) != 0; }
  /// The newest frame kept from `first` to `last`, or null; it does not count as a use.
  std::shared_ptr<const ReplayFrame> Newest(std::int64_t first, std::int64_t last) const;
  void Clear();

 private:
  void Trim();
  std::size_t limit_, bytes_ = 0;
  std::list<std::shared_ptr<const ReplayFrame>> order_;  // most recently used first
  std::map<std::int64_t, std::list<std::shared_ptr<const ReplayFrame>>::iterator> where_;
};

/// Says how far a frame's computation is, and whether to go on: false cancels it. `done` of
/// `total` frames computed; called before the first and after every frame, from the thread
/// that computes.
using ReplayProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

/// A cancellation that another thread may set while a frame is computed.
class ReplayCancel {
 public:
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }

 private:
  std::atomic<bool> cancelled_{false};
};

class Series {
 public:
  /// Finds the series of `name`: its snapshot ("run.txt"), a checkpoint of it
  /// ("run-00000500.txt"), its state file ("run.txt.state") or a galaxy-sweep run's folder
  /// (which holds "snapshot.txt" and its series). The state file is read and checked; a
  /// checkpoint it contradicts is passed over with a note. BadInput when there is no series.
  static Result<std::unique_ptr<Series>> Open(const std::string& name);
  ~Series();
  Series(const Series&) = delete;
  Series& operator=(const Series&) = delete;

  /// The series' snapshot name (its checkpoints are numbered from it) and its state file.
  const std::string& Save() const { return save_; }
  const std::string& StateFile() const { return stateFile_; }
  /// The snapshot written after the run's last frame, when the run completed and it exists.
  const std::optional<std::string>& FinalSnapshot() const { return final_; }
  const SeriesState& State() const { return state_; }
  /// The options the run was made with, as the state file keeps them.
  const OptionValues& Options() const { return state_.options; }
  /// One option's value; nothing when the run was not given it ("" for a flag that was).
  std::optional<std::string> Option(std::string_view name) const;

  /// The frames of the checkpoints that can be opened, ascending.
  const std::vector<std::int64_t>& Checkpoints() const { return usable_; }
  /// The last frame the series reaches: the run's last, or its newest checkpoint's when it was
  /// stopped before the end.
  std::int64_t LastFrame() const { return last_; }
  /// What was passed over when the series was opened (a checkpoint cut short), as sentences.
  const std::vector<std::string>& Notes() const { return notes_; }

  double Gravity() const { return gravity_; }
  bool Culling() const { return culling_; }
  double LogEvery() const { return logEvery_; }
  /// The log's countdown at `frame` in the run (the run counted it only while it logged).
  double CountdownAt(std::int64_t frame) const;
  /// The hours clock of the newest checkpoint at or before `frame` (the clock is the wall's,
  /// not the run's, so frames between checkpoints have no exact hours).
  double HoursNear(std::int64_t frame) const;

  /// The frame the computation of `frame` starts from: a usable checkpoint, or 0.
  std::int64_t StartFor(std::int64_t frame) const;
  /// Frame `frame`, exactly: from the cache, or computed from StartFor(frame) (or from the
  /// frame last computed, when that is on the way). BadInput when it cannot be reached, with
  /// the reason; Declined when `progress` or `cancel` stopped it.
  Result<std::shared_ptr<const ReplayFrame>> At(std::int64_t frame, const ReplayProgress& progress = {},
                                                const ReplayCancel* cancel = nullptr);

  /// Bounds the frames kept (FrameCache::DefaultLimit at first); 0 keeps none.
  void SetCacheLimit(std::size_t bytes) { cache_.SetLimit(bytes); }
  const FrameCache& Cache() const { return cache_; }
  /// Threads the computation uses; 0 (the default) is every core. The bits never depend on it.
  void SetThreads(int threads);
  void SetKernel(PairKernel kernel);

 private:
  Series() = default;
  Result<> Init(std::string save);
  /// Makes the computing session be at `start`, from a file or from the definition.
  Result<> StartAt(std::int64_t start);
  /// Makes the computing session be at the kept frame `frame`, without a file.
  Result<> StartAtKept(const ReplayFrame& frame);

  std::string save_, stateFile_;
  std::optional<std::string> final_;
  SeriesState state_;
  std::vector<std::int64_t> usable_;
  std::int64_t last_ = 0;
  std::vector<std::string> notes_;
  double gravity_ = 1, logEvery_ = 100;
  bool culling_ = true, logged_ = false;
  int threads_ = 0;
  PairKernel kernel_ = PairKernel::Auto;

  std::unique_ptr<Session> session_;  // computes; at frame position_ when set
  std::optional<std::int64_t> position_;
  FrameCache cache_;
};

}  // namespace galaxy
