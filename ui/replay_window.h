#pragma once
// frmReplay, the Replay window: a recorded run's frames on a slider, its checkpoints marked, to
// play forwards or backwards, step, go to a typed frame, and carry the run on from the frame
// shown. Frames are computed on a worker thread of the window's own; a new target cancels the
// work for the old one, and the window shows the work's progress meanwhile.
#include <QWidget>
#include <QTimer>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/run_state.h"
#include "core/star_table.h"
#include "run/series.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;

namespace galaxy {

class CheckpointMarks;

class ReplayWindow : public QWidget {
  Q_OBJECT

 public:
  /// Shows frame 0 once it is computed.
  explicit ReplayWindow(std::unique_ptr<Series> series);
  ~ReplayWindow() override;

  const Series& series() const { return *series_; }
  /// The frame shown, with its stars; nothing before the first arrives.
  std::optional<std::int64_t> ShownFrame() const { return shown_; }
  const StarTable& ShownStars() const { return *stars_; }
  /// The frame asked for last (shown once computed).
  std::int64_t Target() const { return target_; }
  /// Whether a frame is being computed.
  bool Busy() const { return busy_; }

  /// Asks for `frame`: shown at once when kept, else once computed; work for another frame
  /// is cancelled.
  void GoTo(std::int64_t frame);
  /// Play forwards (+1), backwards (-1) or stop (0), at the pace of the frames-per-second box.
  void Play(int direction);

  // Event handlers.
  void sldFrame_Changed(int value);
  void cmdStep_Click(int direction);
  void cmdGoTo_Click();
  void tmrPlay_Timer();

  QSlider& sldFrame() { return *sldFrame_; }
  QLineEdit& txtFrame() { return *txtFrame_; }
  QSpinBox& txtPace() { return *txtPace_; }
  QPushButton& cmdCarryOn() { return *cmdCarryOn_; }
  QLabel& lblStatus() { return *lblStatus_; }
  QProgressBar& prgWork() { return *prgWork_; }

 signals:
  /// A frame is shown: the other windows draw it.
  void frameShown(std::int64_t frame);
  /// "Carry on from here" was pressed with frame `frame` shown.
  void carryOnAsked(std::int64_t frame);

 private:
  void Work();
  void Arrived(std::int64_t frame, std::shared_ptr<const ReplayFrame> got, std::string refusal, bool cancelled);
  void Progress(std::int64_t frame, std::int64_t done, std::int64_t total);
  void Show(const ReplayFrame& frame);

  std::unique_ptr<Series> series_;
  std::unique_ptr<StarTable> stars_;
  std::optional<std::int64_t> shown_;
  std::int64_t target_ = 0;
  bool busy_ = false;
  int playing_ = 0;
  QTimer tmrPlay_;

  // Between the window and its worker, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::int64_t> wanted_;
  std::shared_ptr<ReplayCancel> cancel_;
  bool ending_ = false;
  std::thread worker_;

  QSlider* sldFrame_;
  CheckpointMarks* marks_;
  QPushButton *cmdBack_, *cmdStepBack_, *cmdStop_, *cmdStepForward_, *cmdForward_, *cmdGoTo_, *cmdCarryOn_;
  QLineEdit* txtFrame_;
  QSpinBox* txtPace_;
  QLabel *lblFrame_, *lblStatus_;
  QProgressBar* prgWork_;
};

}  // namespace galaxy
