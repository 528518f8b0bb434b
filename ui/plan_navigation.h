#pragma once
// Keeping the galaxy in view on the Galaxy picture: the wheel zooms as the zoom buttons do, a
// left-button drag moves the plan view, and the picture's right-click menu centres it on the
// stars once ("Centre on the Galaxy") or after every frame ("Follow the Centre").
#include <QObject>
#include <QPointF>

class QAction;

namespace galaxy {

class ControlsWindow;
class Session;
class SpacePicture;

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
  void WheelTurned(int steps);

  SpacePicture& picSpace_;
  ControlsWindow& controls_;
  const Session& session_;
  QAction* centre_;
  QAction* follow_;
};

}  // namespace galaxy
