#pragma once
// What batch mode keeps of a run besides its log: the snapshot after the last frame and every so
// many frames, pictures, a video and the figures of each frame. It only reads the session's star
// table and run state, so recording never changes the run.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "record/figures.h"
#include "record/video.h"
#include "session/session.h"

namespace galaxy {

/// What to record, as the options asked for it.
struct Recording {
  std::optional<std::string> save;     ///< the snapshot after the last frame
  std::int64_t saveEvery = 0;          ///< and, every so many frames, one named with the frame
  std::optional<std::string> picture;  ///< a PNG after the last frame
  std::int64_t picturesEvery = 0;      ///< and numbered PNGs (and video frames) every so many
  int pictureSide = 0;                 ///< pixels; 0: the Galaxy picture's default side
  bool perspective = false;            ///< the 3D viewer's view from its starting camera
  std::optional<std::string> video;    ///< one picture per frame, or per picturesEvery
  std::optional<std::string> stats;    ///< the figures CSV
  std::int64_t statsEvery = 1;
  /// The figures CSV holds the rows of a run carried on from a checkpoint: it is continued,
  /// without a header or a row for the starting frame.
  bool continueStats = false;
};

/// What draws the recorded pictures. The recorder knows no picture format: the front end hands
/// it the views' renderer (or nothing, in a build without one, which then records no pictures).
class PictureDrawer {
 public:
  virtual ~PictureDrawer() = default;
  /// The side of a picture when none is asked for.
  virtual int DefaultSide() const = 0;
  /// The view as a PNG file of side x side pixels; on failure, a sentence saying why.
  virtual Result<> WritePicture(const std::string& file, const StarTable& stars,
                                const RunState& run, int side, bool perspective) = 0;
  /// Gets ready to draw video frames of side x side pixels.
  virtual void StartFrames(int side) = 0;
  /// Draws the view as the next video frame, one gray byte per pixel; the rows are
  /// `bytesPerLine` apart and stay valid until the next call.
  virtual const std::uint8_t* DrawFrame(const StarTable& stars, const RunState& run,
                                        bool perspective, std::ptrdiff_t& bytesPerLine) = 0;
};

/// What the recording wrote, for the summary.
struct Recorded {
  std::int64_t snapshots = 0, pictures = 0, videoFrames = 0, statsRows = 0;
};

class Recorder {
 public:
  /// `drawer` may be null when no picture or video is asked for.
  Recorder(const Recording& what, Session& session, PictureDrawer* drawer);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  /// Opens the figures file and starts the video. The run should not start when there is any
  /// problem.
  Result<> Start();
  /// After every frame: writes what is due at this frame. A recording that cannot be written
  /// says so once and stops; the others and the run go on. `seconds` is the wall clock since
  /// the first frame began.
  Result<> AfterFrame(double seconds);
  /// After the last frame: the snapshot, the picture, the end of the video and the figures file.
  /// A run stopped before its first frame (`computed` false) writes no snapshot or picture and
  /// drops its video, which has no frames.
  Result<> Finish(bool computed = true);

  /// The numbered snapshot of the frame just computed, for a run stopped between two of them;
  /// nothing when it was written at this frame already or none is asked for.
  Result<> Checkpoint();
  /// The frame of the last numbered snapshot written, if any.
  std::optional<std::int64_t> LastCheckpoint() const { return lastCheckpoint_; }
  /// Once `hurry` says so, the video's encoder is given a few seconds at most (VideoEncoder).
  void SetHurry(std::function<bool()> hurry) { video_.SetHurry(std::move(hurry)); }

  const Recorded& Done() const { return done_; }

 private:
  Result<> SaveState(const std::string& file);
  Result<> Picture(const std::string& file);

  Recording what_;
  Session& session_;
  PictureDrawer* drawer_;
  int side_ = 0;
  VideoEncoder video_;
  FiguresCsv stats_;
  Recorded done_;
  bool statsOn_ = false, videoOn_ = false, picturesOn_ = true;
  std::optional<std::int64_t> lastCheckpoint_;
};

}  // namespace galaxy
