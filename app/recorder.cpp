#include "app/recorder.h"

#include "record/figures.h"
#include "record/file_names.h"
#include "record/video.h"
#ifdef GALAXY_PICTURES
#include "views/camera.h"
#include "views/render.h"
#endif

namespace galaxy {

#ifdef GALAXY_PICTURES
bool PicturesBuilt() { return true; }
int DefaultSide() { return DefaultPictureSide; }

struct Recorder::Pictures {
  PictureView view = PictureView::Plan;
  int side = DefaultPictureSide;
  QImage frame;  // the video's, gray, drawn again for every frame it gets
  VideoEncoder video;
  FiguresCsv stats;

  void Draw(QImage& picture, const Session& s) const {
    if (view == PictureView::Plan)
      DrawPlanPicture(picture, s.Stars(), s.Run());
    else
      DrawPerspectivePicture(picture, s.Stars(), LoadCamera());
  }
};
#else
bool PicturesBuilt() { return false; }
int DefaultSide() { return 0; }

struct Recorder::Pictures {
  FiguresCsv stats;
};
#endif

Recorder::Recorder(const Recording& what, Session& session)
    : what_(what), session_(session), pictures_(std::make_unique<Pictures>()) {
#ifdef GALAXY_PICTURES
  pictures_->view = what.perspective ? PictureView::Perspective : PictureView::Plan;
  if (what.pictureSide > 0) pictures_->side = what.pictureSide;
#endif
}

Recorder::~Recorder() = default;

std::vector<std::string> Recorder::Start() {
  std::vector<std::string> problems;
  if (what_.stats) {
    if (auto err = pictures_->stats.Open(*what_.stats, PipePolicy::Wait)) {
      problems.push_back(*err);
    } else {
      statsOn_ = true;
      // Frame 0 is the galaxy as it starts, so the figures show where each one began.
      if (auto row = pictures_->stats.Write(MeasureFrame(session_.Stars(), session_.Run()), 0)) {
        problems.push_back(*row);
        statsOn_ = false;
      } else {
        ++done_.statsRows;
      }
    }
  }
#ifdef GALAXY_PICTURES
  if (what_.video) {
    const int side = pictures_->side;
    pictures_->frame = QImage(side, side, QImage::Format_Grayscale8);
    if (auto err = pictures_->video.Start(*what_.video, side, side))
      problems.push_back(*err);
    else
      videoOn_ = true;
  }
#endif
  return problems;
}

std::vector<std::string> Recorder::SaveState(const std::string& file) {
  std::vector<std::string> problems;
  const Result r = session_.SaveState(file);
  for (const Problem& p : r.problems) problems.push_back(p.message);
  if (r.ok()) ++done_.snapshots;
  return problems;
}

std::vector<std::string> Recorder::Picture(const std::string& file) {
#ifdef GALAXY_PICTURES
  const QImage picture = RenderPicture(pictures_->view, session_.Stars(), session_.Run(),
                                       pictures_->side);
  if (auto err = WritePng(file, picture, PipePolicy::Wait)) return {*err};
  ++done_.pictures;
#else
  (void)file;
#endif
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

  if (what_.save && due(what_.saveEvery))
    take(SaveState(NumberedName(*what_.save, frame)), what_.saveEvery);
  if (what_.picture && due(what_.picturesEvery))
    take(Picture(NumberedName(*what_.picture, frame)), what_.picturesEvery);
#ifdef GALAXY_PICTURES
  if (videoOn_ && (what_.picturesEvery <= 0 || frame % what_.picturesEvery == 0)) {
    pictures_->Draw(pictures_->frame, session_);
    if (auto err = pictures_->video.WriteFrame(pictures_->frame.constBits(),
                                               pictures_->frame.bytesPerLine())) {
      problems.push_back(*err);
      videoOn_ = false;
    } else {
      ++done_.videoFrames;
    }
  }
#endif
  if (statsOn_ && due(what_.statsEvery)) {
    if (auto err = pictures_->stats.Write(MeasureFrame(session_.Stars(), session_.Run()), seconds)) {
      problems.push_back(*err);
      statsOn_ = false;
    } else {
      ++done_.statsRows;
    }
  }
  return problems;
}

std::vector<std::string> Recorder::Finish() {
  std::vector<std::string> problems;
  auto add = [&problems](const std::vector<std::string>& more) {
    problems.insert(problems.end(), more.begin(), more.end());
  };
  if (what_.save) add(SaveState(*what_.save));
  if (what_.picture) add(Picture(*what_.picture));
#ifdef GALAXY_PICTURES
  if (videoOn_) {
    if (auto err = pictures_->video.Finish()) problems.push_back(*err);
    videoOn_ = false;
  }
#endif
  pictures_->stats.Close();
  statsOn_ = false;
  return problems;
}

}  // namespace galaxy
