#pragma once
// One lane: the lane type of exact_math_core.h for plain doubles, the scalar kernel and the
// portable Atan. The exact product takes Dekker's splitting, not fma, so that it costs the same
// everywhere and needs no instruction a CPU may lack.
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/exact_math_constants.h"

namespace galaxy::exact {

/// Dekker's splitting constant for doubles, 2^27 + 1: split a - (split a - a) keeps the upper
/// 26 bits of a's significand, and what is left of a fits in 26 bits too.
constexpr double DekkerSplit = 0x1p27 + 1;

/// p + e = a b exactly, for |a|, |b| below 2^995 and |a b| above 2^-969 (Dekker), over any lane
/// type with + - * (one double, or SSE2's two); split holds DekkerSplit in every lane.
template <class V>
inline void DekkerTwoProd(V a, V b, V split, V& p, V& e) {
  const V ca = split * a, cb = split * b;
  const V ah = ca - (ca - a), al = a - ah;
  const V bh = cb - (cb - b), bl = b - bh;
  p = a * b;
  e = (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
}

/// RN(c - a b), when c - RN(a b) is exact, from Dekker's product.
template <class V>
inline V DekkerMinusProduct(V c, V a, V b, V split) {
  V p, e;
  DekkerTwoProd(a, b, split, p, e);
  return (c - p) - e;
}

struct ScalarLanes {
  using V = double;
  using M = bool;
  using I = std::int64_t;
  static constexpr int Width = 1;

  static V Set(double v) { return v; }
  static V Load(const double* p) { return *p; }
  static void Store(double* p, V v) { *p = v; }
  static M Lt(V a, V b) { return a < b; }
  static M Gt(V a, V b) { return a > b; }
  static M Ge(V a, V b) { return a >= b; }
  static M Eq(V a, V b) { return a == b; }
  static M And(M a, M b) { return a && b; }
  static M Or(M a, M b) { return a || b; }
  static M AndNot(M a, M b) { return !a && b; }
  static V Select(M m, V a, V b) { return m ? a : b; }
  /// The larger and the smaller, b when they compare equal (or one is NaN), as maxpd and minpd.
  static V Max(V a, V b) { return a > b ? a : b; }
  static V Min(V a, V b) { return a < b ? a : b; }
  static V Abs(V a) { return std::fabs(a); }
  static V NegateIf(M m, V a) { return m ? -a : a; }
  static V CopySign(V magnitude, V sign) { return std::copysign(magnitude, sign); }
  static V Sqrt(V a) { return std::sqrt(a); }
  static int Bits(M m) { return m ? 1 : 0; }

  static void TwoProd(V a, V b, V& p, V& e) { DekkerTwoProd(a, b, DekkerSplit, p, e); }
  /// RN(c - a b), when c - RN(a b) is exact.
  static V MinusProduct(V c, V a, V b) { return DekkerMinusProduct(c, a, b, DekkerSplit); }

  /// x with all but its first 8 significant bits cleared: the arctangent's breakpoint.
  static V KeepBreakpointBits(V x) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & ~((std::uint64_t{1} << AtanRowShift) - 1));
  }
  static I ConstIndex(int i) { return i; }
  /// The whole number k that kf = k + RoundMagic holds.
  static I RoundIndex(V kf) {
    return static_cast<I>(std::bit_cast<std::uint64_t>(kf) - 0x4338000000000000);
  }
  /// AtanTable's row of x = (1 + m/128 + ...) 2^e: 128 (e + 27) + m.
  static I AtanRow(V x) {
    return static_cast<I>(std::bit_cast<std::uint64_t>(x) >> AtanRowShift) - AtanRowBias;
  }
  /// Rows of W lanes become columns: lane l of v[k] is lane k of the old v[l].
  static void Transpose(V*) {}
  static void GatherPair(const double (*table)[2], I row, V& hi, V& lo) {
    hi = table[row][0];
    lo = table[row][1];
  }
};

}  // namespace galaxy::exact
