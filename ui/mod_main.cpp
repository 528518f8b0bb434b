#include "ui/mod_main.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QFont>
#include <QIcon>
#include <functional>

#include "ui/accessible_names.h"
#include "ui/keyboard.h"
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
  WireReplay();
  // A quit that the system asks for (the desktop session ends) closes the windows as it goes:
  // those closes ask nothing.
  if (QCoreApplication* app = QCoreApplication::instance())
    app->installEventFilter(new QuitWatch(this, [this] { ending_ = true; }));
}

MainModule::~MainModule() = default;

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
