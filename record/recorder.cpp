#include "record/recorder.h"

#include "record/file_names.h"

namespace galaxy {

Recorder::Recorder(const Recording& what, Session& session, PictureDrawer* drawer)
    : what_(what), session_(session), drawer_(drawer) {
  if (drawer_) side_ = what.pictureSide > 0 ? what.pictureSide : drawer_->DefaultSide();
}

Recorder::~Recorder() = default;

std::vector<std::string> Recorder::Start() {
  std::vector<std::string> problems;
  if (what_.stats && what_.continueStats) {
    if (auto err = stats_.Continue(*what_.stats, PipePolicy::Wait))
      problems.push_back(*err);
    else
      statsOn_ = true;
  } else if (what_.stats) {
    if (auto err = stats_.Open(*what_.stats, PipePolicy::Wait)) {
      problems.push_back(*err);
    } else {
      statsOn_ = true;
      // Frame 0 is the galaxy as it starts, so the figures show where each one began.
      if (auto row = stats_.Write(MeasureFrame(session_.Stars(), session_.Run()), 0)) {
        problems.push_back(*row);
        statsOn_ = false;
      } else {
        ++done_.statsRows;
      }
    }
  }
  if (what_.video && drawer_) {
    drawer_->StartFrames(side_);
    if (auto err = video_.Start(*what_.video, side_, side_))
      problems.push_back(*err);
    else
      videoOn_ = true;
  }
  return problems;
}

std::vector<std::string> Recorder::SaveState(const std::string& file) {
  std::vector<std::string> problems;
  const Result<> r = session_.SaveState(file);
  for (const Problem& p : r.problems()) problems.push_back(p.message);
  if (r.ok()) ++done_.snapshots;
  return problems;
}

std::vector<std::string> Recorder::Picture(const std::string& file) {
  if (!drawer_) return {};
  if (auto err = drawer_->WritePicture(file, session_.Stars(), session_.Run(), side_,
                                       what_.perspective))
    return {*err};
  ++done_.pictures;
  return {};
}

std::vector<std::string> Recorder::AfterFrame(double seconds) {
  std::vector<std::string> problems;
  const std::int64_t frame = session_.Run().FrameNo.value_or(0);
  auto due = [frame](std::int64_t every) { return every > 0 && frame % every == 0; };
  auto take = [&problems](std::vector<std::string> more, std::int64_t& every) {
    if (more.empty()) return;
    problems.insert(problems.end(), more.begin(), more.end());
    every = 0;  // told once: this recording stops, the run goes on
  };

  if (what_.save && due(what_.saveEvery)) {
    std::vector<std::string> more = SaveState(NumberedName(*what_.save, frame));
    if (more.empty()) lastCheckpoint_ = frame;
    take(std::move(more), what_.saveEvery);
  }
  if (what_.picture && due(what_.picturesEvery))
    take(Picture(NumberedName(*what_.picture, frame)), what_.picturesEvery);
  if (videoOn_ && (what_.picturesEvery <= 0 || frame % what_.picturesEvery == 0)) {
    std::ptrdiff_t bytesPerLine = 0;
    const std::uint8_t* pixels =
        drawer_->DrawFrame(session_.Stars(), session_.Run(), what_.perspective, bytesPerLine);
    if (auto err = video_.WriteFrame(pixels, bytesPerLine)) {
      problems.push_back(*err);
      videoOn_ = false;
    } else {
      ++done_.videoFrames;
    }
  }
  if (statsOn_ && due(what_.statsEvery)) {
    if (auto err = stats_.Write(MeasureFrame(session_.Stars(), session_.Run()), seconds)) {
      problems.push_back(*err);
      statsOn_ = false;
    } else {
      ++done_.statsRows;
    }
  }
  return problems;
}

std::vector<std::string> Recorder::Checkpoint() {
  const std::int64_t frame = session_.Run().FrameNo.value_or(0);
  if (!what_.save || what_.saveEvery <= 0 || lastCheckpoint_ == frame) return {};
  std::vector<std::string> problems = SaveState(NumberedName(*what_.save, frame));
  if (problems.empty()) lastCheckpoint_ = frame;
  return problems;
}

std::vector<std::string> Recorder::Finish(bool computed) {
  std::vector<std::string> problems;
  auto add = [&problems](const std::vector<std::string>& more) {
    problems.insert(problems.end(), more.begin(), more.end());
  };
  if (computed && what_.save) add(SaveState(*what_.save));
  if (computed && what_.picture) add(Picture(*what_.picture));
  if (videoOn_) {
    const std::optional<std::string> err = video_.Finish();
    if (err && computed) problems.push_back(*err);
    videoOn_ = false;
  }
  stats_.Close();
  statsOn_ = false;
  return problems;
}

}  // namespace galaxy
