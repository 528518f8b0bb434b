#pragma once
// picSpace: the Galaxy window's black picture. Frames are drawn into an image that the widget
// paints whenever the screen asks, so a window that was covered shows the last frame again. The
// screen takes the newest image at most once per refresh: with a frame every millisecond, painting
// each one would cost more than the frame itself.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "core/run_state.h"
#include "core/star_table.h"
#include "views/camera.h"
#include "views/pixel_rule.h"
#include "views/plan_view.h"

namespace galaxy {

class SpacePicture : public QWidget {
  Q_OBJECT

 public:
  explicit SpacePicture(QWidget* parent = nullptr);

  /// Clears the picture and plots the plan view (the counters are the Controls window's part),
  /// moved by the picture's offset. While following, the offset first becomes the one that puts
  /// the live stars' centre in the middle.
  void DrawPlan(const StarTable& stars, const RunState& run);

  /// Where the plan view is moved to; 0 at start, and kept across new galaxies as the zoom is.
  PlanOffset Offset() const { return offset_; }
  void SetOffset(PlanOffset offset) { offset_ = offset; }
  /// Whether every plan view is centred on the stars ("Follow the Centre").
  bool Following() const { return following_; }
  void SetFollowing(bool on) { following_ = on; }
  /// Clears the picture and plots the perspective view from `camera`.
  void DrawPerspective(const StarTable& stars, const Camera& camera);

  /// The frame as drawn last.
  const QImage& Image() const { return image_; }
  /// Whether the frame drawn last still waits for the next refresh to reach the screen (frames
  /// came faster than the screen's pace); it gets there within one refresh, pause or not.
  bool Behind() const { return refresh_.isActive(); }

 signals:
  /// picSpace_Click: a left-button press and release over the picture that did not drag.
  void clicked();
  /// The left button, held, moved the pointer by (dx, dy) pixels since the last report; the
  /// first report comes once the pointer has gone the desktop's drag distance from the press.
  void dragged(QPointF delta);
  /// The wheel turned by whole steps with the pointer at `at` (pixels on the picture): positive
  /// away from the user, negative towards.
  void wheelTurned(int steps, QPointF at);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Clear();
  /// Hands the new frame to the screen now, or at the next refresh when the last one went less
  /// than a refresh ago.
  void Refresh();
  void Present();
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
  bool dragging_ = false;
  QPointF pressAt_, dragAt_;  // where the left button went down, and the last drag report
  int wheelEighths_ = 0;      // wheel turn not yet a whole step (touchpads send fractions)
  PlanOffset offset_;
  bool following_ = false;
  QTimer refresh_;
  QElapsedTimer presented_;  // since the last frame was handed to the screen
};

}  // namespace galaxy
