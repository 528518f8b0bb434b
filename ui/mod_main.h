#pragma once
// modMain: start-up and the program-wide windows. Start shows Galaxy, Controls and 3D Viewer in
// that order, each without an owner, and returns; from then on everything runs on events.
#include <QFont>
#include <QObject>
#include <memory>

#include "ui/dialogs.h"

namespace galaxy {

class ControlsWindow;
class GalaxyWindow;
class ViewerWindow;

class MainModule : public QObject {
  Q_OBJECT

 public:
  /// `dialogs` answers every question and message; it outlives the module.
  explicit MainModule(Dialogs& dialogs);
  ~MainModule() override;

  /// The start-up procedure.
  void Start();

  GalaxyWindow& frmGal() { return *frmGal_; }
  ControlsWindow& Controls() { return *controls_; }
  ViewerWindow& frmView() { return *frmView_; }

 signals:
  /// One of the three windows was closed: the program ends.
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Dialogs& dialogs_;
  std::unique_ptr<GalaxyWindow> frmGal_;
  std::unique_ptr<ControlsWindow> controls_;
  std::unique_ptr<ViewerWindow> frmView_;
};

/// The windows' default font: Arial (or a font with its widths) at 7 points, the largest size
/// at which "Open State" still fits its 49-pixel button.
QFont DefaultFont();

/// Program name, style and default font, as the windows expect them; after the QApplication.
void SetUpApplication();

/// The desktop program: a QApplication, the three windows, the event loop. Returns the exit code.
int RunWindows(int argc, char** argv);

}  // namespace galaxy
