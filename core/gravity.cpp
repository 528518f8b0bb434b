#include "core/gravity.h"

#include <cmath>

namespace galaxy {

void StepStars(StarTable& stars, double gravity) {
  const int last = LastRow(stars.lastStar);
  const double* x = stars.cols[col::X].data();
  const double* y = stars.cols[col::Y].data();
  const double* z = stars.cols[col::Z].data();
  double* fxs = stars.cols[col::FX].data();
  double* fys = stars.cols[col::FY].data();
  double* fzs = stars.cols[col::FZ].data();

  for (int i = 0; i <= last; ++i) fxs[i] = fys[i] = fzs[i] = 0;

  for (int i = 0; i <= last; ++i) {
    for (int j = i + 1; j <= last; ++j) {
      double fx, fy, fz;
      PairPull(x[i], y[i], z[i], x[j], y[j], z[j], gravity, fx, fy, fz);
      fxs[i] += fx;
      fys[i] += fy;
      fzs[i] += fz;
      fxs[j] -= fx;
      fys[j] -= fy;
      fzs[j] -= fz;
    }
  }

  IntegrateStars(stars, gravity);
}

void IntegrateStars(StarTable& stars, double gravity) {
  IntegrateRows(stars, gravity, 0, LastRow(stars.lastStar) + 1);
  // The integration has assigned every live cell: texts read from a snapshot no longer apply.
  stars.texts.Clear();
}

void IntegrateRows(StarTable& stars, double gravity, int first, int end) {
  double* x = stars.cols[col::X].data();
  double* y = stars.cols[col::Y].data();
  double* z = stars.cols[col::Z].data();
  double* vx = stars.cols[col::VX].data();
  double* vy = stars.cols[col::VY].data();
  double* vz = stars.cols[col::VZ].data();
  const double* fxs = stars.cols[col::FX].data();
  const double* fys = stars.cols[col::FY].data();
  const double* fzs = stars.cols[col::FZ].data();
  for (int i = first; i < end; ++i) {
    vx[i] = vx[i] + gravity * fxs[i];
    x[i] = x[i] + vx[i];
    vy[i] = vy[i] + gravity * fys[i];
    y[i] = y[i] + vy[i];
    vz[i] = vz[i] + gravity * fzs[i];
    z[i] = z[i] + vz[i];
  }
}

void NullEscaped(StarTable& stars) {
  const double scanEnd = stars.lastStar;
  for (int i = 0; i <= LastRow(scanEnd); ++i) {
    const bool escaped = std::fabs(stars.at(i, col::X)) > EscapeLimit ||
                         std::fabs(stars.at(i, col::Y)) > EscapeLimit ||
                         std::fabs(stars.at(i, col::Z)) > EscapeLimit;
    if (!escaped) continue;
    stars.lastStar -= 1;
    const int newLast = LastRow(stars.lastStar);
    for (int j = i; j <= newLast; ++j)
      for (int c = col::X; c <= col::VZ; ++c) stars.at(j, c) = stars.at(j + 1, c);
  }
}

}  // namespace galaxy
