#pragma once
// The arithmetic behind Atan, Cos and the pair kernels, written once over a lane type `O`
// (O::V: one double, two (SSE2) or four (AVX2)) so that every kernel performs the same IEEE-754
// operations in the same order in each lane. fma appears only inside O::TwoProd (the exact
// product as two doubles) and O::MinusProduct (one rounding of c - a b where c - RN(a b) is
// exact), whose results are the same with or without it. docs/exact-math.md gives the error
// analysis that the bounds below rest on.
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
constexpr double AtanHuge = 0x1p53;

/// The rounding tests' factors for lo (docs/exact-math.md), each proven for relative errors up
/// to a bound that scripts/sollya/exact_math.sollya checks against the proven errors.
constexpr double AtanWiden = AtanTestWiden;
constexpr double CosOfAtanWiden = CosOfAtanTestWiden;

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
/// margin far above that. (Cos, whose reduction adds an absolute error.)
template <class O>
GALAXY_LANES M<O> RoundsToHi(V<O> hi, V<O> lo, V<O> bound) {
  return O::And(O::Eq(hi + (lo + bound), hi), O::Eq(hi + (lo - bound), hi));
}

/// Whether hi is RN(f) for every f within the proven relative error of hi + lo: lo enlarged by
/// `widen` (1 + 2^-k, docs/exact-math.md "The rounding tests") still rounds back to hi.
template <class O>
GALAXY_LANES M<O> Decided(V<O> hi, V<O> lo, double widen) {
  return O::Eq(hi + lo * O::Set(widen), hi);
}

/// The arguments a path of the arctangent and its cosine takes: x below 128 (what nearly every
/// pair of the step has), or every x from AtanTiny up to AtanHuge. Below 128 the cosine needs
/// atan(x) - RN(atan x) to no more than double-double accuracy; beyond, where atan(x) comes
/// close to pi/2, the rounding errors of atan(x) itself are carried along.
enum class Range { Below128, Full };

/// The first half of the arctangent: the table row T = tHi + tLo, atan of the breakpoint, and
/// the reduced argument v = q + qLo, atan(x) = T + atan(v).
template <class O>
struct AtanReduced {
  V<O> tHi, tLo, q, qLo;
};

template <class O, Range R>
GALAXY_LANES void AtanReduce(V<O> x, AtanReduced<O>& a) {
  const V<O> one = O::Set(1.0);

  // Breakpoint c, x cut to its first 8 bits, and its row T = atan(c); pi/2 (c infinite) from 128
  // on. One rule for every x from 2^-27 on: c <= x < c (1 + 2^-7), so 0 <= v below is at most
  // 2^-7 c / (1 + c^2) <= 2^-8.
  const V<O> c = O::KeepBreakpointBits(x);
  V<O> rowOf = x;
  if constexpr (R == Range::Full) rowOf = O::Min(x, O::Set(128.0));  // the row of pi/2 beyond
  O::GatherPair(AtanTable, O::AtanRow(rowOf), a.tHi, a.tLo);

  // v = (x - c) / (1 + x c), or -1 / x beyond 128; x - c is exact, and so is num - RN(q den).
  V<O> num = x - c;
  V<O> p, pe, den, denLo;
  O::TwoProd(x, c, p, pe);
  FastTwoSum<O>(O::Max(p, one), O::Min(p, one), den, denLo);  // the larger first
  denLo = denLo + pe;
  if constexpr (R == Range::Full) {
    const M<O> big = O::Ge(x, O::Set(128.0));
    num = O::Select(big, O::Set(-1.0), num);
    den = O::Select(big, x, den);
    denLo = O::Select(big, O::Set(0.0), denLo);
  }
  const V<O> y = one / den;
  a.q = num * y;
  a.qLo = (O::MinusProduct(num, a.q, den) - a.q * denLo) * y;
}

/// The arctangent as the double-double hi + lo, and `rest`, the rounding errors that hi + lo
/// leaves out (Range::Full; 0 below 128): atan(x) = hi + lo + rest up to the table's and the
/// polynomial's errors.
template <class O>
struct AtanParts {
  V<O> hi, lo, rest;
};

template <class O, Range R>
GALAXY_LANES void AtanFinish(V<O> x, const AtanReduced<O>& a, AtanParts<O>& r) {
  const V<O> q = a.q, qLo = a.qLo;
  // atan(x) = T + atan(v), and |T| > |atan v|: the first sum below is exact.
  V<O> th, tl;
  if constexpr (R == Range::Below128) {
    // atan(v) = v + v^3 (B3 + v^2 (B5 + v^2 B7)) with v = q + qLo, in double but for v itself:
    // v is below 2^-8 and 2^-7 atan(x), so the cube's roundings count 2^-75.4 of atan(x) at most.
    // The term in qLo (the latest) is added last: 3 B3 q^2 qLo + qLo = kappa qLo.
    const V<O> w = q * q;
    const V<O> kappa = O::Set(1.0) + O::Set(AtanB3Times3) * w;
    const V<O> p = (q * w) * (O::Set(AtanB3) + w * (O::Set(AtanB5) + w * O::Set(AtanB7)));
    FastTwoSum<O>(a.tHi, q, th, tl);
    FastTwoSum<O>(th, (tl + a.tLo) + (kappa * qLo + p), r.hi, r.lo);
    r.rest = O::Set(0.0);
  } else {
    // atan(v) = v + A3 v^3 + v^5 (A5 + A7 v^2 + A9 v^4) as s + sl: the cube and A3 v^3 in
    // double-double, the terms in qLo (the latest) added last: A3 3 q^2 qLo + qLo = kappa qLo.
    V<O> w, wLo, u, uLo, t3, t3Lo;
    O::TwoProd(q, q, w, wLo);
    O::TwoProd(q, w, u, uLo);
    O::TwoProd(O::Set(AtanA3[0]), u, t3, t3Lo);
    const V<O> kappa = O::Set(1.0) + O::Set(AtanA3Times3) * w;
    const V<O> tail = (u * w) * (O::Set(AtanA5) + w * (O::Set(AtanA7) + w * O::Set(AtanA9)));
    V<O> s, se;
    FastTwoSum<O>(q, t3, s, se);
    const V<O> sl =
        (se + ((t3Lo + (O::Set(AtanA3[0]) * (uLo + q * wLo) + O::Set(AtanA3[1]) * u)) + tail)) +
        kappa * qLo;
    FastTwoSum<O>(a.tHi, s, th, tl);
    // The low parts summed exactly too, what they leave out in rest.
    V<O> m, r1, l, r2;
    TwoSum<O>(a.tLo, sl, m, r1);
    TwoSum<O>(tl, m, l, r2);
    FastTwoSum<O>(th, l, r.hi, r.lo);
    r.rest = (r1 + r2) + O::Select(O::Ge(x, O::Set(128.0)), O::Set(PiHalf3), O::Set(0.0));
  }
}

template <class O, Range R>
GALAXY_LANES void AtanCore(V<O> x, AtanParts<O>& r) {
  AtanReduced<O> a;
  AtanReduce<O, R>(x, a);
  AtanFinish<O, R>(x, a, r);
}

/// 1 + x^2 = qh + ql and RN(sqrt(qh)), the first half of InvHypot (the square root takes long:
/// the pair kernels use it a stage later).
template <class O>
struct InvHypotStarted {
  V<O> qh, ql, root;
};

template <class O>
GALAXY_LANES void InvHypotStart(V<O> x, InvHypotStarted<O>& h) {
  const V<O> one = O::Set(1.0);
  V<O> sq, sqe;
  O::TwoProd(x, x, sq, sqe);
  FastTwoSum<O>(O::Max(sq, one), O::Min(sq, one), h.qh, h.ql);
  h.ql = h.ql + sqe;
  h.root = O::Sqrt(h.qh);
}

/// 1 / sqrt(1 + x^2) = cos(atan x) as hi (1 + half): one Newton step from the double estimate
/// hi, with e = 1 - Q hi^2 exact enough (1 - RN(qh g) is exact: qh g is within 2^-50 of 1).
template <class O>
GALAXY_LANES void InvHypotFinish(const InvHypotStarted<O>& h, V<O>& hi, V<O>& half) {
  const V<O> one = O::Set(1.0);
  hi = one / h.root;
  V<O> g, ge;
  O::TwoProd(hi, hi, g, ge);
  const V<O> e = O::MinusProduct(one, h.qh, g) - (h.qh * ge + h.ql * g);
  half = e * O::Set(0.5);
}

/// cos(a) as a double-double for a = RN(atan(x)) = r.hi (once the rounding test has passed),
/// from cos(a) = (cos d - x sin d) / sqrt(1 + x^2) with d = a - atan(x) = -(r.lo + r.rest):
/// |d| is below an ulp of a, so cos d - x sin d = 1 - x d to far beyond double-double accuracy.
/// ihHi (1 + ihHalf) is InvHypotFinish's 1 / sqrt(1 + x^2).
template <class O, Range R>
GALAXY_LANES void CosOfAtanFinish(V<O> x, const AtanParts<O>& r, V<O> ihHi, V<O> ihHalf,
                                  V<O>& hi, V<O>& lo) {
  if constexpr (R == Range::Below128) {
    // ihHi (1 + ihHalf) (1 + x lo), |x lo| < 2^-46: the product of the small parts and the
    // roundings of theirs are far below what counts.
    FastTwoSum<O>(ihHi, ihHi * (ihHalf + x * r.lo), hi, lo);
  } else {
    const V<O> ihLo = ihHi * ihHalf;
    // W = 1 - x d = 1 + x lo + x rest. x lo is below 1 in magnitude (x < 2^53), so 1 goes first.
    V<O> m, me, wh, wl;
    O::TwoProd(x, r.lo, m, me);
    FastTwoSum<O>(O::Set(1.0), m, wh, wl);
    wl = wl + (me + x * r.rest);
    V<O> ch, cl;
    O::TwoProd(ihHi, wh, ch, cl);
    cl = cl + (ihHi * wl + ihLo * wh);
    FastTwoSum<O>(ch, cl, hi, lo);
  }
}

template <class O, Range R>
GALAXY_LANES void CosOfAtanCore(V<O> x, const AtanParts<O>& r, V<O>& hi, V<O>& lo) {
  InvHypotStarted<O> h;
  InvHypotStart<O>(x, h);
  V<O> ihHi, ihHalf;
  InvHypotFinish<O>(h, ihHi, ihHalf);
  CosOfAtanFinish<O, R>(x, r, ihHi, ihHalf, hi, lo);
}

/// RN(cos(RN(atan t))) for the arguments the fast paths leave out: tiny t has atan t = t and
/// cosine 1; huge t PiHalf1 and its cosine; NaN NaN.
inline double CosOfAtanOutside(double t) {
  const double x = t < 0 ? -t : t;
  return x < AtanTiny ? 1 : x >= AtanHuge ? CosPiHalf1 : x;
}

/// RN(cos(RN(atan t))) in every lane of O, or the lanes the rounding tests leave open marked
/// in the bit masks, with RN(atan |t|) in `atanOut` where only the cosine is open (the cosine is
/// even). The kernels' fast path takes quotients below 128; this takes the others.
template <class O>
GALAXY_LANES V<O> CosOfAtanFull(V<O> t, V<O>& atanOut, int& atanOpen, int& cosOpen) {
  const V<O> x = O::Abs(t);
  const M<O> general = O::And(O::Ge(x, O::Set(AtanTiny)), O::Lt(x, O::Set(AtanHuge)));
  const V<O> xg = O::Select(general, x, O::Set(1.0));  // other lanes get a harmless argument
  AtanParts<O> r;
  AtanCore<O, Range::Full>(xg, r);
  V<O> ch, cl;
  CosOfAtanCore<O, Range::Full>(xg, r, ch, cl);
  atanOut = r.hi;
  atanOpen = O::Bits(O::AndNot(Decided<O>(r.hi, r.lo, AtanWiden), general));
  cosOpen = O::Bits(O::AndNot(Decided<O>(ch, cl, CosOfAtanWiden), general)) & ~atanOpen;
  return ch;
}

}  // namespace
}  // namespace galaxy::exact
