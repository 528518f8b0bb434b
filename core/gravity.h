#pragma once
#include <cmath>

#include "core/exact_math.h"
#include "core/star_table.h"

namespace galaxy {

/// Stars beyond this distance from the origin on any one axis have escaped (strictly beyond).
inline constexpr double EscapeLimit = 50000;

/// Substituted for an x difference of exactly zero, so that no pair ever divides by zero.
inline constexpr double ZeroDxSubstitute = 1e-7;

/// The pull on the first star of a pair; the second receives the opposite. These operations in
/// this order are the physics; the arctangent and cosine are correctly rounded (Atan, Cos), so
/// the pull is the same on every machine. The pair kernels (core/pair_kernel.h) compute exactly
/// this, several pairs at a time.
inline void PairPull(double xi, double yi, double zi, double xj, double yj, double zj,
                     double gravity, double& fxOut, double& fyOut, double& fzOut) {
  double dx = xi - xj;
  if (dx == 0) dx = ZeroDxSubstitute;
  const double dy = yi - yj;
  const double dz = zi - zj;
  const double s = gravity / ((dx * dx + dy * dy) + dz * dz);
  double fx = Cos(Atan(dy / dx)) * s;
  double fy = std::fabs((dy * fx) / dx);
  double fz = std::fabs((dz * fx) / dx);
  if (dz > 0) fz = -fz;
  if (dy > 0) fy = -fy;
  if (dx > 0) fx = -fx;
  fxOut = fx;
  fyOut = fy;
  fzOut = fz;
}

/// Velocities gain gravity times the gathered force, then positions their new velocity, row by
/// row and axis by axis; the loaded texts of a snapshot stop applying.
void IntegrateStars(StarTable& stars, double gravity);

/// IntegrateStars for rows first..end-1 only, texts untouched: each star's new state depends on
/// its own row alone, so disjoint ranges may be integrated at once on different threads.
void IntegrateRows(StarTable& stars, double gravity, int first, int end);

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
