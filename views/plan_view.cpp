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

}  // namespace galaxy
