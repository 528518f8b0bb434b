#pragma once
// The windows' first sizes and places on the screen they open on: the Galaxy window as wide as
// the layout asks, or narrower where its height (width + 300 twips) would not fit the screen's
// available area; the three windows side by side where there is room, so that none covers
// another's title bar, and inside the available area always. Sizes are outer sizes (the window
// manager's frame included) in device-independent pixels.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>

namespace galaxy {

/// The Galaxy window's first client width: the layout's 13005 twips, or less so that its outer
/// size, kept by the resize rule, fits `available`; at least one pixel.
int GalaxyStartClientWidth(const QRect& available, const QMargins& frame);

/// Where each window's outer top-left goes, in the order given (Galaxy, Controls, 3D Viewer):
/// the first at the area's top-left, each next one at the first place, right of or below a
/// window already placed or in a corner of the area, that lies in the area and neither covers
/// nor is covered on a title bar (`titles[i]` high). Where no place is free the window goes to
/// the area's right edge, below the title bars of those placed before, pushed back into the area.
std::array<QPoint, 3> PlaceWindows(const QRect& available, const std::array<QSize, 3>& outer,
                                   const std::array<int, 3>& titles);

/// Whether window `a` (outer rectangle) covers any part of `b`'s title bar, `titleB` high.
bool CoversTitle(const QRect& a, const QRect& b, int titleB);

}  // namespace galaxy
