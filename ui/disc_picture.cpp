#include "ui/disc_picture.h"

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
}

void DiscPicture::mousePressEvent(QMouseEvent* event) {
  emit mouseDown(event->button(), event->position());
}

void DiscPicture::mouseMoveEvent(QMouseEvent* event) {
  emit mouseMove(event->buttons(), event->position());
}

}  // namespace galaxy
