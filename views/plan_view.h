#pragma once
// The plan view as numbers: world x to the right, world y downward, the square of side Zoom
// around (ViewX, ViewY) spread over the whole picture. No toolkit here, so it is tested headless.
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

/// Calls plot(x, y) for every live star in row order with its point on a picture of
/// width x height (any unit; the point comes out in the same unit), as single precision.
/// The points may lie outside the picture or be non-finite: the plotter decides what it draws.
template <class Plot>
void ProjectPlan(const StarTable& stars, const RunState& run, double width, double height,
                 Plot&& plot) {
  const double scaleX = width / run.Zoom;
  const double scaleY = height / run.Zoom;
  const double* xs = stars.cols[col::X].data();
  const double* ys = stars.cols[col::Y].data();
  const int last = LastRow(stars.lastStar);
  for (int i = 0; i <= last; ++i) {
    const float x = ToSingle((xs[i] - run.ViewX) * scaleX + width * 0.5);
    const float y = ToSingle((ys[i] - run.ViewY) * scaleY + height * 0.5);
    plot(x, y);
  }
}

}  // namespace galaxy
