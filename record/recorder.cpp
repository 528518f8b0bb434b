#include "record/recorder.h"

#include "record/file_names.h"

namespace galaxy {

Recorder::Recorder(const Recording& what, Session& session, PictureDrawer* drawer)
    : what_(what), session_(session), drawer_(drawer) {
  if (drawer_) side_ = what.pictureSide > 0 ? what.pictureSide : drawer_->DefaultSide();
}

Recorder::~Recorder() = default;

Result<> Recorder::Start() {
  Result<> result;
  // The video first: the figures file is emptied only once ffmpeg has started.
  if (what_.video && drawer_) {
    drawer_->StartFrames(side_);
    if (Result<> started = video_.Start(*what_.video, side_, side_); !started.ok())
      result.Add(started.problems());
    else
      videoOn_ = true;
  }
  if (!result.ok()) return result;
  if (what_.stats && what_.continueStats) {
    if (Result<> continued = stats_.Continue(*what_.stats, PipePolicy::Wait); !continued.ok())
      result.Add(continued.problems());
    else
      statsOn_ = true;
  } else if (what_.stats) {
    if (Result<> opened = stats_.Open(*what_.stats, PipePolicy::Wait); !opened.ok()) {
      result.Add(opened.problems());
    } else {
      statsOn_ = true;
      // Frame 0 is the galaxy as it starts, so the figures show where each one began.
      if (Result<> row = stats_.Write(MeasureFrame(session_.Stars(), session_.Run()), 0); !row.ok()) {
        result.Add(row.problems());
        statsOn_ = false;
      } else {
        ++done_.statsRows;
      }
    }
  }
  return result;
}

Result<> Recorder::SaveState(const std::string& file) {
  Result<> r = session_.SaveState(file);
  if (r.ok()) ++done_.snapshots;
  return r;
}

Result<> Recorder::Picture(const std::string& file) {
  if (!drawer_) return {};
  Result<> r = drawer_->WritePicture(file, session_.Stars(), session_.Run(), side_, what_.perspective);
  if (r.ok()) ++done_.pictures;
  return r;
}

Result<> Recorder::AfterFrame(double seconds) {
  Result<> result;
  const std::int64_t frame = session_.Run().FrameNo.value_or(0);
  auto due = [frame](std::int64_t every) { return every > 0 && frame % every == 0; };
  auto take = [&result](const Result<>& done, std::int64_t& every) {
    if (done.ok()) return;
    result.Add(done.problems());
    every = 0;  // told once: this recording stops, the run goes on
  };

  if (what_.save && due(what_.saveEvery)) {
    const Result<> saved = SaveState(NumberedName(*what_.save, frame));
    if (saved.ok()) lastCheckpoint_ = frame;
    take(saved, what_.saveEvery);
  }
  // A numbered picture that fails stops the pictures only: the video keeps its own cadence.
  if (what_.picture && picturesOn_ && due(what_.picturesEvery)) {
    std::int64_t on = 1;
    take(Picture(NumberedName(*what_.picture, frame)), on);
    picturesOn_ = on != 0;
  }
  if (videoOn_ && (what_.picturesEvery <= 0 || frame % what_.picturesEvery == 0)) {
    std::ptrdiff_t bytesPerLine = 0;
    const std::uint8_t* pixels =
        drawer_->DrawFrame(session_.Stars(), session_.Run(), what_.perspective, bytesPerLine);
    if (Result<> sent = video_.WriteFrame(pixels, bytesPerLine); !sent.ok()) {
      result.Add(sent.problems());
      videoOn_ = false;
    } else {
      ++done_.videoFrames;
    }
  }
  if (statsOn_ && due(what_.statsEvery)) {
    if (Result<> row = stats_.Write(MeasureFrame(session_.Stars(), session_.Run()), seconds); !row.ok()) {
      result.Add(row.problems());
      statsOn_ = false;
    } else {
      ++done_.statsRows;
    }
  }
  return result;
}

Result<> Recorder::Checkpoint() {
  const std::int64_t frame = session_.Run().FrameNo.value_or(0);
  if (!what_.save || what_.saveEvery <= 0 || lastCheckpoint_ == frame) return {};
  Result<> saved = SaveState(NumberedName(*what_.save, frame));
  if (saved.ok()) lastCheckpoint_ = frame;
  return saved;
}

Result<> Recorder::Finish(bool computed) {
  Result<> result;
  if (computed && what_.save) result.Add(SaveState(*what_.save).problems());
  if (computed && what_.picture) result.Add(Picture(*what_.picture).problems());
  if (videoOn_) {
    Result<> finished = video_.Finish();
    if (computed) result.Add(finished.problems());
    videoOn_ = false;
  }
  stats_.Close();
  statsOn_ = false;
  return result;
}

}  // namespace galaxy
