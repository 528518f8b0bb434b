#pragma once
// modMain: start-up and the program-wide windows. Start shows Galaxy, Controls and 3D Viewer in
// that order, each without an owner, and returns; from then on everything runs on events.
#include <QFont>
#include <QMargins>
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "session/session.h"
#include "ui/controls_window.h"
#include "ui/dialogs.h"
#include "ui/galaxy_window.h"
#include "ui/plan_navigation.h"
#include "ui/viewer_window.h"

class QAction;

namespace galaxy {

class ReplayWindow;

/// modMain: the session and the three windows, which live as long as the program. The windows
/// hold references to what was made before them, so the members' order is their teardown too.
class MainModule : public QObject {
  Q_OBJECT

 public:
  /// Makes the session and the windows (each window's load handler runs as it is made).
  /// `dialogs` answers every question and message; it outlives the module.
  explicit MainModule(Dialogs& dialogs);
  ~MainModule() override;

  /// The start-up procedure: shows Galaxy, Controls and 3D Viewer, in that order, and returns.
  /// Each is sized and placed to fit the screen (FitToScreen), and once more when the window
  /// manager has put its frames around them.
  void Start();

  /// The Galaxy window's first width and the three windows' places for the screen's available
  /// area, with the frames the window manager has given (or is expected to give) them.
  void FitToScreen(const std::array<QMargins, 3>& frames);

  Session& session() { return session_; }
  GalaxyWindow& frmGal() { return frmGal_; }
  ControlsWindow& Controls() { return controls_; }
  ViewerWindow& frmView() { return frmView_; }
  PlanNavigation& Navigation() { return navigation_; }

  /// Open Run: opens the recorded run `name` in the Replay window (a new one in place of any
  /// other), whose frames the three windows then show; a message when it is no run.
  void OpenRun(const std::string& name);
  /// The Replay window, while one is open.
  ReplayWindow* Replay() { return replay_.get(); }
  /// Where "Open Run…" gets its file name (the file dialog by default; tests replace it).
  void SetRunChooser(std::function<std::optional<std::string>()> choose) { chooseRun_ = std::move(choose); }
  QAction& OpenRunAction() { return *openRun_; }

  /// The program ends without a question and without saving (a SIGTERM, the desktop session's
  /// end): closed() follows, and the log is closed whole as the session goes.
  void EndWithoutAsking();

 signals:
  /// One of the three windows was closed (after the question, when a galaxy would be lost) or
  /// the program was told to end: the program ends.
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Session session_;
  GalaxyWindow frmGal_;
  ViewerWindow frmView_;
  ControlsWindow controls_;
  PlanNavigation navigation_;
  QTimer framed_;  // waits for the window manager's frames after start
  int framedTries_ = 0;
  // Replay (ui/replay_window.h, ui/mod_main_replay.cpp): the window and how its frames reach
  // the others.
  void WireReplay();
  void ShowReplayed();
  void CloseReplay();
  void CarryOnReplayed(std::int64_t frame);
  Dialogs& dialogs_;
  std::unique_ptr<ReplayWindow> replay_;
  bool viewerOnReplay_ = false;  // the 3D view shows the replay's frame, not the session's
  QAction* openRun_;
  std::function<std::optional<std::string>()> chooseRun_;
  bool ending_ = false;  // from here on a close asks nothing
  bool asking_ = false;  // the close question is open: another close waits for its answer
};

/// The windows' default font: Arial (or a font with its widths) at 7 points, the largest size
/// at which "Open State" still fits its 49-pixel button.
QFont DefaultFont();

/// Program name, style and default font, as the windows expect them; after the QApplication.
void SetUpApplication();

/// The desktop program: a QApplication, the three windows, the event loop. Returns the exit code.
/// With `run`, the recorded run of that name opens in the Replay window (`galaxy run.txt`).
int RunWindows(int argc, char** argv, const std::string& run = {});

}  // namespace galaxy
