#pragma once
// The plan view as numbers: world x to the right, world y downward, the square of side Zoom
// around (ViewX, ViewY) spread over the whole picture. No toolkit here, so it is tested headless.
#include <optional>
#include <string>

#include "core/run_state.h"
#include "core/star_table.h"
#include "views/single.h"

namespace galaxy {

/// The Galaxy window's sizes after its resize rule, all in twips.
struct GalaxyLayout {
  double windowHeight;   ///< outer height, caption and border included
  double pictureWidth;   ///< picSpace, which has no border
  double pictureHeight;
};

/// How much taller than wide the Galaxy window is kept, in twips.
inline constexpr double GalaxyExtraHeight = 300;
/// The margin around picSpace, in twips.
inline constexpr double GalaxyMargin = 200;

/// Form_Resize: the height follows the outer width, and the picture is the square left over.
GalaxyLayout ResizeRule(double outerWidth);

/// The three counters' texts as the plan view shows them.
struct CounterTexts {
  std::string frame;  ///< FrameNo, empty while unset
  std::string stars;  ///< lastStar + 1
  std::string hours;  ///< Hours rounded down to hundredths
};
CounterTexts Counters(const RunState& run, const StarTable& stars);

/// The zoom label's text: "Zoom: " and Zoom / 1000.
std::string ZoomLabel(double zoom);

/// How far the window has moved the plan view from (ViewX, ViewY), in world units: the picture
/// shows (ViewX + x, ViewY + y) at its centre. It belongs to the window that pans, starts at 0 and
/// is kept in no file, so that pictures drawn without one (batch mode's) are today's view.
struct PlanOffset {
  double x = 0;
  double y = 0;
  friend bool operator==(const PlanOffset&, const PlanOffset&) = default;
};

/// Calls plot(x, y) for every live star in row order with its point on a picture of
/// width x height (any unit; the point comes out in the same unit), as single precision.
/// The points may lie outside the picture or be non-finite: the plotter decides what it draws.
template <class Plot>
void ProjectPlan(const StarTable& stars, const RunState& run, double width, double height,
                 Plot&& plot, PlanOffset offset = {}) {
  const double scaleX = width / run.Zoom;
  const double scaleY = height / run.Zoom;
  // Without an offset the centre is exactly (ViewX, ViewY): adding 0 changes no bit.
  const double centreX = run.ViewX + offset.x;
  const double centreY = run.ViewY + offset.y;
  const double* xs = stars.cols[col::X].data();
  const double* ys = stars.cols[col::Y].data();
  const int last = LastRow(stars.lastStar);
  for (int i = 0; i <= last; ++i) {
    const float x = ToSingle((xs[i] - centreX) * scaleX + width * 0.5);
    const float y = ToSingle((ys[i] - centreY) * scaleY + height * 0.5);
    plot(x, y);
  }
}

/// The offset that puts the live stars' centre (the mean of their x and of their y; every star
/// weighs the same) in the middle of the picture. Stars whose position has no finite value are
/// left out; with none left (no live stars) there is no centre and nothing.
std::optional<PlanOffset> CentreOffset(const StarTable& stars, const RunState& run);

/// The offset after the pointer dragged the picture by (dx, dy) in the picture's unit, on a
/// picture of width x height: the stars follow the pointer. A zoom with no finite scale leaves
/// the offset as it was.
PlanOffset DragOffset(PlanOffset offset, double dx, double dy, double width, double height,
                      double zoom);

}  // namespace galaxy
