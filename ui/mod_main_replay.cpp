// MainModule's part in replay: Open Run, the Replay window, and how its frames reach the
// other windows. Beside mod_main.cpp so that the start-up's own file stays as it is.
#include <QAction>
#include <QFileDialog>
#include <QTimer>

#include "run/replay.h"
#include "ui/mod_main.h"
#include "ui/replay_window.h"
#include "ui/space_picture.h"

namespace galaxy {

void MainModule::WireReplay() {
  // Open Run: in the picture's menu, Ctrl+O in every window.
  openRun_ = new QAction(QString::fromUtf8("Open Run\u2026"), &frmGal_);
  openRun_->setObjectName("openRun");
  openRun_->setShortcut(QKeySequence::Open);
  auto* beforeOpenRun = new QAction(&frmGal_);
  beforeOpenRun->setSeparator(true);
  frmGal_.picSpace().addActions({beforeOpenRun, openRun_});
  controls_.addAction(openRun_);
  frmView_.addAction(openRun_);
  chooseRun_ = [this]() -> std::optional<std::string> {
    const QString name = QFileDialog::getOpenFileName(&frmGal_, "Open Run", QString(),
                                                      "Recorded runs (*.txt *.state);;All files (*)");
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
  };
  connect(openRun_, &QAction::triggered, this, [this] {
    if (const std::optional<std::string> name = chooseRun_()) OpenRun(*name);
  });
  controls_.SetShownGalaxy([this]() -> std::optional<ControlsWindow::ShownGalaxy> {
    if (!replay_ || !replay_->ShownFrame()) return std::nullopt;
    const std::int64_t frame = *replay_->ShownFrame();
    RunState run = session_.Run();  // the zoom and the view's centre stay the windows'
    run.FrameNo = frame;
    run.Hours = replay_->series().HoursNear(frame);
    run.Gravity = replay_->series().Gravity();
    return ControlsWindow::ShownGalaxy{&replay_->ShownStars(), run};
  });
}

void MainModule::OpenRun(const std::string& name) {
  Result<std::unique_ptr<Series>> series = Series::Open(name);
  if (!series.ok()) {
    dialogs_.Message(&frmGal_, series.First().message);
    return;
  }
  CloseReplay();
  replay_ = std::make_unique<ReplayWindow>(std::move(*series));
  replay_->installEventFilter(this);
  connect(replay_.get(), &ReplayWindow::frameShown, this, [this] { ShowReplayed(); });
  connect(replay_.get(), &ReplayWindow::carryOnAsked, this, [this](std::int64_t f) { CarryOnReplayed(f); });
  replay_->show();
}

void MainModule::ShowReplayed() {
  frmView_.SetStars(replay_->ShownStars());
  viewerOnReplay_ = true;
  controls_.DispStars();
  if (controls_.DrawsPerspective()) controls_.ViewStars();
}

void MainModule::CloseReplay() {
  if (!replay_) return;
  replay_->removeEventFilter(this);
  replay_->hide();
  replay_.reset();
  frmView_.SetStars(session_.Stars());
  viewerOnReplay_ = false;
  controls_.DispStars();
}

void MainModule::CarryOnReplayed(std::int64_t frame) {
  const ReplayFrame shown = ReplayFrame::From(replay_->ShownStars(), frame);
  bool became = false;
  controls_.OpenFrom([&](Session& session, Questions& questions) {
    Result<> r = BecomeFrame(session, replay_->series(), shown, questions,
                             session.Run().DefFile.value_or("galaxy.txt"));
    became = r.ok() && !r.declined();
    return r;
  });
  // The frame is the live galaxy now; the replay has done its part. After this event, since
  // the window's own button is what called.
  if (became) QTimer::singleShot(0, this, [this] { CloseReplay(); });
}

}  // namespace galaxy
