#include "views/plan_view.h"

#include <cmath>

#include "core/numtext.h"

namespace galaxy {

GalaxyLayout ResizeRule(double outerWidth) {
  GalaxyLayout l{};
  l.windowHeight = outerWidth + GalaxyExtraHeight;
  l.pictureWidth = outerWidth - GalaxyMargin;
  // The height is read back after it was set; one value of the extra height serves both steps.
  l.pictureHeight = l.windowHeight - GalaxyExtraHeight - GalaxyMargin;
  return l;
}

CounterTexts Counters(const RunState& run, const StarTable& stars) {
  CounterTexts t;
  if (run.FrameNo) t.frame = NumText(static_cast<double>(*run.FrameNo));
  t.stars = NumText(stars.lastStar + 1);
  t.hours = NumText(std::floor(100 * run.Hours) / 100);
  return t;
}

std::string ZoomLabel(double zoom) { return "Zoom: " + NumText(zoom / 1000); }

std::optional<PlanOffset> CentreOffset(const StarTable& stars, const RunState& run) {
  double sumX = 0, sumY = 0;
  long long n = 0;
  const int last = LastRow(stars.lastStar);
  for (int i = 0; i <= last; ++i) {
    const double x = stars.at(i, col::X), y = stars.at(i, col::Y);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    sumX += x;
    sumY += y;
    ++n;
  }
  if (n == 0) return std::nullopt;
  const PlanOffset offset{sumX / static_cast<double>(n) - run.ViewX,
                          sumY / static_cast<double>(n) - run.ViewY};
  // Stars far out enough make the sum overflow: such a centre cannot be shown.
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return std::nullopt;
  return offset;
}

PlanOffset DragOffset(PlanOffset offset, double dx, double dy, double width, double height,
                      double zoom) {
  const PlanOffset moved{offset.x - dx * (zoom / width), offset.y - dy * (zoom / height)};
  if (!std::isfinite(moved.x) || !std::isfinite(moved.y)) return offset;
  return moved;
}

}  // namespace galaxy
