#pragma once
#include "core/star_table.h"

namespace galaxy {

/// Stars beyond this distance from the origin on any one axis have escaped (strictly beyond).
inline constexpr double EscapeLimit = 50000;

/// Substituted for an x difference of exactly zero, so that no pair ever divides by zero.
inline constexpr double ZeroDxSubstitute = 1e-7;

/// One frame of physics: every unordered pair of live stars pulls once, equal and opposite, from
/// the positions at the start of the frame; then each star's velocity gains gravity times its
/// force and its position its new velocity. The floating-point operations and their order are
/// fixed: the results are those of the plain loop in row order, whatever runs it.
void StepStars(StarTable& stars, double gravity);

/// Removes the stars beyond EscapeLimit, closing each gap by moving later rows down one place.
/// The scan ends at the row lastStar had when it began, so copies left above the live range still
/// lower lastStar when they lie beyond the limit (a removed neighbour's slide-down is not retested).
void NullEscaped(StarTable& stars);

}  // namespace galaxy
