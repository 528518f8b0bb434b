#include "ui/mod_main.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QTimer>
#include <QFont>
#include <QIcon>
#include <functional>

#include "ui/accessible_names.h"
#include "ui/keyboard.h"
#include "run/replay.h"
#include "ui/program_end.h"
#include "ui/replay_window.h"
#include "ui/snapshot_choice.h"
#include "ui/space_picture.h"
#include "ui/window_style.h"

namespace galaxy {
namespace {

// Hears the application's Quit event; an application's filter sees every object's events, so
// it is a filter of its own rather than the windows' one.
class QuitWatch final : public QObject {
 public:
  QuitWatch(QObject* parent, std::function<void()> quitting)
      : QObject(parent), quitting_(std::move(quitting)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) quitting_();
    return false;
  }

 private:
  std::function<void()> quitting_;
};

}  // namespace

MainModule::MainModule(Dialogs& dialogs)
    : frmView_(frmGal_.picSpace(), session_.Stars()),
      controls_(session_, dialogs, frmGal_.picSpace(), frmView_),
      navigation_(frmGal_.picSpace(), controls_, session_),
      dialogs_(dialogs) {
  frmView_.SetHelpLine([this](std::string_view text) { controls_.DispHelp(text); });
  WireKeyboard({&frmGal_, &controls_, &frmView_}, controls_);
  NameForScreenReaders(frmGal_, controls_, frmView_);
  WireSnapshotChoice(controls_);
  // Save Picture suggests the frame's number in the file name.
  frmGal_.SetFrameNumber([this]() -> std::optional<long long> {
    if (replay_ && replay_->ShownFrame()) return *replay_->ShownFrame();
    if (const auto frame = session_.Run().FrameNo) return *frame;
    return std::nullopt;
  });
  for (QWidget* w : {static_cast<QWidget*>(&frmGal_), static_cast<QWidget*>(&controls_),
                     static_cast<QWidget*>(&frmView_)})
    w->installEventFilter(this);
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
  // A quit that the system asks for (the desktop session ends) closes the windows as it goes:
  // those closes ask nothing.
  if (QCoreApplication* app = QCoreApplication::instance())
    app->installEventFilter(new QuitWatch(this, [this] { ending_ = true; }));
}

MainModule::~MainModule() = default;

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
  controls_.DispStars();
  if (controls_.DrawsPerspective()) controls_.ViewStars();
}

void MainModule::CloseReplay() {
  if (!replay_) return;
  replay_->removeEventFilter(this);
  replay_->hide();
  replay_.reset();
  frmView_.SetStars(session_.Stars());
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

void MainModule::Start() {
  frmGal_.show();
  controls_.show();
  frmView_.show();
}

void MainModule::EndWithoutAsking() {
  ending_ = true;
  emit closed();
}

bool MainModule::eventFilter(QObject* watched, QEvent* event) {
  if (replay_ && watched == replay_.get() && event->type() == QEvent::Close) {
    // Closing the Replay window ends the replay only; the windows show the live galaxy again.
    QTimer::singleShot(0, this, [this] { CloseReplay(); });
    return QObject::eventFilter(watched, event);
  }
  const bool window = watched == &frmGal_ || watched == &controls_ || watched == &frmView_;
  if (event->type() != QEvent::Close || !window) return QObject::eventFilter(watched, event);
  if (asking_) {  // a second close while the question is open waits for its answer
    event->ignore();
    return true;
  }
  if (!ending_ && session_.Unsaved()) {
    asking_ = true;
    const bool yes = controls_.AskYesNo(static_cast<QWidget*>(watched), QuitQuestion(session_));
    asking_ = false;
    if (!yes) {  // No: everything runs on as it was
      event->ignore();
      return true;
    }
  }
  ending_ = true;
  emit closed();
  return QObject::eventFilter(watched, event);
}

QFont DefaultFont() { return QFont("Arial", 7); }

void SetUpApplication() {
  // Dialogs have no title of their own; the system shows this name in their caption instead.
  QApplication::setApplicationName("Galaxy");
  QGuiApplication::setDesktopFileName(DesktopId());
  QApplication::setWindowIcon(WindowIcon());
  QApplication::setStyle(WindowStyle());
  QApplication::setFont(DefaultFont());
}

int RunWindows(int argc, char** argv, const std::string& run) {
  QApplication app(argc, argv);
  SetUpApplication();
  QtDialogs dialogs;
  MainModule program(dialogs);
  // exit, not quit: quit would offer every window a close again, and each has had its say.
  QObject::connect(&program, &MainModule::closed, &app, [] { QCoreApplication::exit(0); },
                   Qt::QueuedConnection);
  EndSignals endSignals;
  QObject::connect(&endSignals, &EndSignals::received, &program, &MainModule::EndWithoutAsking);
  program.Start();
  // Inside the event loop, so that a message about the name is a window like any other (a
  // signal that ends the program ends it too).
  if (!run.empty()) QTimer::singleShot(0, &program, [&program, run] { program.OpenRun(run); });
  return app.exec();
}

}  // namespace galaxy
