#pragma once
// A run's checkpoint series: the numbered snapshots FILE-<frame>.txt that --save-every writes, and
// the small state file beside them (FILE.state) that keeps what a snapshot does not hold but a
// run carried on from it needs to come out as the run that was never interrupted: the log's
// countdown, the hours clock, how long the log and the figures file were at that frame, and the
// options the series was made with. See docs/formats.md and docs/long-runs.md.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace galaxy {

/// What the run was at one checkpoint, after every file of that frame had been written.
struct SeriesPoint {
  std::int64_t frame = 0;
  double hours = 0;      ///< the hours clock
  double countdown = 0;  ///< frames left until the next log line
  double lastStar = 0;   ///< the star count less one, fraction included
  double seconds = 0;    ///< the figures' wall clock since the run's first frame
  std::uint64_t snapshotBytes = 0;  ///< the checkpoint's own length, to know it whole
  std::optional<std::uint64_t> logBytes, statsBytes;  ///< the files' lengths, when kept
  /// Checksums (FileSum) of the checkpoint and of the log's and the figures' first logBytes and
  /// statsBytes bytes, so that a file changed without being shortened is known; absent in the
  /// state files of older versions, which are read all the same.
  std::optional<std::uint64_t> snapshotSum, logSum, statsSum;
};

struct SeriesState {
  /// The options that decide what the series holds, by name, with the value the run took
  /// (numbers in their exact form, file names made absolute); options not given are absent.
  std::vector<std::pair<std::string, std::string>> options;
  double starsAtStart = 0;
  std::optional<std::uint64_t> seed;  ///< the generator's seed, for a generated galaxy
  std::vector<SeriesPoint> points;    ///< oldest first, at most KeptPoints
  std::optional<std::int64_t> completeAt;  ///< the last frame, once the run reached it

  /// A run can fall back over this many checkpoints when the newest cannot be read.
  static constexpr size_t KeptPoints = 16;
  void Add(const SeriesPoint& point);
};

/// The state file of the series whose snapshot is `save`: "run.txt" -> "run.txt.state".
std::string StateFileName(const std::string& save);
/// The lock of the series whose snapshot is `save`: "run.txt" -> "run.txt.lock". It is made once
/// and never replaced or removed, so that a run holding it holds the series' name for its whole
/// life: the state file beside it is replaced at every checkpoint, and a lock on a replaced file
/// holds nothing.
std::string SeriesLockName(const std::string& save);

std::string StateText(const SeriesState& state);
/// The state from its text, or BadInput with a phrase ("line 4 holds a bad countdown") when it
/// is not one: a line that is not one of the file's, or a value out of its range.
Result<SeriesState> ParseState(std::string_view text);

/// The checksum (64-bit FNV-1a) of the first `bytes` bytes of the file `name`, carried on from
/// `sum`, the checksum of its first `from` bytes; nothing when the file cannot be read or is
/// shorter. Carried on, a log's checksum at each checkpoint costs only what was written since.
inline constexpr std::uint64_t EmptySum = 0xcbf29ce484222325u;
std::optional<std::uint64_t> FileSum(const std::string& name, std::uint64_t bytes,
                                     std::uint64_t from = 0, std::uint64_t sum = EmptySum);
/// Gives `point` the checksums of its checkpoint and of the log and figures at its frame, the
/// files' own lengths taken from the point; `before`, the series' previous point, saves reading
/// the log and the figures again from their beginning.
void TakeSums(SeriesPoint& point, const std::string& checkpoint, const std::optional<std::string>& log,
              const std::optional<std::string>& stats, const SeriesPoint* before);

/// The frames of the numbered files (NumberedName) of `name` that exist, ascending.
std::vector<std::int64_t> NumberedFrames(const std::string& name);

}  // namespace galaxy
