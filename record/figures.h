#pragma once
// Figures of one frame, and the CSV file that keeps one row of them per recorded frame. See the
// figures CSV in docs/formats.md.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/run_state.h"
#include "core/star_table.h"
#include "files/text_file.h"

namespace galaxy {

/// What the run looks like after a frame. All stars weigh the same, so momentum is the sum of the
/// velocities and the centre is the mean position.
struct FrameFigures {
  std::int64_t frame = 0;  ///< FrameNo (0 before the first galaxy)
  int stars = 0;           ///< live rows, the stars every sum runs over
  double hours = 0;        ///< Hours, as the counter would show it before rounding
  double px = 0, py = 0, pz = 0;  ///< sum of the velocities, world units per frame
  double cx = 0, cy = 0, cz = 0;  ///< mean position, world units; NaN without stars
  double kinetic = 0;      ///< half the sum of the squared speeds, (world units per frame)^2
  double vmax = 0;         ///< the largest speed, world units per frame; 0 without stars
};

/// The figures of the live stars, summed in row order with compensation, so the same table gives
/// the same bits on every run and the sums' own rounding stays far below a frame's.
FrameFigures MeasureFrame(const StarTable& stars, const RunState& run);

/// The CSV's first line, column names in row order (CR LF included).
inline constexpr const char* FiguresHeader =
    "frame,stars,hours,px,py,pz,cx,cy,cz,kinetic,vmax,seconds\r\n";

/// One CSV row: every number reads back as exactly its value; `seconds` is wall-clock time.
std::string FiguresRow(const FrameFigures& figures, double seconds);

/// The figures file: created anew with its header, then one row per call, each handed to the
/// system as soon as it is complete (a killed run leaves complete rows).
class FiguresCsv {
 public:
  /// Creates (or empties) `name` and writes the header; on failure, a sentence saying why.
  Result<> Open(const std::string& name, PipePolicy pipes);
  /// Continues `name` (a run carried on from a checkpoint): its rows are kept and new ones
  /// appended, without a header.
  Result<> Continue(const std::string& name, PipePolicy pipes);
  /// Appends one row; on failure the file is closed and a sentence says why.
  Result<> Write(const FrameFigures& figures, double seconds);
  void Close() { file_.Close(); }
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  Result<> Write(std::string_view line);

  LineFile file_;
};

}  // namespace galaxy
