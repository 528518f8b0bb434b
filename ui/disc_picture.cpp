#include "ui/disc_picture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace galaxy {

DiscPicture::DiscPicture(const char* name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves without a button must arrive too: they are the ones the disc ignores.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void DiscPicture::resizeEvent(QResizeEvent*) {
  image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image_.fill(Qt::black);
}

void DiscPicture::Draw(const DiscDrawing& d) {
  image_.fill(Qt::black);
  {
    QPainter p(&image_);
    p.setPen(QColor(0, 0, 255));
    p.drawLine(QPointF(d.fromX, d.fromY), QPointF(d.centre, d.centre));
  }
  // The rim point of angle 0 lies at (2c, c), on the right edge itself: it is drawn on the
  // last column so that it stays visible.
  const auto onDisc = [](float v, int size) {
    return std::isfinite(v) && v >= 0 && v <= static_cast<float>(size);
  };
  if (onDisc(d.pointX, image_.width()) && onDisc(d.pointY, image_.height())) {
    const int x = std::min(static_cast<int>(d.pointX), image_.width() - 1);
    const int y = std::min(static_cast<int>(d.pointY), image_.height() - 1);
    image_.setPixel(x, y, 0xFFFFFFFFu);
  }
  update();
}

void DiscPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image_);
  if (hasFocus()) {  // on the screen only: the drawing itself stays the line and the point
    p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void DiscPicture::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void DiscPicture::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void DiscPicture::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) keyAt_ = event->position();
  emit mouseDown(event->button(), event->position());
}

void DiscPicture::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::LeftButton) keyAt_ = event->position();
  emit mouseMove(event->buttons(), event->position());
}

void DiscPicture::keyPressEvent(QKeyEvent* event) {
  const double step =
      double(width()) / ((event->modifiers() & Qt::ShiftModifier) ? FineKeySteps : KeySteps);
  QPointF at = KeyPoint();
  switch (event->key()) {
    case Qt::Key_Left: at.rx() -= step; break;
    case Qt::Key_Right: at.rx() += step; break;
    case Qt::Key_Up: at.ry() -= step; break;
    case Qt::Key_Down: at.ry() += step; break;
    default: QWidget::keyPressEvent(event); return;
  }
  // The pointer's places on the disc: from its edge to its edge.
  at.setX(std::clamp(at.x(), 0.0, double(width())));
  at.setY(std::clamp(at.y(), 0.0, double(height())));
  keyAt_ = at;
  event->accept();
  emit mouseMove(Qt::LeftButton, at);
}

}  // namespace galaxy
