#pragma once
// frmView, the 3D Viewer: two orientation discs that steer the camera, their angle labels and the
// two distance buttons. It owns the camera and draws the perspective view into picSpace.
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/star_table.h"
#include "views/camera.h"

class QLabel;
class QPushButton;

namespace galaxy {

class DiscPicture;
class SpacePicture;

class ViewerWindow : public QWidget {
  Q_OBJECT

 public:
  /// `picSpace` and `stars` outlive the window.
  ViewerWindow(SpacePicture& picSpace, const StarTable& stars);

  /// The perspective view from the camera, into the Galaxy picture; while the gate says the
  /// stars may not be read (a step runs on them), it is drawn at DrawIfDue instead.
  void ViewStars();
  /// The perspective view, if one was asked for while the gate was shut.
  void DrawIfDue();
  void SetDrawGate(std::function<bool()> mayRead) { gate_ = std::move(mayRead); }

  const Camera& Cam() const { return camera_; }
  /// The stars the view shows from now on (a replayed frame's, or the session's again).
  void SetStars(const StarTable& stars) { stars_ = &stars; }

  /// Where the hover help of the discs, labels and buttons goes (the Controls window's help
  /// line); without one they show nothing.
  void SetHelpLine(std::function<void(std::string_view)> show) { helpLine_ = std::move(show); }
  /// Which control shows which text while the pointer moves over it.
  const std::map<const QObject*, std::string>& HoverHelp() const { return hoverHelp_; }

  void picXY_MouseDown(Qt::MouseButton button, QPointF pos);
  void picXY_MouseMove(Qt::MouseButtons buttons, QPointF pos);
  void picXZ_MouseMove(Qt::MouseButtons buttons, QPointF pos);
  void varZoom_Click(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load();
  void DiscMoved(Disc disc, QPointF pos);

  SpacePicture& picSpace_;
  const StarTable* stars_;
  std::function<bool()> gate_;
  bool due_ = false;
  Camera camera_;
  DiscPicture* picXY_;
  DiscPicture* picXZ_;
  QLabel* lblVAxy_;
  QLabel* lblVAxz_;
  QPushButton* varZoom_[2];
  std::map<const QObject*, std::string> hoverHelp_;
  std::function<void(std::string_view)> helpLine_;
};

}  // namespace galaxy
