#pragma once
// frmGal, the Galaxy window: one black picture, kept square by the resize rule. Ctrl+S and the
// picture's right-click menu save or copy the picture as shown.
#include <QSize>
#include <QMargins>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QAbstractNativeEventFilter;
class QAction;

namespace galaxy {

class SpacePicture;

class GalaxyWindow : public QWidget {
  Q_OBJECT

 public:
  GalaxyWindow();
  ~GalaxyWindow() override;

  SpacePicture& picSpace() { return *picSpace_; }

  /// Where the suggested picture name gets its frame number; nothing (or no hook) gives
  /// "galaxy.png".
  void SetFrameNumber(std::function<std::optional<long long>()> frameNumber);
  /// Where the window says what it saved (the Controls window's help line).
  void SetHelpLine(std::function<void(std::string_view)> show) { helpLine_ = std::move(show); }
  /// Whether a mouse button is down anywhere on the screen (the window manager drags with it).
  /// Asks the X server by default; tests replace it.
  void SetButtonsHeld(std::function<bool()> buttonsHeld);

  /// "galaxy-<frame>.png", or "galaxy.png" without a frame number.
  QString SuggestedPictureName() const;

  QAction& SavePictureAction() { return *savePicture_; }
  QAction& CopyPictureAction() { return *copyPicture_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Form_Resize();
  /// The standard file dialog, then the picture as it was when asked for.
  void SavePictureAs();
  void CopyPicture();

  SpacePicture* picSpace_;
  QAction* savePicture_;
  QAction* copyPicture_;
  std::function<std::optional<long long>()> frameNumber_;
  std::function<bool()> buttonsHeld_;
  std::function<void(std::string_view)> helpLine_;
  // Polls for the end of a window manager's drag, which ignores a size asked for during it.
  QTimer dragEnd_;
  // The last client size that kept the rule in the normal state, given back after a maximise.
  QSize normalSize_;
  std::unique_ptr<QAbstractNativeEventFilter> frameWatch_;  // X11 only
  std::optional<QMargins> serverFrame_;  // as the window manager last announced it (X11 only)
  QString pictureFolder_;  // where the last picture went; the current folder at first
};

}  // namespace galaxy
