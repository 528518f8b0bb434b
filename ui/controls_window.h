#pragma once
// The Controls window: parameters, commands, counters and the status and help line. Its
// handlers read their boxes and call the session; what the session reports comes back here as
// messages, and the frame timer follows the session's frames.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "session/session.h"
#include "ui/dialogs.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace galaxy {

class Dialogs;
class SpacePicture;
class ViewerWindow;

/// How the Controls window words an entry that cannot be used, naming its box:
/// `The Stars box holds "abc", which is not a number.`
std::string BoxMessage(const BadEntry& bad);

class ControlsWindow : public QWidget, private Questions {
  Q_OBJECT

 public:
  /// Builds the layout and runs the window's load handler. Everything passed outlives the window.
  ControlsWindow(Session& session, Dialogs& dialogs, SpacePicture& picSpace, ViewerWindow& frmView);
  ~ControlsWindow() override;

  // Event handlers.
  void cmdGo_Click();
  void tmrGo_Timer();
  void chkPause_Click();
  void tmrHelp_Timer();
  void chkSave_Click();
  void chkEscapeNull_Click();
  void cmdSet_Click();
  void cmdSaveState_Click();
  void cmdOpenState_Click();
  /// index 0 ("+") zooms in, index 1 ("-") out; then the label and the plan view.
  void cmdZoom_Click(int index);
  void picSpace_Click();

  /// Shows `text` in the status line for 3000 ms, then the status again.
  void DispHelp(std::string_view text);
  /// The plan view with its counters; nothing at all while "Draw Galaxy" is unchecked.
  void DispStars();
  /// The perspective view from the 3D Viewer's camera, into the Galaxy picture.
  void ViewStars();

  /// A galaxy the counters and the plan view show instead of the session's (a replayed frame),
  /// with the run state to show beside it.
  struct ShownGalaxy {
    const StarTable* stars;
    RunState run;
  };
  /// Asked at every drawing; nothing (or no hook) shows the session's galaxy.
  void SetShownGalaxy(std::function<std::optional<ShownGalaxy>()> shown) { shown_ = std::move(shown); }
  /// Whether the frames are drawn in perspective into the Galaxy picture too ("3D").
  bool DrawsPerspective() const;
  /// An operation that makes the session's galaxy anew (a replayed frame carried on), asking
  /// its questions here as Open State does; then its problems are told and the frames follow.
  void OpenFrom(const std::function<Result<>(Session&, Questions&)>& open);

  /// A Yes/No question over `window` that no frame moves under; true for Yes.
  bool AskYesNo(QWidget* window, const std::string& question);
  /// The close question over `window` ("Save", "Quit without saving", "Cancel"), no frame moving
  /// under it.
  CloseAnswer AskSaveOrQuit(QWidget* window, const std::string& question);

  /// Save State as its button does it, the question before replacing a file included; true
  /// once the galaxy is in the file. A failure has been shown in a message box.
  bool SaveSnapshot();

 signals:
  /// New Galaxy or Open State started the run state again, the plan view's centre at the
  /// origin.
  void galaxyRestarted();
  /// A frame has ended and been drawn: what waited for the stars while its step ran may look
  /// at them now.
  void frameShown();

 public:

  /// The hover help: which control shows which text while the pointer moves over it.
  const std::map<const QObject*, std::string>& HoverHelp() const { return hoverHelp_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Questions, as modal message and input boxes.
  bool Confirm(Question question) override;
  std::optional<std::string> StartingHours() override;

  void Form_Load();
  void BuildLayout();
  void Wire();
  void SetFocusOrder();
  /// Shows what went wrong, one message box each, and lets tmrGo follow the session.
  void Report(const std::vector<Problem>& problems);
  void SyncFrameTimer();
  /// The end of a frame whose step ran off this thread: its pictures, counters and problems.
  void FrameDone();

  Session& session_;
  Dialogs& dialogs_;
  SpacePicture& picSpace_;
  ViewerWindow& frmView_;
  QTimer tmrGo_;
  QTimer tmrHelp_;
  std::map<const QObject*, std::string> hoverHelp_;
  int dialogsOpen_ = 0;  // ticks that arrive under a message box are dropped
  bool dueWhileStepping_ = false;  // the timer came round while a frame's step ran
  // The files this galaxy was opened from and last saved to (empty for none): Save State
  // replaces them without asking. New Galaxy forgets both.
  std::string openedFrom_, savedTo_;
  std::function<std::optional<ShownGalaxy>()> shown_;

  QGroupBox *Frame3_, *Frame4_, *Frame2_, *Frame1_;
  QLabel *Label1_, *Label2_, *Label3_, *lblSave_, *Label6_, *Label4_, *Label5_, *Label7_;
  QLineEdit *txtSC_, *txtG_, *txtSpread_, *txtSave_, *txtFreq_, *txtSaveState_;
  QPushButton *cmdGo_, *cmdSet_, *cmdSaveState_, *cmdOpenState_;
  QPushButton* cmdZoom_[2];
  QCheckBox *chkSave_, *chkPause_, *chkDisp_, *chkDDraw_, *chkEscapeNull_;
  QLabel *lblZoom_, *lblFrame_, *lblSC_, *lblHours_, *lblHelp_;
};

}  // namespace galaxy
