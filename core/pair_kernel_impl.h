#pragma once
// The pair pulls over a lane type (see exact_math_core.h): included once by each kernel's
// translation unit after GALAXY_LANES_TARGET is defined.
#include <bit>
#include <cstdint>

#include "core/exact_math.h"
#include "core/exact_math_core.h"
#include "core/gravity.h"
#include "core/pair_kernel.h"

namespace galaxy::exact {
namespace {

/// Columns of a tile.
constexpr int StepBlockLanes = 16;

/// Pairs the passes take at once: four tile rows. Each pass is a loop over independent lane
/// groups; the more of them, the more of one group's long chain the core hides behind the others.
constexpr int PassLanes = 64;

/// One bit per lane of a pass.
using LaneBits = std::uint64_t;

/// The bits of lanes first..first+count-1.
constexpr LaneBits LaneRange(int first, int count) {
  return (count >= 64 ? ~LaneBits{0} : (LaneBits{1} << count) - 1) << first;
}

/// The differences of PairPull's first two steps.
template <class O>
GALAXY_LANES void Differences(V<O> xi, V<O> yi, V<O> zi, const double* xs, const double* ys,
                              const double* zs, V<O>& dx, V<O>& dy, V<O>& dz) {
  dx = xi - O::Load(xs);
  dx = O::Select(O::Eq(dx, O::Set(0.0)), O::Set(ZeroDxSubstitute), dx);
  dy = yi - O::Load(ys);
  dz = zi - O::Load(zs);
}

/// What the stages of CosOfAtans hand on, lane by lane.
struct CosOfAtanScratch {
  alignas(64) double xs[PassLanes], tHi[PassLanes], tLo[PassLanes];
  alignas(64) double q[PassLanes], qLo[PassLanes];
  alignas(64) double qh[PassLanes], ql[PassLanes], root[PassLanes];
  alignas(64) double ah[PassLanes], al[PassLanes], ihHi[PassLanes], ihHalf[PassLanes];
};

/// The reduction of the arctangent and the start of 1 / sqrt(1 + x^2), for the quotients below
/// 128; returns which lanes have one.
template <class O>
GALAXY_LANES int ReduceStage(V<O> t, int b, CosOfAtanScratch& s) {
  V<O> x = O::Abs(t);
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

/// The arctangent, and 1 / sqrt(1 + x^2) from the square root the reduction started. Its
/// rounding test waits for the cosine's stage, whose short chains hide it.
template <class O>
GALAXY_LANES void AtanStage(int b, CosOfAtanScratch& s) {
  const AtanReduced<O> a{O::Load(s.tHi + b), O::Load(s.tLo + b), O::Load(s.q + b),
                         O::Load(s.qLo + b)};
  AtanParts<O> r;
  AtanFinish<O, Range::Below128>(O::Load(s.xs + b), a, r);
  O::Store(s.ah + b, r.hi);
  O::Store(s.al + b, r.lo);
  V<O> ihHi, ihHalf;
  InvHypotFinish<O>({O::Load(s.qh + b), O::Load(s.ql + b), O::Load(s.root + b)}, ihHi, ihHalf);
  O::Store(s.ihHi + b, ihHi);
  O::Store(s.ihHalf + b, ihHalf);
}

/// The arctangent's rounding test (the lanes that passed it in atanOk), the cosine of the
/// rounded arctangent, stored at cs + b, and its rounding test; returns the lanes that passed
/// that.
template <class O>
GALAXY_LANES int CosStage(double* cs, int b, CosOfAtanScratch& s, int& atanOk) {
  const AtanParts<O> r{O::Load(s.ah + b), O::Load(s.al + b), O::Set(0.0)};
  atanOk = O::Bits(Decided<O>(r.hi, r.lo, AtanWiden));
  V<O> hi, lo;
  CosOfAtanFinish<O, Range::Below128>(O::Load(s.xs + b), r, O::Load(s.ihHi + b),
                                      O::Load(s.ihHalf + b), hi, lo);
  O::Store(cs + b, hi);
  return O::Bits(Decided<O>(hi, lo, CosOfAtanWiden));
}

/// The lanes the stages left to others: the quotients from 128 on take the full path lane
/// group by lane group, or their fixed values, and those whose rounding the fast path could not
/// decide the slow one; cs[lane] gets each one's value. `below128`, `atanOk` and `cosOk` are
/// the stages' lanes.
template <class O>
GALAXY_LANES void CosOfAtansLeft(const double* ts, LaneBits live, LaneBits below128,
                                 LaneBits atanOk, LaneBits cosOk, double* cs,
                                 CosOfAtanScratch& s, PullTally& tally) {
  constexpr int W = O::Width;
  LaneBits atanOpen = ~atanOk & below128 & live;
  LaneBits cosOpen = ~cosOk & below128 & live & ~atanOpen;
  if (const LaneBits others = ~below128 & live; others != 0) {
    LaneBits full = 0;
    for (LaneBits m = others; m != 0; m &= m - 1) {
      const int lane = std::countr_zero(m);
      const double x = ts[lane] < 0 ? -ts[lane] : ts[lane];
      if (x >= AtanTiny && x < AtanHuge) full |= LaneBits{1} << lane;  // 128 and beyond
      else cs[lane] = CosOfAtanOutside(ts[lane]);
    }
    while (full != 0) {
      const int b = std::countr_zero(full) / W * W;
      const LaneBits mine = (full >> b) & LaneRange(0, W);
      full &= ~LaneRange(b, W);
      alignas(64) double c[W], a[W];
      int ao, co;
      V<O> av;
      O::Store(c, CosOfAtanFull<O>(O::Load(ts + b), av, ao, co));
      O::Store(a, av);
      for (int l = 0; l < W; ++l)
        if ((mine >> l) & 1) cs[b + l] = c[l], s.ah[b + l] = a[l];
      atanOpen |= (static_cast<LaneBits>(ao) & mine) << b;
      cosOpen |= (static_cast<LaneBits>(co) & mine) << b;
    }
  }
  if ((atanOpen | cosOpen) != 0) {
    // Rare: lanes whose rounding the fast path could not decide. Cos is even: |a| will do.
    for (LaneBits m = atanOpen | cosOpen; m != 0; m &= m - 1) {
      const int lane = std::countr_zero(m);
      cs[lane] = Cos((atanOpen >> lane) & 1 ? AtanByMpfr(ts[lane]) : s.ah[lane]);
    }
    tally.atanFallbacks += std::popcount(atanOpen);
    tally.cosFallbacks += std::popcount(cosOpen);
  }
}

/// c = RN(cos(RN(atan t))) for `count` quotients t (a multiple of the width, at most
/// PassLanes), `live` the lanes that count. The quotients below 128 go through three stages,
/// each over all of them, so that each stage's dependency chains are short enough for the core
/// to overlap those of several lane groups; the others (about 1 in 200 in a galaxy) take the
/// full path lane group by lane group, or their fixed values. Every lane's result and whether
/// it falls back depend on its quotient alone, whatever the width. Padding lanes are computed
/// but never fall back or count.
/// With `strengths` set, its values r^2 become gravity / r^2 in the cosine's stage: that
/// division depends on nothing the stage computes, and the stage leaves the divider idle, where
/// the quotients' pass is bound by it.
template <class O>
GALAXY_LANES void CosOfAtans(const double* ts, int count, LaneBits live, double* cs,
                             PullTally& tally, double* strengths = nullptr, double gravity = 0) {
  constexpr int W = O::Width;
  CosOfAtanScratch s;
  LaneBits below128 = 0, atanOk = 0, cosOk = 0;
  for (int b = 0; b < count; b += W)
    below128 |= static_cast<LaneBits>(ReduceStage<O>(O::Load(ts + b), b, s)) << b;
  const V<O> g = O::Set(gravity);
  for (int b = 0; b < count; b += W) AtanStage<O>(b, s);
  for (int b = 0; b < count; b += W) {
    if (strengths != nullptr) O::Store(strengths + b, g / O::Load(strengths + b));
    int a;
    cosOk |= static_cast<LaneBits>(CosStage<O>(cs, b, s, a)) << b;
    atanOk |= static_cast<LaneBits>(a) << b;
  }
  CosOfAtansLeft<O>(ts, live, below128, atanOk, cosOk, cs, s, tally);
}

/// The pulls of row stars 0..rows-1 (at rx[a], ry[a], rz[a]) on column stars 0..cols-1 (cols a
/// multiple of the width, rows * cols at most PassLanes) into f[a * stride + b], in three passes
/// over all of them so that few values live across the long cosine: t = dy / dx and r^2, then
/// c = RN(cos(RN(atan t))) (with the strength s = gravity / r^2 in its last stage), then the
/// pulls. Only `live` lanes (a * cols + b) count.
template <class O>
GALAXY_LANES void PassPulls(const double* rx, const double* ry, const double* rz, int rows,
                            const double* cx, const double* cy, const double* cz, int cols,
                            double* fx, double* fy, double* fz, int stride, LaneBits live,
                            double gravity, PullTally& tally) {
  constexpr int W = O::Width;
  alignas(64) double ts[PassLanes], ss[PassLanes], cs[PassLanes];
  // The differences are kept for the third pass: loading them back costs the floating-point
  // pipes nothing, recomputing them five operations a lane group.
  alignas(64) double dxs[PassLanes], dys[PassLanes], dzs[PassLanes];
  for (int a = 0; a < rows; ++a) {
    const V<O> xi = O::Set(rx[a]), yi = O::Set(ry[a]), zi = O::Set(rz[a]);
    for (int b = 0; b < cols; b += W) {
      V<O> dx, dy, dz;
      Differences<O>(xi, yi, zi, cx + b, cy + b, cz + b, dx, dy, dz);
      const int at = a * cols + b;
      O::Store(dxs + at, dx);
      O::Store(dys + at, dy);
      O::Store(dzs + at, dz);
      O::Store(ts + at, dy / dx);
      O::Store(ss + at, (dx * dx + dy * dy) + dz * dz);
    }
  }
  CosOfAtans<O>(ts, rows * cols, live, cs, tally, ss, gravity);
  for (int a = 0; a < rows; ++a) {
    for (int b = 0; b < cols; b += W) {
      const V<O> dx = O::Load(dxs + a * cols + b), dy = O::Load(dys + a * cols + b),
                 dz = O::Load(dzs + a * cols + b);
      V<O> f = O::Load(cs + a * cols + b) * O::Load(ss + a * cols + b);
      V<O> fyv = O::Abs((dy * f) / dx);
      V<O> fzv = O::Abs((dz * f) / dx);
      fzv = O::NegateIf(O::Gt(dz, O::Set(0.0)), fzv);
      fyv = O::NegateIf(O::Gt(dy, O::Set(0.0)), fyv);
      f = O::NegateIf(O::Gt(dx, O::Set(0.0)), f);
      O::Store(fx + a * stride + b, f);
      O::Store(fy + a * stride + b, fyv);
      O::Store(fz + a * stride + b, fzv);
    }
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

/// sums[a] += f[a * stride + b] for b = 0..cols-1 in this order, a = 0..rows-1: each lane holds
/// one row star's sum, and a block of W rows and W columns, turned over in registers
/// (O::Transpose), hands it its pulls one column after the other. The same additions in the same
/// order as one row after the other, without a chain of dependent additions per pair.
template <class O>
GALAXY_LANES void AddRows(const double* f, int stride, int rows, int cols, double* sums) {
  constexpr int W = O::Width;
  int a = 0;
  if (cols % W == 0)
    for (; a + W <= rows; a += W) {
      V<O> s = O::Load(sums + a);
      for (int b = 0; b < cols; b += W) {
        V<O> block[W];
        for (int l = 0; l < W; ++l) block[l] = O::Load(f + (a + l) * stride + b);
        O::Transpose(block);
        for (int l = 0; l < W; ++l) s = s + block[l];
      }
      O::Store(sums + a, s);
    }
  for (; a < rows; ++a) {
    double x = sums[a];
    for (int b = 0; b < cols; ++b) x += f[a * stride + b];
    sums[a] = x;
  }
}

/// The row star's sums of its pulls f[0..count-1], in this order.
template <class O>
GALAXY_LANES void AddRow(const double* fx, const double* fy, const double* fz, int count,
                         double& sx, double& sy, double& sz) {
  double x = sx, y = sy, z = sz;
  for (int b = 0; b < count; ++b) x += fx[b], y += fy[b], z += fz[b];
  sx = x, sy = y, sz = z;
}

/// What a lone thread adds for row star a of the tile once its pulls are there: its own sums, and
/// on the diagonal the subtractions of its column stars (those below in the tile come later, so
/// each star still takes its subtractions before its additions, in ascending order).
template <class O>
GALAXY_LANES void ApplyRow(const PullTile& tile, int a) {
  constexpr int W = O::Width;
  const int first = tile.diagonal ? a + 1 : 0;
  const int count = tile.cols - first;
  if (count <= 0) return;
  const double* fx = tile.fx + a * tile.stride + first;
  const double* fy = tile.fy + a * tile.stride + first;
  const double* fz = tile.fz + a * tile.stride + first;
  if (tile.rowFx != nullptr)
    AddRow<O>(fx, fy, fz, count, tile.rowFx[a], tile.rowFy[a], tile.rowFz[a]);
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

/// The sums of an off-diagonal tile whose pulls are computed: each row star adds its pulls in
/// ascending order of the column star, each column star subtracts them in ascending order of the
/// row star.
template <class O>
GALAXY_LANES void TileSumsWith(const PullTile& tile) {
  AddRows<O>(tile.fx, tile.stride, tile.rows, tile.cols, tile.rowFx);
  AddRows<O>(tile.fy, tile.stride, tile.rows, tile.cols, tile.rowFy);
  AddRows<O>(tile.fz, tile.stride, tile.rows, tile.cols, tile.rowFz);
  SubtractColumns<O>(tile.fx, tile.stride, tile.rows, tile.cols, tile.colFx);
  SubtractColumns<O>(tile.fy, tile.stride, tile.rows, tile.cols, tile.colFy);
  SubtractColumns<O>(tile.fz, tile.stride, tile.rows, tile.cols, tile.colFz);
}

template <class O>
GALAXY_LANES void TilePullsWith(const PullTile& tile, PullTally& tally) {
  constexpr int W = O::Width;
  constexpr int Rows = PassLanes / StepBlockLanes;
  constexpr int N = StepBlockLanes;
  if (!tile.diagonal && tile.rows == N && tile.cols == N) {
    // A whole tile (nearly all of them), Rows rows to a pass; the sizes known here let the
    // compiler unroll the loops.
    for (int a = 0; a < N; a += Rows) {
      const int at = a * tile.stride;
      PassPulls<O>(tile.rowX + a, tile.rowY + a, tile.rowZ + a, Rows, tile.colX, tile.colY,
                   tile.colZ, N, tile.fx + at, tile.fy + at, tile.fz + at, tile.stride,
                   LaneRange(0, PassLanes), tile.gravity, tally);
    }
    tally.pulls += N * N;
    // Row and column stars differ, so the row sums may wait for the whole tile too; each row
    // star still takes its pulls in ascending order of the column star.
    if (tile.rowFx != nullptr) {
      AddRows<O>(tile.fx, tile.stride, N, N, tile.rowFx);
      AddRows<O>(tile.fy, tile.stride, N, N, tile.rowFy);
      AddRows<O>(tile.fz, tile.stride, N, N, tile.rowFz);
    }
    if (tile.colFx != nullptr) {
      // Row and column stars differ: the columns take their subtractions after the whole tile,
      // each in ascending order of the row star, with its sums in registers.
      SubtractColumns<O>(tile.fx, tile.stride, N, N, tile.colFx);
      SubtractColumns<O>(tile.fy, tile.stride, N, N, tile.colFy);
      SubtractColumns<O>(tile.fz, tile.stride, N, N, tile.colFz);
    }
    return;
  }
  if (!tile.diagonal && tile.cols == N) {
    // Whole rows, Rows of them to a pass.
    for (int a = 0; a < tile.rows; a += Rows) {
      const int n = tile.rows - a < Rows ? tile.rows - a : Rows;
      const int at = a * tile.stride;
      PassPulls<O>(tile.rowX + a, tile.rowY + a, tile.rowZ + a, n, tile.colX, tile.colY,
                   tile.colZ, N, tile.fx + at, tile.fy + at, tile.fz + at, tile.stride,
                   LaneRange(0, n * N), tile.gravity, tally);
      tally.pulls += n * N;
      for (int r = a; r < a + n; ++r) ApplyRow<O>(tile, r);
    }
  } else {
    // Row by row, each padded to whole lane vectors with copies of its last star.
    for (int a = 0; a < tile.rows; ++a) {
      const int first = tile.diagonal ? a + 1 : 0;
      const int count = tile.cols - first;
      if (count <= 0) continue;
      const int whole = (count + W - 1) / W * W;
      alignas(64) double x[StepBlockLanes + W], y[StepBlockLanes + W], z[StepBlockLanes + W];
      alignas(64) double px[StepBlockLanes + W], py[StepBlockLanes + W], pz[StepBlockLanes + W];
      for (int l = 0; l < whole; ++l) {
        const int from = first + (l < count ? l : count - 1);
        x[l] = tile.colX[from];
        y[l] = tile.colY[from];
        z[l] = tile.colZ[from];
      }
      PassPulls<O>(tile.rowX + a, tile.rowY + a, tile.rowZ + a, 1, x, y, z, whole, px, py, pz, 0,
                   LaneRange(0, count), tile.gravity, tally);
      const int at = a * tile.stride + first;
      for (int l = 0; l < count; ++l) {
        tile.fx[at + l] = px[l];
        tile.fy[at + l] = py[l];
        tile.fz[at + l] = pz[l];
      }
      tally.pulls += count;
      ApplyRow<O>(tile, a);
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

/// out = a b + c, a b - d and d - a b, lane by lane, for in = a, b, c, d (Width lanes each),
/// written as the kernels write their sums of products. Built as the kernels must be, each is two
/// roundings, the product's and the sum's; a compiler told to contract them into fused
/// multiply-adds rounds once, and the exact products every kernel rests on no longer hold
/// (core/contraction.h tells the two apart).
template <class O>
GALAXY_LANES void ProductSums(const double* in, double* out) {
  constexpr int W = O::Width;
  alignas(64) double v[4 * W];
  for (int k = 0; k < 4 * W; ++k) v[k] = in[k];
  // Before each sum the compiler is told that the values may have changed, so it can neither
  // fold a sum at compile time (where it would round twice whatever the code does at run time)
  // nor compute the product once for all three sums, which it would then leave unfused.
  asm volatile("" : : "r"(v) : "memory");
  O::Store(out, O::Load(v) * O::Load(v + W) + O::Load(v + 2 * W));
  asm volatile("" : : "r"(v) : "memory");
  O::Store(out + W, O::Load(v) * O::Load(v + W) - O::Load(v + 3 * W));
  asm volatile("" : : "r"(v) : "memory");
  O::Store(out + 2 * W, O::Load(v + 3 * W) - O::Load(v) * O::Load(v + W));
}

}  // namespace
}  // namespace galaxy::exact
