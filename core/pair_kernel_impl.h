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

/// What the stages of CosOfAtanRow hand on, lane by lane.
struct CosOfAtanScratch {
  const double* ts;
  double* cs;
  alignas(64) double xs[StepBlockLanes], tHi[StepBlockLanes], tLo[StepBlockLanes];
  alignas(64) double q[StepBlockLanes], qLo[StepBlockLanes];
  alignas(64) double qh[StepBlockLanes], ql[StepBlockLanes], root[StepBlockLanes];
  alignas(64) double ah[StepBlockLanes];
};

/// The reduction of the arctangent and the start of 1 / sqrt(1 + x^2), for the quotients below
/// 128; returns which lanes have one.
template <class O>
GALAXY_LANES int ReduceStage(int b, CosOfAtanScratch& s) {
  V<O> x = O::Abs(O::Load(s.ts + b));
  const M<O> fast = O::And(O::Ge(x, O::Set(AtanTiny)), O::Lt(x, O::Set(128.0)));
  x = O::Select(fast, x, O::Set(1.0));  // other lanes get a harmless argument
  O::Store(s.xs + b, x);
  AtanReduced<O> a;
  AtanReduce<O, Range::Below128>(x, a);
  O::Store(s.tHi + b, a.tHi);
  O::Store(s.tLo + b, a.tLo);
  O::Store(s.q + b, a.q);
  O::Store(s.qLo + b, a.qLo);
  InvHypotStarted<O> h;
  InvHypotStart<O>(x, h);
  O::Store(s.qh + b, h.qh);
  O::Store(s.ql + b, h.ql);
  O::Store(s.root + b, h.root);
  return O::Bits(fast);
}

/// The arctangent and its rounding test, then the cosine of the rounded value and its test;
/// returns the lanes that passed them, the first in the low bits, the second above them.
template <class O>
GALAXY_LANES int CosStage(int b, CosOfAtanScratch& s) {
  const AtanReduced<O> a{O::Load(s.tHi + b), O::Load(s.tLo + b), O::Load(s.q + b),
                         O::Load(s.qLo + b)};
  const V<O> x = O::Load(s.xs + b);
  AtanParts<O> r;
  AtanFinish<O, Range::Below128>(x, a, r);
  const int atanOk = O::Bits(Decided<O>(r.hi, r.lo, AtanWiden));
  O::Store(s.ah + b, r.hi);
  V<O> ihHi, ihLo, hi, lo;
  InvHypotFinish<O>({O::Load(s.qh + b), O::Load(s.ql + b), O::Load(s.root + b)}, ihHi, ihLo);
  CosOfAtanFinish<O, Range::Below128>(x, r, ihHi, ihLo, hi, lo);
  O::Store(s.cs + b, hi);
  return atanOk | O::Bits(Decided<O>(hi, lo, CosOfAtanWiden)) << O::Width;
}

/// c = RN(cos(RN(atan t))) for `count` quotients t (a multiple of the width, at most
/// StepBlockLanes). The quotients below 128 go through two stages, each over all of them: short
/// loops of independent lane groups, which the core overlaps where one long chain per group would
/// leave it waiting. The others (about 1 in 200 in a galaxy) take the full path lane group by lane
/// group, or their fixed values. Every lane's result and whether it falls back depend on its
/// quotient alone, whatever the width. Lanes from `valid` on are padding: they are computed but
/// never fall back or count.
template <class O>
GALAXY_LANES void CosOfAtanRow(const double* ts, int count, int valid, double* cs,
                               PullTally& tally) {
  constexpr int W = O::Width;
  CosOfAtanScratch s;
  s.ts = ts;
  s.cs = cs;
  int below128 = 0, atanOk = 0, cosOk = 0;
  for (int b = 0; b < count; b += W) below128 |= ReduceStage<O>(b, s) << b;
  // Four lane groups side by side where they fit: this stage is one long chain per group.
  using Four = TwinLanes<TwinLanes<O>>;
  int b = 0;
  for (; b + Four::Width <= count; b += Four::Width) {
    const int ok = CosStage<Four>(b, s);
    atanOk |= (ok & ((1 << Four::Width) - 1)) << b;
    cosOk |= (ok >> Four::Width) << b;
  }
  for (; b < count; b += W) {
    const int ok = CosStage<O>(b, s);
    atanOk |= (ok & ((1 << W) - 1)) << b;
    cosOk |= (ok >> W) << b;
  }
  const int live = (1 << valid) - 1;
  int atanOpen = ~atanOk & below128 & live;
  int cosOpen = ~cosOk & below128 & live & ~atanOpen;
  if (const int others = ~below128 & live; others != 0) {
    int full = 0;
    for (int lane = 0; lane < valid; ++lane) {
      if (((others >> lane) & 1) == 0) continue;
      const double x = ts[lane] < 0 ? -ts[lane] : ts[lane];
      if (x >= AtanTiny && x < AtanHuge) full |= 1 << lane;  // 128 and beyond
      else cs[lane] = CosOfAtanOutside(ts[lane]);
    }
    for (int b = 0; b < count; b += W) {
      const int mine = (full >> b) & ((1 << W) - 1);
      if (mine == 0) continue;
      alignas(64) double c[W], a[W];
      int ao, co;
      V<O> av;
      O::Store(c, CosOfAtanFull<O>(O::Load(ts + b), av, ao, co));
      O::Store(a, av);
      for (int l = 0; l < W; ++l)
        if ((mine >> l) & 1) cs[b + l] = c[l], s.ah[b + l] = a[l];
      atanOpen |= (ao & mine) << b;
      cosOpen |= (co & mine) << b;
    }
  }
  if ((atanOpen | cosOpen) != 0) {
    // Rare: lanes whose rounding the fast path could not decide. Cos is even: |a| will do.
    for (int lane = 0; lane < valid; ++lane) {
      if (((atanOpen | cosOpen) >> lane) & 1)
        cs[lane] = Cos((atanOpen >> lane) & 1 ? AtanByMpfr(ts[lane]) : s.ah[lane]);
    }
    tally.atanFallbacks += std::popcount(static_cast<unsigned>(atanOpen));
    tally.cosFallbacks += std::popcount(static_cast<unsigned>(cosOpen));
  }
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
  alignas(64) double ts[StepBlockLanes], ss[StepBlockLanes], cs[StepBlockLanes];
  const V<O> xi = O::Set(xs0), yi = O::Set(ys0), zi = O::Set(zs0);
  const V<O> g = O::Set(gravity);
  for (int b = 0; b < count; b += W) {
    V<O> dx, dy, dz;
    Differences<O>(xi, yi, zi, xs + b, ys + b, zs + b, dx, dy, dz);
    O::Store(ts + b, dy / dx);
    O::Store(ss + b, g / ((dx * dx + dy * dy) + dz * dz));
  }
  CosOfAtanRow<O>(ts, count, valid, cs, tally);
  for (int b = 0; b < count; b += W) {
    V<O> dx, dy, dz;
    Differences<O>(xi, yi, zi, xs + b, ys + b, zs + b, dx, dy, dz);
    const V<O> s = O::Load(ss + b);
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

/// sums[b] -= f[a * stride + b] for a = 0..rows-1 in this order, b = 0..cols-1.
template <class O>
GALAXY_LANES void SubtractColumns(const double* f, int stride, int rows, int cols, double* sums) {
  constexpr int W = O::Width;
  constexpr int Groups = StepBlockLanes / W;
  int b = 0;
  if (cols == StepBlockLanes) {
    V<O> c[Groups];
    for (int g = 0; g < Groups; ++g) c[g] = O::Load(sums + g * W);
    for (int a = 0; a < rows; ++a)
      for (int g = 0; g < Groups; ++g) c[g] = c[g] - O::Load(f + a * stride + g * W);
    for (int g = 0; g < Groups; ++g) O::Store(sums + g * W, c[g]);
    b = cols;
  }
  for (; b < cols; ++b) {
    double c = sums[b];
    for (int a = 0; a < rows; ++a) c -= f[a * stride + b];
    sums[b] = c;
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
    if (tile.colFx != nullptr && tile.diagonal) {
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
  if (tile.colFx != nullptr && !tile.diagonal) {
    // Row and column stars differ: the columns take their subtractions after the whole tile,
    // each in ascending order of the row star, with its sums in registers.
    SubtractColumns<O>(tile.fx, tile.stride, tile.rows, tile.cols, tile.colFx);
    SubtractColumns<O>(tile.fy, tile.stride, tile.rows, tile.cols, tile.colFy);
    SubtractColumns<O>(tile.fz, tile.stride, tile.rows, tile.cols, tile.colFz);
  }
}

}  // namespace
}  // namespace galaxy::exact
