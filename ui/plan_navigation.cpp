#include "ui/plan_navigation.h"

#include <QAction>

#include "session/session.h"
#include "ui/controls_window.h"
#include "ui/space_picture.h"
#include "views/plan_view.h"

namespace galaxy {

PlanNavigation::PlanNavigation(SpacePicture& picSpace, ControlsWindow& controls,
                               const Session& session)
    : QObject(&picSpace), picSpace_(picSpace), controls_(controls), session_(session) {
  auto* line = new QAction(this);
  line->setSeparator(true);
  centre_ = new QAction("Centre on the Galaxy", this);
  centre_->setObjectName("centreOnGalaxy");
  follow_ = new QAction("Follow the Centre", this);
  follow_->setObjectName("followCentre");
  follow_->setCheckable(true);
  picSpace_.addActions({line, centre_, follow_});

  connect(centre_, &QAction::triggered, this, &PlanNavigation::CentreOnGalaxy);
  connect(follow_, &QAction::toggled, this, &PlanNavigation::Follow);
  connect(&picSpace_, &SpacePicture::dragged, this, &PlanNavigation::Dragged);
  connect(&picSpace_, &SpacePicture::wheelTurned, this, &PlanNavigation::WheelTurned);
}

void PlanNavigation::CentreOnGalaxy() {
  // With no live star there is no centre, and the view stays where it is.
  if (const auto centre = CentreOffset(session_.Stars(), session_.Run())) picSpace_.SetOffset(*centre);
  controls_.DispStars();
}

void PlanNavigation::Follow(bool on) {
  picSpace_.SetFollowing(on);
  if (on) CentreOnGalaxy();
}

void PlanNavigation::Dragged(QPointF delta) {
  // A hand on the picture takes the view over from following, which would undo the drag at
  // the next frame.
  follow_->setChecked(false);
  picSpace_.SetOffset(DragOffset(picSpace_.Offset(), delta.x(), delta.y(), picSpace_.width(),
                                 picSpace_.height(), session_.Run().Zoom));
  controls_.DispStars();
}

void PlanNavigation::WheelTurned(int steps) {
  // Away from the user zooms in, as "+" does; every step is one click of a zoom button.
  const int index = steps > 0 ? 0 : 1;
  for (int i = 0; i < std::abs(steps); ++i) controls_.cmdZoom_Click(index);
}

}  // namespace galaxy
