#include "core/exact_math.h"

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/scalar_lanes.h"

#define GALAXY_LANES_TARGET
#include "core/exact_math_core.h"

namespace galaxy {
namespace exact {
namespace {

/// Per-thread MPFR variables at double precision, and the exponent range of doubles for the
/// duration of one call (subnormal results are rounded once, to their own precision). MPFR's
/// per-thread caches (pi, for the arctangent) go when the thread ends.
struct Mpfr {
  mpfr_t in, out;
  Mpfr() {
    mpfr_init2(in, 53);
    mpfr_init2(out, 53);
  }
  ~Mpfr() {
    mpfr_clear(in);
    mpfr_clear(out);
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
  }

  template <typename F>
  double Round(double x, F f) {
    const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_set_d(in, x, MPFR_RNDN);
    const int inexact = f(out, in, MPFR_RNDN);
    mpfr_subnormalize(out, inexact, MPFR_RNDN);
    const double result = mpfr_get_d(out, MPFR_RNDN);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return result;
  }
};

Mpfr& ThreadMpfr() {
  thread_local Mpfr m;
  return m;
}

}  // namespace

double AtanByMpfr(double x) { return ThreadMpfr().Round(x, mpfr_atan); }
double CosByMpfr(double x) { return ThreadMpfr().Round(x, mpfr_cos); }

}  // namespace exact

double Atan(double x) {
  using namespace exact;
  const double ax = std::fabs(x);
  if (!(ax >= AtanTiny)) return x;  // |atan x - x| < x^3/3, below half an ulp; NaN stays NaN
  if (ax >= AtanHuge) return std::copysign(PiHalf1, x);
  AtanParts<ScalarLanes> r;
  AtanCore<ScalarLanes, Range::Full>(ax, r);
  if (Decided<ScalarLanes>(r.hi, r.lo, AtanWiden)) return std::copysign(r.hi, x);
  return AtanByMpfr(x);
}

namespace {

// Absolute error of the reduced argument per unit of |r2| + |r3| + |p3|, and per unit of k
// (docs/exact-math.md, "Cosine: reduction").
constexpr double ReductionErrorPerSize = 0x1p-103;
constexpr double ReductionErrorPerK = 0x1p-149;

}  // namespace

double Cos(double x) {
  using namespace exact;
  using L = ScalarLanes;
  const double ax = std::fabs(x);
  if (!(ax < 0x1p30)) return std::isfinite(x) ? CosByMpfr(x) : x - x;
  if (ax < AtanTiny) return 1;  // 1 - x^2/2 lies within half an ulp below 1

  // ax = k pi/2 + r, |r| <= pi/4 (a little more when k is one off): k Reduce1 and k Reduce2 are
  // exact, ax - k Reduce1 is exact (Sterbenz), the rest is summed in double-double.
  const double kf = ax * TwoOverPi + RoundMagic;
  const double k = kf - RoundMagic;
  const int quadrant = static_cast<int>(std::bit_cast<std::uint64_t>(kf) & 3);
  const double r1 = ax - k * Reduce1;
  double r2, e2, p3, q3, r3, e3, rh, rl;
  TwoSum<L>(r1, -(k * Reduce2), r2, e2);
  L::TwoProd(k, Reduce3, p3, q3);
  TwoSum<L>(r2, -p3, r3, e3);
  TwoSum<L>(r3, ((e2 + e3) - q3) - k * Reduce4, rh, rl);
  const double reductionError =
      (std::fabs(r2) + std::fabs(r3) + std::fabs(p3)) * ReductionErrorPerSize +
      k * ReductionErrorPerK;

  // |r| = j/64 + h + hl, |h| <= 2^-7, h exact.
  const bool negative = rh < 0;
  const double ar = std::fabs(rh), al = negative ? -rl : rl;
  const double jf = ar * 64 + RoundMagic;
  const int j = static_cast<int>(L::RoundIndex(jf));
  const double h = ar - (jf - RoundMagic) * 0x1p-6;

  // sin(h + al) = sn + snl and g = 1 - cos(h + al) = gh + gl.
  double w, wl, u, ul, t3, t3l, sn, sne;
  L::TwoProd(h, h, w, wl);
  L::TwoProd(h, w, u, ul);
  const double cubeLo = (ul + h * wl) + (3 * w) * al;
  L::TwoProd(SinS3[0], u, t3, t3l);
  t3l = t3l + (SinS3[0] * cubeLo + SinS3[1] * u);
  const double tail = (u * w) * (SinS5 + w * (SinS7 + w * SinS9));
  FastTwoSum<L>(h, t3, sn, sne);
  const double snl = sne + (al + (t3l + tail));
  const double gh = w * 0.5;
  const double gl = (wl * 0.5 + h * al) - (w * w) * (CosC4 + w * (CosC6 + w * CosC8));

  // sin|r| = S - S g + C sin, cos|r| = C - C g - S sin (S, C: the table's sine and cosine).
  const bool wantSin = (quadrant & 1) != 0;
  const double* row = SinCosTable[j];
  const double bh = wantSin ? row[0] : row[2], bl = wantSin ? row[1] : row[3];
  const double oh = wantSin ? row[2] : row[0], ol = wantSin ? row[3] : row[1];
  double m1, m1e, m2, m2e;
  L::TwoProd(bh, gh, m1, m1e);
  const double m1l = m1e + (bh * gl + bl * gh);
  L::TwoProd(oh, sn, m2, m2e);
  double m2l = m2e + (oh * snl + ol * sn);
  if (!wantSin) m2 = -m2, m2l = -m2l;
  double s1, s1e, s2, s2e, hi, lo;
  TwoSum<L>(bh, m2, s1, s1e);
  TwoSum<L>(s1, -m1, s2, s2e);
  FastTwoSum<L>(s2, (((s1e + s2e) + bl) - m1l) + m2l, hi, lo);

  // cos(k pi/2 + r) = cos r, -sin r, -cos r, sin r; sin r has the sign of r.
  const bool flip = (quadrant == 1 || quadrant == 2) != (wantSin && negative);
  if (RoundsToHi<L>(hi, lo, std::fabs(hi) * CosErrorBound + reductionError))
    return flip ? -hi : hi;
  return CosByMpfr(x);
}

}  // namespace galaxy
