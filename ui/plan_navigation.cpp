#include "ui/plan_navigation.h"

#include <QAction>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "session/session.h"
#include "ui/controls_window.h"
#include "ui/space_picture.h"
#include "views/plan_view.h"

namespace galaxy {

PlanOffset WheelOffset(PlanOffset offset, double atX, double atY, double width, double height,
                       double before, double after) {
  // The world point under the pointer is centre + (at - half the picture) x zoom / size, before
  // and after: the centre moves by the difference of the two.
  const double dx = (atX - width * 0.5) * ((before - after) / width);
  const double dy = (atY - height * 0.5) * ((before - after) / height);
  if (!std::isfinite(dx) || !std::isfinite(dy)) return offset;
  return {offset.x + dx, offset.y + dy};
}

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
  // As the run state's own centre goes back to the origin.
  connect(&controls_, &ControlsWindow::galaxyRestarted, this, [this] { picSpace_.SetOffset({}); });
  connect(&controls_, &ControlsWindow::frameShown, this, [this] {
    if (std::exchange(centreDue_, false)) CentreOnGalaxy();
  });
}

void PlanNavigation::CentreOnGalaxy() {
  // The centre is that of the stars the frame in flight leaves: its end comes back here.
  if (session_.Stepping()) {
    centreDue_ = true;
    return;
  }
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

void PlanNavigation::WheelTurned(int steps, QPointF at) {
  // Away from the user zooms in, as "+" does; every step is one click of a zoom button, about
  // the pointer. While following, the view stays on the stars' centre, as asked.
  const int index = steps > 0 ? 0 : 1;
  for (int i = 0; i < std::abs(steps); ++i) {
    const double before = session_.Run().Zoom;
    const double after = index == 0 ? before / 2 : before * 2;  // as the zoom button computes it
    if (!picSpace_.Following())
      picSpace_.SetOffset(WheelOffset(picSpace_.Offset(), at.x(), at.y(), picSpace_.width(),
                                      picSpace_.height(), before, after));
    controls_.cmdZoom_Click(index);
  }
}

}  // namespace galaxy
