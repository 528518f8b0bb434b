#pragma once
// The pair pulls over a lane type (see exact_math_core.h): included once by each kernel's
// translation unit after GALAXY_LANES_TARGET is defined.
#include <bit>

#include "core/exact_math.h"
#include "core/exact_math_core.h"
#include "core/twin_lanes.h"
#include "core/gravity.h"
#include "core/pair_kernel.h"

namespace galaxy::exact {
namespace {

/// Pairs a row pass handles at once: a tile row.
constexpr int StepBlockLanes = 16;


/// The differences of PairPull's first two steps.
template <class O>
GALAXY_LANES void Differences(V<O> xi, V<O> yi, V<O> zi, const double* xs, const double* ys,
                              const double* zs, V<O>& dx, V<O>& dy, V<O>& dz) {
  dx = xi - O::Load(xs);
  dx = O::Select(O::Eq(dx, O::Set(0.0)), O::Set(ZeroDxSubstitute), dx);
  dy = yi - O::Load(ys);
  dz = zi - O::Load(zs);
}

/// The pulls of one row star on `count` stars (a multiple of the width, padded by the caller),
/// in three passes over the row so that few values live across the long cosine: t = dy / dx,
/// then c = RN(cos(RN(atan t))), then the pulls. Lanes from `valid` on are padding: their pulls
/// are computed but never fall back or count.
template <class O>
GALAXY_LANES void RowPulls(double xs0, double ys0, double zs0, const double* xs, const double* ys,
                           const double* zs, int count, int valid, double gravity, double* fxs,
                           double* fys, double* fzs, PullTally& tally) {
  constexpr int W = O::Width;
  alignas(64) double ts[StepBlockLanes], cs[StepBlockLanes];
  const V<O> xi = O::Set(xs0), yi = O::Set(ys0), zi = O::Set(zs0);
  for (int b = 0; b < count; b += W) {
    V<O> dx, dy, dz;
    Differences<O>(xi, yi, zi, xs + b, ys + b, zs + b, dx, dy, dz);
    O::Store(ts + b, dy / dx);
  }
  for (int b = 0; b < count;) {
    // Two lane groups at once where two are left: twice the work in flight per step.
    int atanOpen, cosOpen, width;
    alignas(64) double as[2 * W];
    if (b + 2 * W <= count) {
      using T = TwinLanes<O>;
      V<T> a;
      T::Store(cs + b, CosOfAtan<T>(T::Load(ts + b), a, atanOpen, cosOpen));
      T::Store(as, a);
      width = 2 * W;
    } else {
      V<O> a;
      O::Store(cs + b, CosOfAtan<O>(O::Load(ts + b), a, atanOpen, cosOpen));
      O::Store(as, a);
      width = W;
    }
    const int live = valid - b >= width ? (1 << width) - 1 : (1 << (valid > b ? valid - b : 0)) - 1;
    atanOpen &= live;
    cosOpen &= live;
    if ((atanOpen | cosOpen) != 0) {
      // Rare: lanes whose rounding the fast path could not decide. Cos is even: |a| will do.
      for (int lane = 0; lane < width; ++lane) {
        if ((atanOpen >> lane) & 1) as[lane] = AtanByMpfr(ts[b + lane]);
        if (((atanOpen | cosOpen) >> lane) & 1) cs[b + lane] = Cos(as[lane]);
      }
      tally.atanFallbacks += std::popcount(static_cast<unsigned>(atanOpen));
      tally.cosFallbacks += std::popcount(static_cast<unsigned>(cosOpen));
    }
    b += width;
  }
  const V<O> g = O::Set(gravity);
  for (int b = 0; b < count; b += W) {
    V<O> dx, dy, dz;
    Differences<O>(xi, yi, zi, xs + b, ys + b, zs + b, dx, dy, dz);
    const V<O> s = g / ((dx * dx + dy * dy) + dz * dz);
    V<O> fx = O::Load(cs + b) * s;
    V<O> fy = O::Abs((dy * fx) / dx);
    V<O> fz = O::Abs((dz * fx) / dx);
    fz = O::NegateIf(O::Gt(dz, O::Set(0.0)), fz);
    fy = O::NegateIf(O::Gt(dy, O::Set(0.0)), fy);
    fx = O::NegateIf(O::Gt(dx, O::Set(0.0)), fx);
    O::Store(fxs + b, fx);
    O::Store(fys + b, fy);
    O::Store(fzs + b, fz);
  }
}

template <class O>
GALAXY_LANES void TilePullsWith(const PullTile& tile, PullTally& tally) {
  constexpr int W = O::Width;
  for (int a = 0; a < tile.rows; ++a) {
    const int first = tile.diagonal ? a + 1 : 0;
    const int count = tile.cols - first;
    if (count <= 0) continue;
    double* fx = tile.fx + a * tile.stride + first;
    double* fy = tile.fy + a * tile.stride + first;
    double* fz = tile.fz + a * tile.stride + first;
    const int whole = count / W * W;
    for (int b = 0; b < whole; b += StepBlockLanes) {
      const int n = whole - b < StepBlockLanes ? whole - b : StepBlockLanes;
      RowPulls<O>(tile.rowX[a], tile.rowY[a], tile.rowZ[a], tile.colX + first + b,
                  tile.colY + first + b, tile.colZ + first + b, n, n, tile.gravity, fx + b,
                  fy + b, fz + b, tally);
    }
    if (whole < count) {
      // The last few pairs of the row, padded with copies of its last one.
      const int left = count - whole;
      alignas(64) double x[W], y[W], z[W], px[W], py[W], pz[W];
      for (int l = 0; l < W; ++l) {
        const int from = first + whole + (l < left ? l : left - 1);
        x[l] = tile.colX[from];
        y[l] = tile.colY[from];
        z[l] = tile.colZ[from];
      }
      RowPulls<O>(tile.rowX[a], tile.rowY[a], tile.rowZ[a], x, y, z, W, left, tile.gravity, px, py,
                  pz, tally);
      for (int l = 0; l < left; ++l) {
        fx[whole + l] = px[l];
        fy[whole + l] = py[l];
        fz[whole + l] = pz[l];
      }
    }
    tally.pulls += count;
    if (tile.rowFx != nullptr) {
      double sx = tile.rowFx[a], sy = tile.rowFy[a], sz = tile.rowFz[a];
      for (int b = 0; b < count; ++b) {
        sx += fx[b];
        sy += fy[b];
        sz += fz[b];
      }
      tile.rowFx[a] = sx;
      tile.rowFy[a] = sy;
      tile.rowFz[a] = sz;
    }
    if (tile.colFx != nullptr) {
      double* cx = tile.colFx + first;
      double* cy = tile.colFy + first;
      double* cz = tile.colFz + first;
      int b = 0;
      for (; b + W <= count; b += W) {
        O::Store(cx + b, O::Load(cx + b) - O::Load(fx + b));
        O::Store(cy + b, O::Load(cy + b) - O::Load(fy + b));
        O::Store(cz + b, O::Load(cz + b) - O::Load(fz + b));
      }
      for (; b < count; ++b) cx[b] -= fx[b], cy[b] -= fy[b], cz[b] -= fz[b];
    }
  }
}

}  // namespace
}  // namespace galaxy::exact
