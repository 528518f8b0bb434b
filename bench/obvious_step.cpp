// The gravity step as a user would write it from docs/physics.md: a double loop with the C
// library's atan and cos, OpenMP over the stars, nothing of Galaxy's. bench/CMakeLists.txt
// builds it -O3 -march=native -fopenmp, once as it is and once with -ffast-math, as such a user
// would, so that the benchmark shows what that code gets on this machine next to Galaxy's
// exact step. On one thread it is the half loop over i < j, each pair once; on more, every
// thread sums the pulls on its own stars from every partner (each pair twice, no races), which
// is what a parallel for over the stars amounts to.
#include <cmath>
#include <vector>

#include <omp.h>

#ifndef OBVIOUS_STEP
#define OBVIOUS_STEP ObviousStep
#endif

namespace galaxy::bench {

void OBVIOUS_STEP(int n, double* x, double* y, double* z, double* vx, double* vy, double* vz,
                  double g, int threads) {
  std::vector<double> fx(n), fy(n), fz(n);
  auto pull = [&](int i, int j, double& px, double& py, double& pz) {
    double dx = x[i] - x[j];
    if (dx == 0) dx = 1e-7;
    const double dy = y[i] - y[j];
    const double dz = z[i] - z[j];
    const double s = g / (dx * dx + dy * dy + dz * dz);
    px = std::cos(std::atan(dy / dx)) * s;
    py = std::fabs(dy * px / dx);
    pz = std::fabs(dz * px / dx);
    if (dz > 0) pz = -pz;
    if (dy > 0) py = -py;
    if (dx > 0) px = -px;
  };
  if (threads == 1) {
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        double px, py, pz;
        pull(i, j, px, py, pz);
        fx[i] += px, fy[i] += py, fz[i] += pz;
        fx[j] -= px, fy[j] -= py, fz[j] -= pz;
      }
  } else {
#pragma omp parallel for num_threads(threads)
    for (int i = 0; i < n; ++i) {
      double sx = 0, sy = 0, sz = 0;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        double px, py, pz;
        pull(i, j, px, py, pz);
        sx += px, sy += py, sz += pz;
      }
      fx[i] = sx, fy[i] = sy, fz[i] = sz;
    }
  }
#pragma omp parallel for num_threads(threads)
  for (int i = 0; i < n; ++i) {
    vx[i] += g * fx[i], x[i] += vx[i];
    vy[i] += g * fy[i], y[i] += vy[i];
    vz[i] += g * fz[i], z[i] += vz[i];
  }
}

}  // namespace galaxy::bench
