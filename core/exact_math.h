#pragma once
// Correctly rounded arctangent and cosine: for every double x (subnormals, zeros, huge values,
// infinities, NaN), the double nearest to the exact value, ties to even. The result depends on x
// alone: the functions use IEEE-754 basic operations in a fixed order, and MPFR (correctly
// rounded itself) for the rare arguments whose rounding the fast path cannot decide.
// docs/exact-math.md has the method and its error analysis.

namespace galaxy {

/// RN(arctan x), in [-pi/2, pi/2] rounded; NaN for NaN.
double Atan(double x);

/// RN(cos x); NaN for infinities and NaN. Arguments of 2^30 and more go to MPFR.
double Cos(double x);

namespace exact {

/// RN(arctan x) and RN(cos x) by MPFR, for any double x: what the fast paths fall back on.
/// Safe on any thread (per-thread MPFR variables); no operator new.
double AtanByMpfr(double x);
double CosByMpfr(double x);

}  // namespace exact
}  // namespace galaxy
