#include "ui/space_picture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>

#include "views/plan_view.h"

namespace galaxy {
namespace {

constexpr int ScreenInterval = 16;  // ms, about one refresh of a 60 Hz screen

}  // namespace

SpacePicture::SpacePicture(QWidget* parent) : QWidget(parent), refresh_(this) {
  setObjectName("picSpace");
  setAttribute(Qt::WA_OpaquePaintEvent);
  lit_.reserve(StarCapacity);
  refresh_.setSingleShot(true);
  refresh_.setInterval(ScreenInterval);
  connect(&refresh_, &QTimer::timeout, this, [this] { Present(); });
}

// The counters beside the picture take each frame's texts as it is drawn. Handing the picture
// over in the same moment lets the screen paint both in one pass, so that frames slower than the
// screen (a large galaxy) never show one frame's counters over the previous frame's picture;
// waiting a whole refresh after every frame did, for 16 ms of each.
void SpacePicture::Refresh() {
  if (refresh_.isActive()) return;  // the newest image goes with the refresh already due
  const qint64 since = presented_.isValid() ? presented_.elapsed() : ScreenInterval;
  if (since >= ScreenInterval) {
    Present();
    return;
  }
  refresh_.start(static_cast<int>(ScreenInterval - since));
}

void SpacePicture::Present() {
  presented_.restart();
  update();
}

void SpacePicture::resizeEvent(QResizeEvent*) {
  image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image_.fill(Qt::black);
  pixels_ = reinterpret_cast<std::uint32_t*>(image_.bits());
  stride_ = static_cast<int>(image_.bytesPerLine() / 4);
  width_ = static_cast<float>(width());
  height_ = static_cast<float>(height());
  lit_.clear();
}

void SpacePicture::Clear() {
  // bits() parts the image from any copy taken of it since, before it is drawn on.
  pixels_ = reinterpret_cast<std::uint32_t*>(image_.bits());
  for (int offset : lit_) pixels_[offset] = 0xFF000000u;
  lit_.clear();
}

void SpacePicture::DrawPlan(const StarTable& stars, const RunState& run) {
  Clear();
  if (following_)
    if (const std::optional<PlanOffset> centre = CentreOffset(stars, run)) offset_ = *centre;
  ProjectPlan(
      stars, run, width_, height_, [this](float x, float y) { PlotWhite(x, y); }, offset_);
  Refresh();
}

void SpacePicture::DrawPerspective(const StarTable& stars, const Camera& camera) {
  Clear();
  // The picture is kept square, so its height serves both axes.
  ProjectPerspective(stars, camera, height_, [this](float x, float y) { PlotWhite(x, y); });
  Refresh();
}

void SpacePicture::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.drawImage(event->rect(), image_, event->rect());
}

void SpacePicture::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  dragging_ = false;
  pressAt_ = dragAt_ = event->position();
}

void SpacePicture::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF at = event->position();
  // A hand that shakes a little while clicking still clicks.
  if (!dragging_ && (at - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
  if (!dragging_) setCursor(Qt::ClosedHandCursor);
  dragging_ = true;
  const QPointF delta = at - dragAt_;
  dragAt_ = at;
  if (!delta.isNull()) emit dragged(delta);
}

void SpacePicture::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool click = pressed_ && !dragging_ && rect().contains(event->pos());
  if (dragging_) unsetCursor();
  pressed_ = dragging_ = false;
  if (click) emit clicked();
}

void SpacePicture::wheelEvent(QWheelEvent* event) {
  // One notch of a mouse wheel is 120 eighths of a degree; finer turns add up to one.
  wheelEighths_ += event->angleDelta().y();
  const int steps = wheelEighths_ / QWheelEvent::DefaultDeltasPerStep;
  wheelEighths_ -= steps * QWheelEvent::DefaultDeltasPerStep;
  event->accept();
  if (steps != 0) emit wheelTurned(steps, event->position());
}

}  // namespace galaxy
