#pragma once
// Keeping the galaxy in view on the Galaxy picture: the wheel zooms as the zoom buttons do, about
// the pointer, a left-button drag moves the plan view, and the picture's right-click menu centres
// it on the stars once ("Centre on the Galaxy") or after every frame ("Follow the Centre"). New
// Galaxy and Open State put the view back on the origin.
#include <QObject>
#include <QPointF>

#include "views/plan_view.h"

class QAction;

namespace galaxy {

class ControlsWindow;
class Session;
class SpacePicture;

/// The offset that keeps the world point under (atX, atY) (pixels on a picture of width x height)
/// where it is when the zoom goes from `before` to `after`. A zoom with no finite scale leaves the
/// offset as it was.
PlanOffset WheelOffset(PlanOffset offset, double atX, double atY, double width, double height,
                       double before, double after);

class PlanNavigation : public QObject {
  Q_OBJECT

 public:
  /// Adds the two items to the picture's menu. Everything passed outlives this.
  PlanNavigation(SpacePicture& picSpace, ControlsWindow& controls, const Session& session);

  QAction& CentreAction() { return *centre_; }
  QAction& FollowAction() { return *follow_; }

  /// The plan view's offset that puts the stars' centre in the middle, then the plan view.
  void CentreOnGalaxy();

 private:
  void Follow(bool on);
  void Dragged(QPointF delta);
  void WheelTurned(int steps, QPointF at);

  SpacePicture& picSpace_;
  ControlsWindow& controls_;
  const Session& session_;
  QAction* centre_;
  QAction* follow_;
  bool centreDue_ = false;  // asked for while a step had the stars
};

}  // namespace galaxy
