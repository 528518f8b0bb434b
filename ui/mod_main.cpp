#include "ui/mod_main.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QIcon>

#include "ui/space_picture.h"
#include "ui/window_style.h"

namespace galaxy {

MainModule::MainModule(Dialogs& dialogs)
    : frmView_(frmGal_.picSpace(), session_.Stars()),
      controls_(session_, dialogs, frmGal_.picSpace(), frmView_) {
  // Save Picture suggests the frame's number in the file name.
  frmGal_.SetFrameNumber([this]() -> std::optional<long long> {
    if (const auto frame = session_.Run().FrameNo) return *frame;
    return std::nullopt;
  });
  for (QWidget* w : {static_cast<QWidget*>(&frmGal_), static_cast<QWidget*>(&controls_),
                     static_cast<QWidget*>(&frmView_)})
    w->installEventFilter(this);
}

MainModule::~MainModule() = default;

void MainModule::Start() {
  frmGal_.show();
  controls_.show();
  frmView_.show();
}

bool MainModule::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) emit closed();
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

int RunWindows(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication();
  QtDialogs dialogs;
  MainModule program(dialogs);
  QObject::connect(&program, &MainModule::closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  program.Start();
  return app.exec();
}

}  // namespace galaxy
