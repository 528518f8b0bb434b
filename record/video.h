#pragma once
// A video made by ffmpeg, run as a program of its own and fed raw frames through a pipe: one
// byte per pixel, 0 black to 255 white, rows top to bottom.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "files/fd.h"
#include "files/text_file.h"

namespace galaxy {

/// The containers a video can be made in, chosen by the name's extension (any case).
enum class VideoContainer { Mp4, Webm, Mkv };
std::optional<VideoContainer> VideoContainerOf(std::string_view name);

/// The first folder in `path` (a PATH value, folders separated by ":") that holds an executable
/// file called `program`, joined with it; an empty entry stands for the current folder.
std::optional<std::string> FindOnPath(std::string_view program, std::string_view path);

/// Whether a video of that name can be made, told before the first frame; if not, why: an
/// extension other than .mp4, .webm or .mkv, a folder in its place or no folder for it, or no
/// ffmpeg on the PATH.
Result<> VideoProblem(const std::string& name);

/// The frame size a container's codec is given: H.264 in 4:2:0 wants even sides, so .mp4 pads
/// an odd side with one black line at the right or bottom; the picture itself is not moved.
int EncodedSide(VideoContainer container, int side);

/// ffmpeg's arguments after the program name: raw gray frames of width x height from standard
/// input at `framesPerSecond`, encoded into `output` as the container's format.
std::vector<std::string> FfmpegArguments(VideoContainer container, int width, int height,
                                         int framesPerSecond, const std::string& output);

/// `raw` as text a terminal only shows: escape sequences and control characters dropped (line
/// ends and tabs become a blank), bytes that are no UTF-8 letter shown as "?", at most `most`
/// bytes, then "..." when there was more.
std::string PrintableText(std::string_view raw, std::size_t most);

/// Removes what a killed run left of the video `name` and its pieces (NAME-<frame>.ext): a
/// piece's name claimed as an empty file that no running run holds. Joined, such a file would be
/// taken for a whole piece and end the joined video there. Returns the names removed.
std::vector<std::string> RemoveEmptyPieces(const std::string& name);

/// One video being made. ffmpeg writes it into a hidden file beside the final name, made afresh
/// (a Replacement), which replaces the final name only once ffmpeg has finished well, keeping an
/// old file's owner, group, mode and hard links: a failed video leaves an old file as it was.
class VideoEncoder {
 public:
  VideoEncoder() = default;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  /// An unfinished video is abandoned: ffmpeg is stopped and its partial file removed.
  ~VideoEncoder();

  /// Checks the name (VideoProblem) and starts ffmpeg for frames of width x height pixels.
  Result<> Start(const std::string& name, int width, int height, int framesPerSecond = 30);
  /// Sends one frame: height rows of width bytes, `bytesPerLine` apart in memory. When ffmpeg has
  /// stopped, says why (its exit status and last message); the video is then abandoned.
  Result<> WriteFrame(const std::uint8_t* pixels, std::ptrdiff_t bytesPerLine);
  /// Ends the input, waits for ffmpeg and, when it succeeded, puts the video in place; otherwise
  /// says what ffmpeg's exit status was and what it said last. A video without frames is refused.
  Result<> Finish();

  /// Once `hurry` says so (the run was asked to stop), ffmpeg is given only a few seconds
  /// more: a frame it does not take within StallSeconds, or an end it has not reached within
  /// FinishSeconds, stops it and abandons the video, so that the rest of the run can be saved.
  void SetHurry(std::function<bool()> hurry) { hurry_ = std::move(hurry); }
  static constexpr int StallSeconds = 3;
  static constexpr int FinishSeconds = 5;
  /// Even unhurried, a frame of which ffmpeg takes no byte for this long finds an encoder that
  /// has stopped reading (stuck, or stopped by SIGSTOP): it is stopped and the video abandoned,
  /// and the run goes on without it. Slow encoding never comes near: ffmpeg reads a frame while
  /// it encodes the ones before.
  static constexpr int StuckSeconds = 30;
  /// Another limit than StuckSeconds, for tests that cannot wait that long.
  void SetStuckLimit(std::chrono::milliseconds limit) { stuck_ = limit; }

  bool Running() const { return pid_ > 0; }
  std::int64_t FramesWritten() const { return frames_; }

 private:
  // Waits for ffmpeg and describes how it ended; empty when it succeeded. In a hurry it waits
  // FinishSeconds at most and then stops ffmpeg.
  std::string Reap();
  // Stops ffmpeg: SIGTERM, and SIGKILL if that has not ended it within a second.
  void Stop();
  void Abandon();
  bool Hurried() const { return hurry_ && hurry_(); }

  std::function<bool()> hurry_;
  std::chrono::milliseconds stuck_{StuckSeconds * 1000};
  pid_t pid_ = -1;
  Fd pipe_;    // ffmpeg's standard input
  Fd errors_;  // an unlinked file that takes ffmpeg's messages
  int width_ = 0, height_ = 0;
  std::string name_;
  Replacement file_;
  std::vector<std::uint8_t> packed_;
  std::int64_t frames_ = 0;
};

}  // namespace galaxy
