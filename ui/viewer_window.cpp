#include "ui/viewer_window.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/disc_picture.h"
#include "ui/live_labels.h"
#include "ui/space_picture.h"
#include "views/twips.h"
#include "ui/window_style.h"

namespace galaxy {

ViewerWindow::ViewerWindow(SpacePicture& picSpace, const StarTable& stars)
    : QWidget(nullptr, FixedWindowFlags()), picSpace_(picSpace), stars_(&stars) {
  setObjectName("frmView");
  setWindowTitle("3D Viewer");
  setFixedSize(Px(3000), Px(3720));

  picXY_ = new DiscPicture("picXY", this);
  PlaceTwips(picXY_, 120, 120, 1695, 1695);
  lblVAxy_ = GreyLabel("lblVAxy", "0", this);
  PlaceTwips(lblVAxy_, 1920, 120, 975, 255);
  varZoom_[1] = new QPushButton("-", this);
  varZoom_[1]->setObjectName("varZoom(1)");
  PlaceTwips(varZoom_[1], 1920, 480, 495, 495);
  varZoom_[0] = new QPushButton("+", this);
  varZoom_[0]->setObjectName("varZoom(0)");
  PlaceTwips(varZoom_[0], 2400, 480, 495, 495);
  picXZ_ = new DiscPicture("picXZ", this);
  PlaceTwips(picXZ_, 120, 1920, 1695, 1695);
  lblVAxz_ = GreyLabel("lblVAxz", "0", this);
  PlaceTwips(lblVAxz_, 1920, 1920, 975, 255);

  MakeFrame(this);
  MakeLive(lblVAxy_);
  MakeLive(lblVAxz_);
  MakeDial(picXY_);
  MakeDial(picXZ_);

  connect(picXY_, &DiscPicture::mouseDown, this, &ViewerWindow::picXY_MouseDown);
  connect(picXY_, &DiscPicture::mouseMove, this, &ViewerWindow::picXY_MouseMove);
  connect(picXZ_, &DiscPicture::mouseMove, this, &ViewerWindow::picXZ_MouseMove);
  for (int i = 0; i < 2; ++i)
    connect(varZoom_[i], &QPushButton::clicked, this, [this, i] { varZoom_Click(i); });

  const std::pair<QWidget*, const char*> help[] = {
      {picXY_, "Drag on this disc with the left button to turn the camera up and down around the galaxy."},
      {picXZ_, "Drag on this disc with the left button to turn the camera left and right around the galaxy."},
      {lblVAxy_, "The camera's angle on the upper disc, in degrees."},
      {lblVAxz_, "The camera's angle on the lower disc, in degrees."},
      {varZoom_[0], "Moves the camera closer: halves its distance from the galaxy."},
      {varZoom_[1], "Moves the camera away: doubles its distance from the galaxy."},
  };
  for (const auto& [control, text] : help) {
    control->setMouseTracking(true);  // moves without a button show the help too
    control->installEventFilter(this);
    hoverHelp_[control] = text;
  }

  Form_Load();
}

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove && helpLine_) {
    const auto it = hoverHelp_.find(watched);
    if (it != hoverHelp_.end()) helpLine_(it->second);
  }
  return QWidget::eventFilter(watched, event);
}

void ViewerWindow::Form_Load() { camera_ = LoadCamera(); }

void ViewerWindow::ViewStars() {
  if (gate_ && !gate_()) {
    due_ = true;
    return;
  }
  due_ = false;
  picSpace_.DrawPerspective(*stars_, camera_);
}

void ViewerWindow::DrawIfDue() {
  if (due_) ViewStars();
}

void ViewerWindow::picXY_MouseDown(Qt::MouseButton button, QPointF pos) {
  // The press counts as a move with exactly the button just pressed.
  picXY_MouseMove(Qt::MouseButtons(button), pos);
}

void ViewerWindow::picXY_MouseMove(Qt::MouseButtons buttons, QPointF pos) {
  if (buttons != Qt::LeftButton) return;
  DiscMoved(Disc::XY, pos);
}

void ViewerWindow::picXZ_MouseMove(Qt::MouseButtons buttons, QPointF pos) {
  if (buttons != Qt::LeftButton) return;
  DiscMoved(Disc::XZ, pos);
}

void ViewerWindow::DiscMoved(Disc disc, QPointF pos) {
  DiscPicture* pic = disc == Disc::XY ? picXY_ : picXZ_;
  const float c = static_cast<float>(pic->width()) / 2;
  const auto drawing = DiscMove(camera_, disc, static_cast<float>(pos.x()),
                                static_cast<float>(pos.y()), c);
  if (!drawing) return;  // on the centre line: no angle, nothing changes
  pic->Draw(*drawing);
  if (disc == Disc::XY) ShowLive(lblVAxy_, QString::fromStdString(drawing->labelXY));
  ShowLive(lblVAxz_, QString::fromStdString(drawing->labelXZ));
  ViewStars();
}

void ViewerWindow::varZoom_Click(int index) { DistanceClick(camera_, index); }

}  // namespace galaxy
