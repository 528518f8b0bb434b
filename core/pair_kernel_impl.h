#pragma once
// The pair pulls over a lane type (see exact_math_core.h): included once by each kernel's
// translation unit after GALAXY_LANES_TARGET is defined.
#include <bit>

#include "core/exact_math.h"
#include "core/exact_math_core.h"
#include "core/gravity.h"
#include "core/pair_kernel.h"

namespace galaxy::exact {
namespace {

/// The pulls of Width pairs, each as PairPull computes it. Lanes outside `valid` (bits) are
/// padding: their pulls are computed but never fall back or count.
template <class O>
GALAXY_LANES void PullLanes(V<O> xi, V<O> yi, V<O> zi, V<O> xj, V<O> yj, V<O> zj, V<O> gravity,
                            int valid, V<O>& fxOut, V<O>& fyOut, V<O>& fzOut, PullTally& tally) {
  V<O> dx = xi - xj;
  dx = O::Select(O::Eq(dx, O::Set(0.0)), O::Set(ZeroDxSubstitute), dx);
  const V<O> dy = yi - yj;
  const V<O> dz = zi - zj;
  const V<O> s = gravity / ((dx * dx + dy * dy) + dz * dz);
  const V<O> t = dy / dx;
  V<O> a, c;
  int atanOpen, cosOpen;
  AtanAndCos<O>(t, a, c, atanOpen, cosOpen);
  atanOpen &= valid;
  cosOpen &= valid;
  if ((atanOpen | cosOpen) != 0) {
    // Rare: the lanes whose rounding the fast path could not decide.
    alignas(64) double ts[O::Width], as[O::Width], cs[O::Width];
    O::Store(ts, t);
    O::Store(as, a);
    O::Store(cs, c);
    for (int lane = 0; lane < O::Width; ++lane) {
      if ((atanOpen >> lane) & 1) as[lane] = AtanByMpfr(ts[lane]);
      if (((atanOpen | cosOpen) >> lane) & 1) cs[lane] = Cos(as[lane]);
    }
    c = O::Load(cs);
    tally.atanFallbacks += std::popcount(static_cast<unsigned>(atanOpen));
    tally.cosFallbacks += std::popcount(static_cast<unsigned>(cosOpen));
  }
  V<O> fx = c * s;
  V<O> fy = O::Abs((dy * fx) / dx);
  V<O> fz = O::Abs((dz * fx) / dx);
  fz = O::NegateIf(O::Gt(dz, O::Set(0.0)), fz);
  fy = O::NegateIf(O::Gt(dy, O::Set(0.0)), fy);
  fx = O::NegateIf(O::Gt(dx, O::Set(0.0)), fx);
  fxOut = fx;
  fyOut = fy;
  fzOut = fz;
}

template <class O>
GALAXY_LANES void RowPullsWith(const PullRow& row, PullTally& tally) {
  constexpr int W = O::Width;
  const V<O> xi = O::Set(row.xi), yi = O::Set(row.yi), zi = O::Set(row.zi);
  const V<O> g = O::Set(row.gravity);
  constexpr int all = (1 << W) - 1;
  int m = 0;
  for (; m + W <= row.count; m += W) {
    V<O> fx, fy, fz;
    PullLanes<O>(xi, yi, zi, O::Load(row.xs + m), O::Load(row.ys + m), O::Load(row.zs + m), g, all,
                 fx, fy, fz, tally);
    O::Store(row.fx + m, fx);
    O::Store(row.fy + m, fy);
    O::Store(row.fz + m, fz);
  }
  if (m < row.count) {
    // The last few pairs, padded with copies of the last one.
    const int left = row.count - m;
    alignas(64) double x[W], y[W], z[W], fx[W], fy[W], fz[W];
    for (int l = 0; l < W; ++l) {
      const int from = m + (l < left ? l : left - 1);
      x[l] = row.xs[from];
      y[l] = row.ys[from];
      z[l] = row.zs[from];
    }
    V<O> vx, vy, vz;
    PullLanes<O>(xi, yi, zi, O::Load(x), O::Load(y), O::Load(z), g, (1 << left) - 1, vx, vy, vz,
                 tally);
    O::Store(fx, vx);
    O::Store(fy, vy);
    O::Store(fz, vz);
    for (int l = 0; l < left; ++l) {
      row.fx[m + l] = fx[l];
      row.fy[m + l] = fy[l];
      row.fz[m + l] = fz[l];
    }
  }
  tally.pulls += row.count;
}

}  // namespace
}  // namespace galaxy::exact
