#include "views/galaxy_window.h"

#include <QEvent>

#include <algorithm>

#include "views/plan_view.h"
#include "views/space_picture.h"
#include "views/twips.h"

namespace galaxy {

GalaxyWindow::GalaxyWindow() : QWidget(nullptr, Qt::Window) {
  setObjectName("frmGal");
  setWindowTitle("Galaxy");
  picSpace_ = new SpacePicture(this);
  picSpace_->setGeometry(0, 0, Px(6780), Px(4215));
  resize(Px(13005), Px(10095));
}

void GalaxyWindow::resizeEvent(QResizeEvent*) { Form_Resize(); }

// The window manager adds its border after the first resize; the rule measures the outer size,
// so it is applied again once that border is known. When nothing changed it changes nothing.
void GalaxyWindow::moveEvent(QMoveEvent*) { Form_Resize(); }

void GalaxyWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) Form_Resize();
  QWidget::changeEvent(event);
}

void GalaxyWindow::Form_Resize() {
  const QRect outer = frameGeometry();
  const int borderW = outer.width() - width();
  const int borderH = outer.height() - height();
  const GalaxyLayout rule = ResizeRule(Twips(outer.width()));

  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
    // The system owns the size now: the picture becomes the largest square that the same
    // margins leave, and the window keeps the size it was given.
    const int side = std::max(1, std::min(width() + borderW - Px(GalaxyMargin),
                                          height() + borderH - Px(GalaxyExtraHeight + GalaxyMargin)));
    picSpace_->setGeometry(0, 0, side, side);
    return;
  }
  const int clientHeight = Px(rule.windowHeight) - borderH;
  if (height() != clientHeight) resize(width(), clientHeight);
  picSpace_->setGeometry(0, 0, Px(rule.pictureWidth), Px(rule.pictureHeight));
}

}  // namespace galaxy
