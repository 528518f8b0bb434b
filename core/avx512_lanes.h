#pragma once
// The lane type of the AVX-512 kernel: eight doubles, with fma for the exact products and
// comparisons that give bit masks (one bit a lane) instead of full-width ones. Include it after
// GALAXY_LANES_TARGET is defined as the AVX-512 target attribute and exact_math_core.h is in
// (core/pair_kernel_avx512.cpp, and the benchmarks that measure variants of the kernel).
#include <immintrin.h>

#include <cstdint>

#include "core/exact_math_constants.h"

namespace galaxy::exact {
namespace {

#define AVX512 GALAXY_LANES_TARGET static inline __attribute__((always_inline))

struct Avx512Lanes {
  using V = __m512d;
  using M = __mmask8;
  using I = __m512i;
  static constexpr int Width = 8;

  AVX512 V Set(double v) { return _mm512_set1_pd(v); }
  AVX512 V Load(const double* p) { return _mm512_loadu_pd(p); }
  AVX512 void Store(double* p, V v) { _mm512_storeu_pd(p, v); }
  AVX512 M Lt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  AVX512 M Gt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  AVX512 M Ge(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
  AVX512 M Eq(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  AVX512 M And(M a, M b) { return static_cast<M>(a & b); }
  AVX512 M Or(M a, M b) { return static_cast<M>(a | b); }
  AVX512 M AndNot(M a, M b) { return static_cast<M>(~a & b); }
  AVX512 V Select(M m, V a, V b) { return _mm512_mask_blend_pd(m, b, a); }
  /// vmaxpd and vminpd: b when the two compare equal (or one is NaN), as maxpd and minpd.
  AVX512 V Max(V a, V b) { return _mm512_max_pd(a, b); }
  AVX512 V Min(V a, V b) { return _mm512_min_pd(a, b); }
  AVX512 V SignBit() { return _mm512_set1_pd(-0.0); }
  AVX512 V Abs(V a) { return _mm512_andnot_pd(SignBit(), a); }
  AVX512 V NegateIf(M m, V a) { return _mm512_mask_xor_pd(a, m, a, SignBit()); }
  AVX512 V CopySign(V magnitude, V sign) {
    return _mm512_or_pd(_mm512_andnot_pd(SignBit(), magnitude), _mm512_and_pd(SignBit(), sign));
  }
  AVX512 V Sqrt(V a) { return _mm512_sqrt_pd(a); }
  AVX512 int Bits(M m) { return m; }

  /// The exact product: fma gives a b - p exactly, the same two doubles as Dekker's splitting.
  AVX512 void TwoProd(V a, V b, V& p, V& e) {
    p = _mm512_mul_pd(a, b);
    e = _mm512_fmsub_pd(a, b, p);
  }

  /// RN(c - a b) in one rounding: what the other kernels get from the exact product when
  /// c - RN(a b) is exact.
  AVX512 V MinusProduct(V c, V a, V b) { return _mm512_fnmadd_pd(a, b, c); }

  AVX512 V KeepBreakpointBits(V x) {
    return _mm512_castsi512_pd(
        _mm512_and_epi64(_mm512_castpd_si512(x), _mm512_set1_epi64(~((std::int64_t{1} << AtanRowShift) - 1))));
  }
  AVX512 I ConstIndex(int i) { return _mm512_set1_epi64(i); }
  AVX512 I AtanRow(V x) {
    return _mm512_sub_epi64(_mm512_srli_epi64(_mm512_castpd_si512(x), AtanRowShift),
                            _mm512_set1_epi64(AtanRowBias));
  }
  /// Rows of eight lanes become columns: lane l of v[k] is lane k of the old v[l]. The unpacks
  /// pair rows 2i and 2i+1 in each 128-bit part, column 2k in one register and 2k+1 in the
  /// other; two rounds of 128-bit shuffles then turn the 4 x 4 parts over.
  AVX512 void Transpose(V* v) {
    V t[8];
    for (int i = 0; i < 4; ++i) {
      t[2 * i] = _mm512_unpacklo_pd(v[2 * i], v[2 * i + 1]);
      t[2 * i + 1] = _mm512_unpackhi_pd(v[2 * i], v[2 * i + 1]);
    }
    for (int odd = 0; odd < 2; ++odd) {
      const V a = t[odd], b = t[2 + odd], c = t[4 + odd], d = t[6 + odd];
      const V u0 = _mm512_shuffle_f64x2(a, b, 0x44), u1 = _mm512_shuffle_f64x2(a, b, 0xEE);
      const V u2 = _mm512_shuffle_f64x2(c, d, 0x44), u3 = _mm512_shuffle_f64x2(c, d, 0xEE);
      v[odd] = _mm512_shuffle_f64x2(u0, u2, 0x88);
      v[2 + odd] = _mm512_shuffle_f64x2(u0, u2, 0xDD);
      v[4 + odd] = _mm512_shuffle_f64x2(u1, u3, 0x88);
      v[6 + odd] = _mm512_shuffle_f64x2(u1, u3, 0xDD);
    }
  }
  /// Each row's two doubles lie side by side: eight 16-byte loads put together and two unpacks
  /// cost less than two gathers.
  AVX512 void GatherPair(const double (*table)[2], I row, V& hi, V& lo) {
    alignas(64) std::int64_t at[8];
    _mm512_store_si512(at, row);
    // even: rows 0 2 4 6, odd: rows 1 3 5 7, one row (hi lo) to each 128-bit part.
    V even = _mm512_castpd128_pd512(_mm_loadu_pd(table[at[0]]));
    V odd = _mm512_castpd128_pd512(_mm_loadu_pd(table[at[1]]));
    even = _mm512_insertf64x2(even, _mm_loadu_pd(table[at[2]]), 1);
    odd = _mm512_insertf64x2(odd, _mm_loadu_pd(table[at[3]]), 1);
    even = _mm512_insertf64x2(even, _mm_loadu_pd(table[at[4]]), 2);
    odd = _mm512_insertf64x2(odd, _mm_loadu_pd(table[at[5]]), 2);
    even = _mm512_insertf64x2(even, _mm_loadu_pd(table[at[6]]), 3);
    odd = _mm512_insertf64x2(odd, _mm_loadu_pd(table[at[7]]), 3);
    hi = _mm512_unpacklo_pd(even, odd);
    lo = _mm512_unpackhi_pd(even, odd);
  }
};

}  // namespace
}  // namespace galaxy::exact
