/*
 * Plays a recorded run back: the slider, the step and play buttons and the typed frame number lead
 * to GoTo, which leaves one wanted frame for a worker thread. That thread gets frames from the
 * series and posts progress and results to the window's event loop, so the widgets are touched on
 * the window's own thread. A result that still matches the target is shown, and frameShown then
 * lets the main module redraw the other windows. The mutex guards the wanted frame, the cancel
 * token and the ending flag; the target and the busy flag belong to the window's thread and need
 * no lock.
 */
#include "ui/replay_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>

namespace galaxy {

/// The checkpoints as marks under the slider, where the slider's handle stands at their frames.
class CheckpointMarks : public QWidget {
 public:
  // Both the frames and the last one are in slider units, already divided by the slider's step, so
  // that marks and handle share one scale.
  CheckpointMarks(QSlider& slider, std::vector<std::int64_t> frames, std::int64_t last)
      : slider_(slider), frames_(std::move(frames)), last_(last) {
    setObjectName("picCheckpoints");
    setFixedHeight(8);
    setToolTip("The run's checkpoints: a frame near one is computed at once.");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QStyleOptionSlider o;
    o.initFrom(&slider_);
    o.orientation = Qt::Horizontal;
    const QRect groove = slider_.style()->subControlRect(QStyle::CC_Slider, &o, QStyle::SC_SliderGroove, &slider_);
    const int handle = slider_.style()->pixelMetric(QStyle::PM_SliderLength, &o, &slider_);
    // The handle's middle travels the groove less one handle length. With a groove of 380 pixels
    // from 0 and a handle of 20, x0 is 10 and the span 360, so value 50 of 100 is marked at 190.
    const int x0 = groove.left() + handle / 2, span = std::max(1, groove.width() - handle);
    p.setPen(palette().color(QPalette::WindowText));
    for (const std::int64_t f : frames_) {
      const int x = x0 + static_cast<int>(static_cast<double>(f) * span / static_cast<double>(std::max<std::int64_t>(1, last_)));
      p.drawLine(x, 0, x, height());
    }
  }

 private:
  QSlider& slider_;
  std::vector<std::int64_t> frames_;
  std::int64_t last_;
};

namespace {

QPushButton* Button(const char* name, const QString& text, const QString& help, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setToolTip(help);
  b->setAccessibleName(help);
  return b;
}

// The slider's range is an int; a longer run is shown in steps of several frames.
int SliderStep(std::int64_t last) {
  // The step is always greater than last / 2^30, so last / step stays below 2^30 and fits an int.
  // A run ending at frame 3,000,000,000 gets step 3 and a slider up to 1,000,000,000; one shorter
  // than 2^30 frames gets step 1.
  const std::int64_t most = 1 << 30;
  return static_cast<int>(last / most + 1);
}

}  // namespace

ReplayWindow::ReplayWindow(std::unique_ptr<Series> series)
    : QWidget(nullptr, Qt::Window), series_(std::move(series)), stars_(std::make_unique<StarTable>()) {
  setObjectName("frmReplay");
  // A sweep's runs all save "snapshot.txt": their folder tells them apart.
  const std::filesystem::path save = std::filesystem::absolute(series_->Save());
  // The path was made absolute first, so that even a bare file name has a folder to show:
  // "runs/a/snapshot.txt" gives "a/snapshot.txt", while "runs/big.txt" gives "big.txt".
  const std::string shown = save.filename() == "snapshot.txt"
                                ? (save.parent_path().filename() / save.filename()).string()
                                : save.filename().string();
  setWindowTitle("Replay \u2014 " + QString::fromStdString(shown));
  const std::int64_t last = series_->LastFrame();
  const int step = SliderStep(last);

  sldFrame_ = new QSlider(Qt::Horizontal, this);
  sldFrame_->setObjectName("sldFrame");
  sldFrame_->setAccessibleName("Frame");
  sldFrame_->setRange(0, static_cast<int>(last / step));
  // A page is a twentieth of the run, but at least 1, since the division gives 0 for a run under
  // 20 frames.
  sldFrame_->setPageStep(std::max(1, static_cast<int>(last / step / 20)));
  sldFrame_->setMinimumWidth(380);
  std::vector<std::int64_t> marks;
  for (std::int64_t f : series_->Checkpoints()) marks.push_back(f / step);
  marks_ = new CheckpointMarks(*sldFrame_, marks, last / step);
  marks_->setParent(this);

  cmdBack_ = Button("cmdBack", QString::fromUtf8("\u25c0\u25c0"), "Play backwards", this);
  cmdStepBack_ = Button("cmdStepBack", QString::fromUtf8("\u25c0|"), "One frame back", this);
  cmdStop_ = Button("cmdStop", QString::fromUtf8("\u25a0"), "Stop playing", this);
  cmdStepForward_ = Button("cmdStepForward", QString::fromUtf8("|\u25b6"), "One frame forwards", this);
  cmdForward_ = Button("cmdForward", QString::fromUtf8("\u25b6\u25b6"), "Play forwards", this);
  for (QPushButton* b : {cmdBack_, cmdStepBack_, cmdStop_, cmdStepForward_, cmdForward_}) b->setMaximumWidth(40);
  txtPace_ = new QSpinBox(this);
  txtPace_->setObjectName("txtPace");
  txtPace_->setAccessibleName("Frames per second");
  // The lower limit also keeps 1000 / value, the timer's interval, from dividing by zero.
  txtPace_->setRange(1, 240);
  txtPace_->setValue(25);
  txtPace_->setSuffix(" frames/s");
  txtFrame_ = new QLineEdit(this);
  txtFrame_->setObjectName("txtFrame");
  txtFrame_->setAccessibleName("Frame to go to");
  txtFrame_->setPlaceholderText("frame");
  txtFrame_->setMaximumWidth(90);
  cmdGoTo_ = Button("cmdGoTo", "Go To", "Goes to the frame typed", this);
  cmdCarryOn_ = Button("cmdCarryOn", "Carry on from here", "Makes the frame shown the live galaxy, which runs on from it", this);
  lblFrame_ = new QLabel(this);
  lblFrame_->setObjectName("lblFrame");
  lblStatus_ = new QLabel(this);
  lblStatus_->setObjectName("lblStatus");
  lblStatus_->setWordWrap(true);
  prgWork_ = new QProgressBar(this);
  prgWork_->setObjectName("prgWork");
  prgWork_->setAccessibleName("Frames computed");
  prgWork_->setVisible(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sldFrame_);
  layout->addWidget(marks_);
  auto* row = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(cmdBack_), static_cast<QWidget*>(cmdStepBack_), static_cast<QWidget*>(cmdStop_),
                     static_cast<QWidget*>(cmdStepForward_), static_cast<QWidget*>(cmdForward_),
                     static_cast<QWidget*>(txtPace_)})
    row->addWidget(w);
  row->addStretch();
  row->addWidget(txtFrame_);
  row->addWidget(cmdGoTo_);
  layout->addLayout(row);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblFrame_);
  bottom->addWidget(prgWork_, 1);
  bottom->addWidget(cmdCarryOn_);
  layout->addLayout(bottom);
  layout->addWidget(lblStatus_);
  std::string notes;
  for (const std::string& n : series_->Notes()) notes += (notes.empty() ? "" : "\n") + n;
  lblStatus_->setText(QString::fromStdString(notes));

  connect(sldFrame_, &QSlider::valueChanged, this, [this](int v) { sldFrame_Changed(v); });
  connect(cmdBack_, &QPushButton::clicked, this, [this] { Play(-1); });
  connect(cmdForward_, &QPushButton::clicked, this, [this] { Play(1); });
  connect(cmdStop_, &QPushButton::clicked, this, [this] { Play(0); });
  connect(cmdStepBack_, &QPushButton::clicked, this, [this] { cmdStep_Click(-1); });
  connect(cmdStepForward_, &QPushButton::clicked, this, [this] { cmdStep_Click(1); });
  connect(cmdGoTo_, &QPushButton::clicked, this, [this] { cmdGoTo_Click(); });
  connect(txtFrame_, &QLineEdit::returnPressed, this, [this] { cmdGoTo_Click(); });
  // Carries on from the frame on show, which may lag behind the target while another is being
  // computed.
  connect(cmdCarryOn_, &QPushButton::clicked, this, [this] {
    if (shown_) emit carryOnAsked(*shown_);
  });
  connect(&tmrPlay_, &QTimer::timeout, this, [this] { tmrPlay_Timer(); });
  cmdCarryOn_->setEnabled(false);

  // The worker starts last, when everything it uses exists. The first frame comes back as a queued
  // call, so whoever made the window can still connect to frameShown before it arrives.
  worker_ = std::thread([this] { Work(); });
  GoTo(0);
}

ReplayWindow::~ReplayWindow() {
  {
    // The flag is set under the lock, so the worker cannot miss it between testing its condition
    // and going to sleep. The lock is released before the join, because the worker needs it to see
    // the flag and return.
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    if (cancel_) cancel_->Cancel();
  }
  wake_.notify_all();
  worker_.join();
}

void ReplayWindow::GoTo(std::int64_t frame) {
  frame = std::clamp<std::int64_t>(frame, 0, series_->LastFrame());
  if (busy_ && frame == target_) return;  // on its way already
  target_ = frame;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Overwrites a request not yet taken, so a quick drag of the slider leaves just the newest
    // frame to compute.
    wanted_ = frame;
    if (cancel_) cancel_->Cancel();  // a new target: the old one's work stops after its frame
  }
  busy_ = true;
  wake_.notify_all();
}

void ReplayWindow::Work() {
  for (;;) {
    std::int64_t frame = 0;
    std::shared_ptr<ReplayCancel> cancel;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || wanted_.has_value(); });
      if (ending_) return;
      frame = *wanted_;
      wanted_.reset();
      // Each request has its own token, published under the same lock that takes the frame: a
      // later GoTo then cancels this work and not the request it is leaving.
      cancel_ = cancel = std::make_shared<ReplayCancel>();
    }
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const auto progress = [&](std::int64_t done, std::int64_t total) {
      // At most twenty reports a second reach the window; the first at once.
      const auto now = std::chrono::steady_clock::now();
      if (now - last >= std::chrono::milliseconds(50)) {
        last = now;
        QMetaObject::invokeMethod(this, [this, frame, done, total] { Progress(frame, done, total); },
                                  Qt::QueuedConnection);
      }
      return true;
    };
    // Runs without the lock, so that GoTo can replace the target while a long computation goes on.
    Result<std::shared_ptr<const ReplayFrame>> got = series_->At(frame, progress, cancel.get());
    std::shared_ptr<const ReplayFrame> value = got.has_value() ? *got : nullptr;
    std::string refusal = got.problems().empty() ? std::string() : got.First().message;
    const bool cancelled = got.declined();
    QMetaObject::invokeMethod(
        this, [this, frame, value, refusal, cancelled] { Arrived(frame, value, refusal, cancelled); },
        Qt::QueuedConnection);
  }
}

void ReplayWindow::Progress(std::int64_t frame, std::int64_t done, std::int64_t total) {
  if (frame != target_ || total <= 0) return;
  prgWork_->setVisible(true);
  // The bar counts in int, so both numbers are capped at 2^30; the text beside them keeps the full
  // counts.
  prgWork_->setRange(0, static_cast<int>(std::min<std::int64_t>(total, 1 << 30)));
  prgWork_->setValue(static_cast<int>(std::min<std::int64_t>(done, 1 << 30)));
  prgWork_->setFormat(QString("frame %1: %2 of %3 frames computed").arg(frame).arg(done).arg(total));
}

void ReplayWindow::Arrived(std::int64_t frame, std::shared_ptr<const ReplayFrame> got, std::string refusal,
                           bool cancelled) {
  if (frame != target_) return;  // superseded: the newer target's answer follows
  busy_ = false;
  prgWork_->setVisible(false);
  if (cancelled) return;
  if (!got) {
    // Without this the next tick would go on to the frame after the refused one. The last frame
    // shown stays on show.
    Play(0);
    lblStatus_->setText(QString::fromStdString(refusal));
    return;
  }
  Show(*got);
}

void ReplayWindow::Show(const ReplayFrame& frame) {
  // Stars and frame number are set before frameShown is emitted, because the main module's handler
  // reads both back from this window.
  frame.Into(*stars_);
  shown_ = frame.frame;
  lblFrame_->setText(QString("Frame %1 of %2").arg(frame.frame).arg(series_->LastFrame()));
  const int value = static_cast<int>(frame.frame / SliderStep(series_->LastFrame()));
  if (sldFrame_->value() != value) {
    // Unblocked, the new value would come back through GoTo rounded to the step: with step 3,
    // frame 7 sets value 2, which would ask for frame 6.
    const QSignalBlocker quiet(sldFrame_);
    sldFrame_->setValue(value);
  }
  cmdCarryOn_->setEnabled(true);
  emit frameShown(frame.frame);
}

void ReplayWindow::sldFrame_Changed(int value) {
  GoTo(static_cast<std::int64_t>(value) * SliderStep(series_->LastFrame()));
}

void ReplayWindow::cmdStep_Click(int direction) {
  Play(0);
  // Counts from the target, not the frame shown, so three quick clicks from 10 reach 13 even if 11
  // has not arrived. GoTo holds the result within the run.
  GoTo(target_ + direction);
}

void ReplayWindow::cmdGoTo_Click() {
  const std::string text = txtFrame_->text().trimmed().toStdString();
  std::int64_t frame = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), frame);
  // The whole text must be a number: "12x" stops early, and an empty or overflowing one sets the
  // error code. The range is tested here because GoTo would silently clamp 999 to the last frame
  // instead of refusing it.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || frame < 0 || frame > series_->LastFrame()) {
    lblStatus_->setText(QString("\"%1\" is not a frame of this run: give a whole number from 0 to %2.")
                            .arg(QString::fromStdString(text))
                            .arg(series_->LastFrame()));
    return;
  }
  lblStatus_->clear();
  Play(0);
  GoTo(frame);
}

void ReplayWindow::Play(int direction) {
  playing_ = direction;
  if (direction == 0) {
    tmrPlay_.stop();
    return;
  }
  tmrPlay_.start(1000 / txtPace_->value());
}

void ReplayWindow::tmrPlay_Timer() {
  // Read again at every tick, so a new pace takes effect during play: 25 frames/s gives 40 ms, 240
  // gives 4.
  tmrPlay_.setInterval(1000 / txtPace_->value());
  // A frame still being computed holds the play: frames are never skipped.
  if (busy_) return;
  // Play goes on from the target, so moving the slider while playing continues from the new place.
  const std::int64_t next = target_ + playing_;
  if (next < 0 || next > series_->LastFrame()) {
    Play(0);
    return;
  }
  GoTo(next);
}

}  // namespace galaxy
