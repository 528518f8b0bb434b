#pragma once
// What batch mode keeps of a run besides its log: the snapshot after the last frame and every so
// many frames, pictures, a video and the figures of each frame. It only reads the session's star
// table and run state, so recording never changes the run.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
};

/// Whether this build draws pictures (they need Qt's images; a build without windows has none).
bool PicturesBuilt();
/// The side of a picture when none is asked for.
int DefaultSide();

/// What the recording wrote, for the summary.
struct Recorded {
  std::int64_t snapshots = 0, pictures = 0, videoFrames = 0, statsRows = 0;
};

class Recorder {
 public:
  Recorder(const Recording& what, Session& session);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  /// Opens the figures file and starts the video; each problem as a sentence. The run should
  /// not start when there is any.
  std::vector<std::string> Start();
  /// After every frame: writes what is due at this frame. A recording that cannot be written
  /// says so once and stops; the others and the run go on. `seconds` is the wall clock since
  /// the first frame began.
  std::vector<std::string> AfterFrame(double seconds);
  /// After the last frame: the snapshot, the picture, the end of the video and the figures file.
  std::vector<std::string> Finish();

  const Recorded& Done() const { return done_; }

 private:
  struct Pictures;  // Qt's images, behind this file so batch mode builds without them

  std::vector<std::string> SaveState(const std::string& file);
  std::vector<std::string> Picture(const std::string& file);

  Recording what_;
  Session& session_;
  std::unique_ptr<Pictures> pictures_;
  Recorded done_;
  bool statsOn_ = false, videoOn_ = false;
};

}  // namespace galaxy
