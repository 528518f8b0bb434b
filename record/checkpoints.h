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

std::string StateText(const SeriesState& state);
/// The state from its text; nothing, with `problem` a phrase, when it is not one.
std::optional<SeriesState> ParseState(std::string_view text, std::string& problem);

/// The frames of the numbered files (NumberedName) of `name` that exist, ascending.
std::vector<std::int64_t> NumberedFrames(const std::string& name);

}  // namespace galaxy
