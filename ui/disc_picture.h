#pragma once
// picXY and picXZ: a black square that keeps its drawing (one blue line and one white point) and
// reports presses and pointer moves in its own pixel coordinates.
#include <QImage>
#include <QWidget>

#include "views/camera.h"

namespace galaxy {

class DiscPicture : public QWidget {
  Q_OBJECT

 public:
  DiscPicture(const char* name, QWidget* parent);

  /// Clears the disc, then draws the line to the centre and the rim point of `d`.
  void Draw(const DiscDrawing& d);
  const QImage& Image() const { return image_; }

 signals:
  void mouseDown(Qt::MouseButton button, QPointF pos);
  void mouseMove(Qt::MouseButtons buttons, QPointF pos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QImage image_;
};

}  // namespace galaxy
