#include "ui/mod_main.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QFont>
#include <QIcon>
#include <QScreen>
#include <optional>
#include <functional>

#include "ui/accessible_names.h"
#include "ui/help.h"
#include "ui/keyboard.h"
#include "ui/live_labels.h"
#include "ui/program_end.h"
#include "ui/replay_window.h"
#include "ui/screen_fit.h"
#include "ui/x11_frame.h"
#include "views/plan_view.h"
#include "views/twips.h"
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
  // A replayed frame is the windows' own; the session's stars wait for the end of a step.
  frmView_.SetDrawGate([this] { return viewerOnReplay_ || !session_.Stepping(); });
  connect(&controls_, &ControlsWindow::frameShown, this, [this] { frmView_.DrawIfDue(); });
  WireKeyboard({&frmGal_, &controls_, &frmView_}, controls_);
  NameForScreenReaders(frmGal_, controls_, frmView_);
  WireSnapshotChoice(controls_);
  // Open Run… first, so that the menu ends with Help and About Galaxy.
  WireReplay();
  WireHelp(frmGal_.picSpace(), {&frmGal_, &controls_, &frmView_});
  frmGal_.SetHelpLine([this](std::string_view text) { controls_.DispHelp(text); });
  // Save Picture suggests the frame's number in the file name.
  frmGal_.SetFrameNumber([this]() -> std::optional<long long> {
    if (replay_ && replay_->ShownFrame()) return *replay_->ShownFrame();
    if (const auto frame = session_.Run().FrameNo) return *frame;
    return std::nullopt;
  });
  for (QWidget* w : {static_cast<QWidget*>(&frmGal_), static_cast<QWidget*>(&controls_),
                     static_cast<QWidget*>(&frmView_)})
    w->installEventFilter(this);
  // A quit that the system asks for (the desktop session ends) closes the windows as it goes:
  // those closes ask nothing.
  if (QCoreApplication* app = QCoreApplication::instance())
    app->installEventFilter(new QuitWatch(this, [this] { ending_ = true; }));
}

MainModule::~MainModule() = default;

namespace {

// The frame a window manager usually puts around a window before it says which: a border and a
// title bar. Only the first places depend on it; the real frames correct them.
constexpr QMargins ExpectedFrame(2, 24, 2, 4);

std::optional<QMargins> FrameOf(QWidget& w) {
  if (auto server = ServerFrame(w)) return server;
  return std::nullopt;
}

}  // namespace

void MainModule::Start() {
  FitToScreen({ExpectedFrame, ExpectedFrame, ExpectedFrame});
  frmGal_.show();
  controls_.show();
  frmView_.show();
  // Under a window manager the frames come a moment later; without one (or off X11) the first
  // places stand.
  if (QGuiApplication::platformName() != "xcb") return;
  framed_.setInterval(50);
  connect(&framed_, &QTimer::timeout, this, [this] {
    const auto gal = FrameOf(frmGal_), ctl = FrameOf(controls_), view = FrameOf(frmView_);
    if (gal && ctl && view) {
      framed_.stop();
      FitToScreen({*gal, *ctl, *view});
    } else if (++framedTries_ >= 60) {
      framed_.stop();
    }
  });
  framed_.start();
}

void MainModule::FitToScreen(const std::array<QMargins, 3>& frames) {
  QScreen* screen = frmGal_.screen() ? frmGal_.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QWidget* windows[3] = {&frmGal_, &controls_, &frmView_};
  const int width = GalaxyStartClientWidth(area, frames[0]);
  const int borderW = frames[0].left() + frames[0].right();
  const int borderH = frames[0].top() + frames[0].bottom();
  const int height = Px(ResizeRule(Twips(width + borderW)).windowHeight) - borderH;
  frmGal_.resize(width, height);
  std::array<QSize, 3> outer;
  std::array<int, 3> titles;
  for (int i = 0; i < 3; ++i) {
    const QSize client = i == 0 ? QSize(width, height) : windows[i]->size();
    outer[i] = client.grownBy(frames[i]);
    titles[i] = frames[i].top();
  }
  const std::array<QPoint, 3> at = PlaceWindows(area, outer, titles);
  for (int i = 0; i < 3; ++i) {
    // A window not yet framed is placed by its client area, which the frame then surrounds.
    const bool framed = windows[i]->isVisible() && FrameOf(*windows[i]).has_value();
    windows[i]->move(framed ? at[i] : at[i] + QPoint(frames[i].left(), frames[i].top()));
  }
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
    const CloseAnswer answer =
        controls_.AskSaveOrQuit(static_cast<QWidget*>(watched), QuitQuestion(session_));
    // Save goes through every check of Save State; a save that fails or is not allowed to
    // replace a file keeps the program running, its message shown.
    const bool end = answer == CloseAnswer::Quit ||
                     (answer == CloseAnswer::Save && controls_.SaveSnapshot());
    asking_ = false;
    if (!end) {  // Cancel: everything runs on as it was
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
  InstallAccessibility();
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
