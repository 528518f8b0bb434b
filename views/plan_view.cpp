#include "views/plan_view.h"

namespace galaxy {

GalaxyLayout ResizeRule(double outerWidth) {
  GalaxyLayout l{};
  l.windowHeight = outerWidth + GalaxyExtraHeight;
  l.pictureWidth = outerWidth - GalaxyMargin;
  // The height is read back after it was set; one value of the extra height serves both steps.
  l.pictureHeight = l.windowHeight - GalaxyExtraHeight - GalaxyMargin;
  return l;
}

}  // namespace galaxy
