#include "ui/mod_main.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QIcon>

#include "ui/controls_window.h"
#include "views/galaxy_window.h"
#include "views/space_picture.h"
#include "views/viewer_window.h"
#include "views/window_style.h"

namespace galaxy {

MainModule::MainModule(Dialogs& dialogs) : dialogs_(dialogs) {}

MainModule::~MainModule() {
  // The viewer draws into the Galaxy picture and reads the engine's stars: it goes first, and the
  // Controls window, whose engine closes the definitions log, before the Galaxy window.
  if (controls_) controls_->AttachViews(nullptr, nullptr);
  frmView_.reset();
  controls_.reset();
  frmGal_.reset();
}

void MainModule::Start() {
  frmGal_ = std::make_unique<GalaxyWindow>();
  frmGal_->show();

  controls_ = std::make_unique<ControlsWindow>(dialogs_);
  controls_->show();

  frmView_ = std::make_unique<ViewerWindow>(frmGal_->picSpace(), controls_->Eng().Stars());
  // No event is handled before this, so no frame can miss the views.
  controls_->AttachViews(&frmGal_->picSpace(), frmView_.get());
  frmView_->show();

  for (QWidget* w : {static_cast<QWidget*>(frmGal_.get()), static_cast<QWidget*>(controls_.get()),
                     static_cast<QWidget*>(frmView_.get())})
    w->installEventFilter(this);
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
