#pragma once
#include <limits>

namespace galaxy {

/// A drawing coordinate in single precision. Beyond the float range it becomes an infinity
/// (which no plotter draws) instead of an undefined conversion; NaN stays NaN.
inline float ToSingle(double v) {
  constexpr double most = std::numeric_limits<float>::max();
  if (v > most) return std::numeric_limits<float>::infinity();
  if (v < -most) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace galaxy
