#pragma once
// Window and control sizes are given in twips; the screen works in device-independent pixels.

namespace galaxy {

/// 1440 twips to the inch at the standard 96 pixels to the inch.
inline constexpr double TwipsPerPixel = 15;

/// The nearest whole pixel to a length or position in twips.
constexpr int Px(double twips) {
  const double px = twips / TwipsPerPixel;
  return static_cast<int>(px < 0 ? px - 0.5 : px + 0.5);
}

/// A length in pixels expressed in twips.
constexpr double Twips(double px) { return px * TwipsPerPixel; }

}  // namespace galaxy
