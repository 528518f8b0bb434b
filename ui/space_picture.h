#pragma once
// picSpace: the Galaxy window's black picture. Frames are drawn into an image that the widget
// paints whenever the screen asks, so a window that was covered shows the last frame again. The
// screen takes the newest image at most once per refresh: with a frame every millisecond, painting
// each one would cost more than the frame itself.
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "core/run_state.h"
#include "core/star_table.h"
#include "views/camera.h"
#include "views/pixel_rule.h"

namespace galaxy {

class SpacePicture : public QWidget {
  Q_OBJECT

 public:
  explicit SpacePicture(QWidget* parent = nullptr);

  /// Clears the picture and plots the plan view (the counters are the Controls window's part).
  void DrawPlan(const StarTable& stars, const RunState& run);
  /// Clears the picture and plots the perspective view from `camera`.
  void DrawPerspective(const StarTable& stars, const Camera& camera);

  /// The frame as drawn last.
  const QImage& Image() const { return image_; }

 signals:
  /// picSpace_Click: a left-button press and release over the picture.
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Clear();
  /// Asks for a paint at the screen's pace: the first new frame after a paint schedules one.
  void Refresh();
  /// Lights one pixel; a point outside the picture or without a value leaves no mark.
  void PlotWhite(float x, float y) {
    if (!LightsPixel(x, y, width_, height_)) return;
    const int offset = static_cast<int>(y) * stride_ + static_cast<int>(x);
    pixels_[offset] = 0xFFFFFFFFu;
    lit_.push_back(offset);
  }

  QImage image_;
  std::uint32_t* pixels_ = nullptr;  // image_'s first pixel
  int stride_ = 0;                   // pixels per scan line
  float width_ = 0, height_ = 0;
  // Pixels lit since the last clear: clearing only these keeps a frame's cost in
  // proportion to the stars rather than to the picture's area.
  std::vector<int> lit_;
  bool pressed_ = false;
  QTimer refresh_;
};

}  // namespace galaxy
