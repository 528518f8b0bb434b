#include "ui/space_picture.h"

#include <QMouseEvent>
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
  connect(&refresh_, &QTimer::timeout, this, [this] { update(); });
}

void SpacePicture::Refresh() {
  if (!refresh_.isActive()) refresh_.start();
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
  ProjectPlan(stars, run, width_, height_, [this](float x, float y) { PlotWhite(x, y); });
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
}

void SpacePicture::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->pos());
  pressed_ = false;
  if (click) emit clicked();
}

}  // namespace galaxy
