#pragma once
// The arithmetic behind Atan, Cos and the pair kernels, written once over a lane type `O`
// (O::V: one double, two (SSE2) or four (AVX2)) so that every kernel performs the same IEEE-754
// operations in the same order in each lane. fma appears only inside O::TwoProd, whose result
// (the exact product as two doubles) is the same with or without it. docs/exact-math.md gives the
// error analysis that the bounds below rest on.
//
// Include this once per translation unit after defining GALAXY_LANES_TARGET (the instruction set
// attribute of the lanes, or nothing). Everything here has internal linkage, so that code built
// for one instruction set never stands in for another's at link time.
#include <cstdint>

#include "core/exact_math_constants.h"

#define GALAXY_LANES GALAXY_LANES_TARGET inline __attribute__((always_inline))

namespace galaxy::exact {
namespace {

/// Rounds a double below 2^51 in magnitude to a whole number (ties to even) when added and
/// subtracted again; the low bits of the sum hold that number.
constexpr double RoundMagic = 0x1.8p52;

/// Arguments below this have RN(atan t) = t and RN(cos t) = 1; at and above AtanHuge,
/// RN(atan t) = PiHalf1.
constexpr double AtanTiny = 0x1p-27;
constexpr double AtanHuge = 0x1p60;

/// Relative error bounds of the double-double results, proven in docs/exact-math.md and checked
/// by scripts/sollya/exact_math.sollya against the constants above.
constexpr double AtanBound = AtanErrorBound;
constexpr double CosOfAtanBound = CosOfAtanErrorBound;

template <class O>
using V = typename O::V;
template <class O>
using M = typename O::M;

/// s + e = a + b exactly (Knuth).
template <class O>
GALAXY_LANES void TwoSum(V<O> a, V<O> b, V<O>& s, V<O>& e) {
  s = a + b;
  const V<O> bv = s - a;
  e = (a - (s - bv)) + (b - bv);
}

/// s + e = a + b exactly, when the exponent of a is not below that of b (or a is 0).
template <class O>
GALAXY_LANES void FastTwoSum(V<O> a, V<O> b, V<O>& s, V<O>& e) {
  s = a + b;
  e = b - (s - a);
}

/// Whether every real in [hi + lo - bound, hi + lo + bound] rounds to hi: both ends do, and
/// rounding to nearest is monotonic. The two sums lo +- bound may round, but bound carries a
/// margin far above that.
template <class O>
GALAXY_LANES M<O> RoundsToHi(V<O> hi, V<O> lo, V<O> bound) {
  return O::And(O::Eq(hi + (lo + bound), hi), O::Eq(hi + (lo - bound), hi));
}

/// The arctangent of x in [AtanTiny, AtanHuge) as the double-double hi + lo, and what the
/// cosine of its rounded value needs: the branch (x > 1) and psi, which is atan(x) for x <= 1 and
/// pi/2 - atan(x) beyond, each with a small relative error.
template <class O>
struct AtanParts {
  V<O> x;
  M<O> inv;
  V<O> psiHi, psiLo;
  V<O> hi, lo;
};

template <class O>
GALAXY_LANES void AtanCore(V<O> x, AtanParts<O>& r) {
  const V<O> one = O::Set(1.0);
  r.x = x;
  const M<O> inv = O::Gt(x, one);
  const M<O> big = O::Ge(x, O::Set(128.0));
  r.inv = inv;

  // Breakpoint c and its table row: the nearest k/64 up to 1, x cut to its first 7 bits up to
  // 128, none beyond (atan(x) = pi/2 - atan(1/x)). Either way v below is at most 2^-7.
  const V<O> kf = x * O::Set(64.0) + O::Set(RoundMagic);
  const V<O> c = O::Select(inv, O::KeepTop7Bits(x), (kf - O::Set(RoundMagic)) * O::Set(0x1p-6));
  const typename O::I row = O::SelectIndex(
      inv, O::SelectIndex(big, O::ConstIndex(513), O::MidIndex(x)), O::RoundIndex(kf));
  V<O> tHi, tLo;
  O::GatherPair(AtanTable, row, tHi, tLo);

  // v = (x - c) / (1 + x c), or -1 / x beyond 128; x - c is exact.
  const V<O> num = O::Select(big, O::Set(-1.0), x - c);
  V<O> p, pe, d, de;
  O::TwoProd(x, c, p, pe);
  FastTwoSum<O>(O::Select(inv, p, one), O::Select(inv, one, p), d, de);  // x c > 1 iff x > 1
  const V<O> denHi = O::Select(big, x, d);
  const V<O> denLo = O::Select(big, O::Set(0.0), de + pe);
  const V<O> y = one / denHi;
  const V<O> q = num * y;
  V<O> p2, pe2;
  O::TwoProd(q, denHi, p2, pe2);
  const V<O> qLo = (((num - p2) - pe2) - q * denLo) * y;

  // atan(v) = v + A3 v^3 + v^5 (A5 + A7 v^2 + A9 v^4), the cube and A3 v^3 in double-double.
  V<O> w, wLo, u, uLo, t3, t3Lo;
  O::TwoProd(q, q, w, wLo);
  O::TwoProd(q, w, u, uLo);
  const V<O> cubeLo = (uLo + q * wLo) + (O::Set(3.0) * w) * qLo;
  O::TwoProd(O::Set(AtanA3[0]), u, t3, t3Lo);
  t3Lo = t3Lo + (O::Set(AtanA3[0]) * cubeLo + O::Set(AtanA3[1]) * u);
  const V<O> tail = (u * w) * (O::Set(AtanA5) + w * (O::Set(AtanA7) + w * O::Set(AtanA9)));
  V<O> s, se;
  FastTwoSum<O>(q, t3, s, se);
  const V<O> lo = se + (qLo + (t3Lo + tail));

  // psi = T + sigma atan(v), sigma = -1 beyond 1.
  // |T| > |atan v| unless T = 0, so the sums below need no TwoSum.
  V<O> ph, pl;
  FastTwoSum<O>(tHi, O::NegateIf(inv, s), ph, pl);
  pl = pl + (tLo + O::NegateIf(inv, lo));
  FastTwoSum<O>(ph, pl, r.psiHi, r.psiLo);

  // atan(x) = psi, or pi/2 - psi.
  V<O> th, tl;
  FastTwoSum<O>(O::Select(inv, O::Set(PiHalf1), O::Set(0.0)), O::NegateIf(inv, r.psiHi), th, tl);
  tl = tl + (O::Select(inv, O::Set(PiHalf2), O::Set(0.0)) + O::NegateIf(inv, r.psiLo));
  FastTwoSum<O>(th, tl, r.hi, r.lo);
}

/// cos(a) as a double-double for a = RN(atan(x)) (that is, a = r.hi once the rounding test has
/// passed), from cos(a) = (cos d - x sin d) / sqrt(1 + x^2) with d = a - atan(x): |d| is below an
/// ulp of a, so cos d - x sin d = 1 - x d to far beyond double-double accuracy. d comes from psi
/// and the exact a, never from a difference of two values near pi/2.
template <class O>
GALAXY_LANES void CosOfAtanCore(const AtanParts<O>& r, V<O> a, V<O>& hi, V<O>& lo) {
  const V<O> one = O::Set(1.0);
  const V<O> x = r.x;
  const M<O> inv = r.inv;
  // d = (a - pi/2) + psi beyond 1, a - psi up to 1; a - PiHalf1 is exact (a >= pi/4 there).
  // Near pi/2, a - PiHalf1, psi and PiHalf2 are all about as large as d: each is summed exactly.
  V<O> s1, e1, dh, e2;
  TwoSum<O>(a - O::Select(inv, O::Set(PiHalf1), O::Set(0.0)), -O::NegateIf(inv, r.psiHi), s1, e1);
  TwoSum<O>(s1, -O::Select(inv, O::Set(PiHalf2), O::Set(0.0)), dh, e2);
  const V<O> dl = (e1 + e2) + (-O::NegateIf(inv, r.psiLo) -
                               O::Select(inv, O::Set(PiHalf3), O::Set(0.0)));
  // 1 - x d.
  V<O> m, me, vh, vl;
  O::TwoProd(x, dh, m, me);
  TwoSum<O>(one, -m, vh, vl);
  vl = vl - (me + x * dl);
  // 1 / sqrt(1 + x^2): one Newton step from the double estimate, with e = 1 - Q r0^2 exact
  // enough (1 - n is exact: n is within 2^-50 of 1).
  V<O> sq, sqe, qh, ql;
  O::TwoProd(x, x, sq, sqe);
  FastTwoSum<O>(O::Select(inv, sq, one), O::Select(inv, one, sq), qh, ql);
  ql = ql + sqe;
  const V<O> r0 = one / O::Sqrt(qh);
  V<O> g, ge, n, ne;
  O::TwoProd(r0, r0, g, ge);
  O::TwoProd(qh, g, n, ne);
  const V<O> e = (one - n) - (ne + (qh * ge + ql * g));
  const V<O> rLo = r0 * (e * O::Set(0.5));
  // (1 / sqrt(1 + x^2)) (1 - x d).
  V<O> ch, cl;
  O::TwoProd(r0, vh, ch, cl);
  cl = cl + (r0 * vl + rLo * vh);
  FastTwoSum<O>(ch, cl, hi, lo);
}

/// RN(cos(RN(atan t))) in every lane where the rounding tests decide it (and for every tiny,
/// huge or NaN t). The lanes they leave open are marked in the bit masks, with RN(atan |t|) in
/// `atanOut` where only the cosine is open (the cosine is even).
template <class O>
GALAXY_LANES V<O> CosOfAtan(V<O> t, V<O>& atanOut, int& atanOpen, int& cosOpen) {
  const V<O> one = O::Set(1.0);
  const V<O> x = O::Abs(t);
  const M<O> general = O::And(O::Ge(x, O::Set(AtanTiny)), O::Lt(x, O::Set(AtanHuge)));
  AtanParts<O> r;
  AtanCore<O>(O::Select(general, x, one), r);  // other lanes get a harmless argument
  const M<O> atanOk = RoundsToHi<O>(r.hi, r.lo, r.hi * O::Set(AtanBound));
  V<O> ch, cl;
  CosOfAtanCore<O>(r, r.hi, ch, cl);
  const M<O> cosOk = RoundsToHi<O>(ch, cl, ch * O::Set(CosOfAtanBound));
  atanOut = r.hi;
  atanOpen = O::Bits(O::AndNot(atanOk, general));
  cosOpen = O::Bits(O::AndNot(cosOk, general)) & ~atanOpen;
  // Tiny t: atan t = t, cos = 1. Huge: PiHalf1 and its cosine. NaN: NaN (x itself).
  return O::Select(general, ch,
                   O::Select(O::Lt(x, O::Set(AtanTiny)), one,
                             O::Select(O::Ge(x, O::Set(AtanHuge)), O::Set(CosPiHalf1), x)));
}

}  // namespace
}  // namespace galaxy::exact
