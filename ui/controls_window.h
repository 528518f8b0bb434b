#pragma once
// The Controls window: parameters, commands, counters and the status and help line. It is the
// engine's window side (ControlsPort) over real controls, timers and dialogs.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "core/ports.h"
#include "files/engine.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace galaxy {

class Dialogs;
class SpacePicture;
class ViewerWindow;

class ControlsWindow : public QWidget, public ControlsPort {
  Q_OBJECT

 public:
  /// Builds the layout and runs the window's load handler. `dialogs` outlives the window.
  explicit ControlsWindow(Dialogs& dialogs);
  ~ControlsWindow() override;

  /// The Galaxy picture that DispStars draws on and the viewer that ViewStars asks.
  void AttachViews(SpacePicture* picSpace, ViewerWindow* viewer);

  Engine& Eng() { return *engine_; }

  // ControlsPort.
  std::string Text(Box box) override;
  bool Checked(Check check) override;
  void SetTimer(Timer timer, bool on) override;
  void SetLogBoxesEnabled(bool enabled) override;
  void SetHelpLine(const std::string& text) override;
  void SetZoomLabel(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  void ShowMessage(const std::string& text, Trouble trouble) override;
  std::optional<std::string> AskText(const std::string& prompt) override;
  float Clock() override;
  void DispStars() override;
  void ViewStars() override;

  // Hover help: any pointer move over the control shows its text.
  void cmdGo_MouseMove();
  void txtSC_MouseMove();
  void Label1_MouseMove();
  void txtG_MouseMove();
  void Label2_MouseMove();
  void txtSpread_MouseMove();
  void Label3_MouseMove();
  void chkPause_MouseMove();
  void cmdZoom_MouseMove(int index);
  void lblZoom_MouseMove();
  void chkDisp_MouseMove();
  void chkEscapeNull_MouseMove();

  void picSpace_Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load();
  void BuildLayout();
  void Wire();
  void SetFocusOrder();
  void GiveHelp(QWidget* control, std::function<void()> handler);

  Dialogs& dialogs_;
  std::unique_ptr<Engine> engine_;
  SpacePicture* picSpace_ = nullptr;
  ViewerWindow* viewer_ = nullptr;
  QTimer tmrGo_;
  QTimer tmrHelp_;
  std::map<QObject*, std::function<void()>> hoverHelp_;

  QGroupBox *Frame3_, *Frame4_, *Frame2_, *Frame1_;
  QLabel *Label1_, *Label2_, *Label3_, *lblSave_, *Label6_, *Label4_, *Label5_, *Label7_;
  QLineEdit *txtSC_, *txtG_, *txtSpread_, *txtSave_, *txtFreq_, *txtSaveState_;
  QPushButton *cmdGo_, *cmdSet_, *cmdSaveState_, *cmdOpenState_;
  QPushButton* cmdZoom_[2];
  QCheckBox *chkSave_, *chkPause_, *chkDisp_, *chkDDraw_, *chkEscapeNull_;
  QLabel *lblZoom_, *lblFrame_, *lblSC_, *lblHours_, *lblHelp_;
};

}  // namespace galaxy
