#include "bench/plain_step.h"

#include <cmath>

namespace galaxy::bench {

void PlainStepStars(StarTable& stars, double gravity) {
  const int last = LastRow(stars.lastStar);
  double* x = stars.cols[col::X].data();
  double* y = stars.cols[col::Y].data();
  double* z = stars.cols[col::Z].data();
  double* vx = stars.cols[col::VX].data();
  double* vy = stars.cols[col::VY].data();
  double* vz = stars.cols[col::VZ].data();
  double* fxs = stars.cols[col::FX].data();
  double* fys = stars.cols[col::FY].data();
  double* fzs = stars.cols[col::FZ].data();

  for (int i = 0; i <= last; ++i) fxs[i] = fys[i] = fzs[i] = 0;

  for (int i = 0; i <= last; ++i) {
    for (int j = i + 1; j <= last; ++j) {
      double dx = x[i] - x[j];
      if (dx == 0) dx = 1e-7;
      const double dy = y[i] - y[j];
      const double dz = z[i] - z[j];
      const double s = gravity / ((dx * dx + dy * dy) + dz * dz);
      double fx = std::cos(std::atan(dy / dx)) * s;
      double fy = std::fabs((dy * fx) / dx);
      double fz = std::fabs((dz * fx) / dx);
      if (dz > 0) fz = -fz;
      if (dy > 0) fy = -fy;
      if (dx > 0) fx = -fx;
      fxs[i] += fx;
      fys[i] += fy;
      fzs[i] += fz;
      fxs[j] -= fx;
      fys[j] -= fy;
      fzs[j] -= fz;
    }
  }

  for (int i = 0; i <= last; ++i) {
    vx[i] = vx[i] + gravity * fxs[i];
    x[i] = x[i] + vx[i];
    vy[i] = vy[i] + gravity * fys[i];
    y[i] = y[i] + vy[i];
    vz[i] = vz[i] + gravity * fzs[i];
    z[i] = z[i] + vz[i];
  }
  stars.texts.Clear();
}

}  // namespace galaxy::bench
