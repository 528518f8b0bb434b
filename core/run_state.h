#pragma once
// The run variables kept between events.
#include <cstdint>
#include <optional>
#include <string>

namespace galaxy {

/// Where the run stands. New Galaxy and Open State ask before discarding a galaxy unless it is
/// still Ready, which it is only until the first New Galaxy, Open State or pause.
enum class RunStatus {
  Ready,    ///< no galaxy created or loaded yet
  Running,  ///< frames started by New Galaxy, Open State or resuming
  Paused,   ///< paused by the user
};

/// Every field but Zoom and Status is unset until the first New Galaxy or Open State. An unset
/// number acts as 0, so those are plain numbers starting at 0; the two that are ever shown as text
/// (FrameNo in its counter, DefFile as a file name) say "unset" with an empty optional.
struct RunState {
  double Gravity = 0;      ///< gravity constant, from the Gravity entry
  double Hours = 0;        ///< running time of the galaxy, hours (pauses included)
  float LastTick = 0;      ///< clock at the last tick or start, seconds since midnight
  double Zoom = 1000;      ///< side of the world square the plan view shows, world units
  double ViewX = 0;        ///< plan-view centre, world units
  double ViewY = 0;
  RunStatus Status = RunStatus::Ready;
  std::optional<std::int64_t> FrameNo;  ///< frames computed for this galaxy
  std::optional<std::string> DefFile;   ///< the definitions log's file name
  double SaveFreq = 0;       ///< frames between two log lines
  double SaveCountdown = 0;  ///< frames left until the next log line
};

}  // namespace galaxy
