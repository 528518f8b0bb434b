#pragma once

namespace galaxy {

/// Whether a point plotted at (x, y) lights a pixel of a width x height picture; the pixel is
/// then (int)x, (int)y. Points outside, on the far edges or without a value light nothing. The
/// Galaxy picture and the recorded pictures both plot by this rule, so they cannot differ.
inline bool LightsPixel(float x, float y, float width, float height) {
  return x >= 0 && x < width && y >= 0 && y < height;
}

}  // namespace galaxy
