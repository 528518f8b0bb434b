#pragma once
// picXY and picXZ: a black square that keeps its drawing (one blue line and one white point) and
// reports presses and pointer moves in its own pixel coordinates. It takes the keyboard focus
// too: the arrow keys move a point over it as the pointer would move with the left button held.
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>

#include "views/camera.h"

namespace galaxy {

class DiscPicture : public QWidget {
  Q_OBJECT

 public:
  DiscPicture(const char* name, QWidget* parent);

  /// Clears the disc, then draws the line to the centre and the rim point of `d`.
  void Draw(const DiscDrawing& d);
  const QImage& Image() const { return image_; }

  /// An arrow key's step: 1/32 of the disc, with Shift 1/128.
  static constexpr int KeySteps = 32;
  static constexpr int FineKeySteps = 128;
  /// Where the keys move from: the last place the left button pressed or dragged, the key's last
  /// point, or the centre at first.
  QPointF KeyPoint() const { return keyAt_.value_or(QPointF(width() / 2.0, height() / 2.0)); }

 signals:
  void mouseDown(Qt::MouseButton button, QPointF pos);
  void mouseMove(Qt::MouseButtons buttons, QPointF pos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QImage image_;
  std::optional<QPointF> keyAt_;
};

}  // namespace galaxy
