// The SSE2 kernel: two pairs at once. SSE2 is part of every x86-64 CPU, so this file needs no
// target attribute; it has no fma, so the exact product takes Dekker's splitting, the same
// template as scalar_lanes.h's.
#include "core/pair_kernel.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include <cstdint>

#include "core/scalar_lanes.h"

#define GALAXY_LANES_TARGET
#include "core/pair_kernel_impl.h"

namespace galaxy::exact {
namespace {

struct Sse2Lanes {
  using V = __m128d;
  using M = __m128d;
  using I = __m128i;
  static constexpr int Width = 2;

  static V Set(double v) { return _mm_set1_pd(v); }
  static V Load(const double* p) { return _mm_loadu_pd(p); }
  static void Store(double* p, V v) { _mm_storeu_pd(p, v); }
  static M Lt(V a, V b) { return _mm_cmplt_pd(a, b); }
  static M Gt(V a, V b) { return _mm_cmpgt_pd(a, b); }
  static M Ge(V a, V b) { return _mm_cmpge_pd(a, b); }
  static M Eq(V a, V b) { return _mm_cmpeq_pd(a, b); }
  static M And(M a, M b) { return _mm_and_pd(a, b); }
  static M Or(M a, M b) { return _mm_or_pd(a, b); }
  static M AndNot(M a, M b) { return _mm_andnot_pd(a, b); }
  static V Select(M m, V a, V b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
  static V Max(V a, V b) { return _mm_max_pd(a, b); }
  static V Min(V a, V b) { return _mm_min_pd(a, b); }
  static V SignBit() { return _mm_set1_pd(-0.0); }
  static V Abs(V a) { return _mm_andnot_pd(SignBit(), a); }
  static V NegateIf(M m, V a) { return _mm_xor_pd(a, _mm_and_pd(m, SignBit())); }
  static V CopySign(V magnitude, V sign) {
    return _mm_or_pd(_mm_andnot_pd(SignBit(), magnitude), _mm_and_pd(SignBit(), sign));
  }
  static V Sqrt(V a) { return _mm_sqrt_pd(a); }
  static int Bits(M m) { return _mm_movemask_pd(m); }

  static void TwoProd(V a, V b, V& p, V& e) { DekkerTwoProd(a, b, Set(DekkerSplit), p, e); }
  static V MinusProduct(V c, V a, V b) { return DekkerMinusProduct(c, a, b, Set(DekkerSplit)); }

  static V KeepBreakpointBits(V x) {
    return _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(~((std::int64_t{1} << AtanRowShift) - 1))));
  }
  static I ConstIndex(int i) { return _mm_set1_epi64x(i); }
  static I AtanRow(V x) {
    return _mm_sub_epi64(_mm_srli_epi64(_mm_castpd_si128(x), AtanRowShift), _mm_set1_epi64x(AtanRowBias));
  }
  static void Transpose(V* v) {
    const V c0 = _mm_unpacklo_pd(v[0], v[1]), c1 = _mm_unpackhi_pd(v[0], v[1]);
    v[0] = c0;
    v[1] = c1;
  }
  static void GatherPair(const double (*table)[2], I row, V& hi, V& lo) {
    const std::int64_t r0 = _mm_cvtsi128_si64(row);
    const std::int64_t r1 = _mm_cvtsi128_si64(_mm_unpackhi_epi64(row, row));
    const V a = _mm_loadu_pd(table[r0]), b = _mm_loadu_pd(table[r1]);
    hi = _mm_unpacklo_pd(a, b);
    lo = _mm_unpackhi_pd(a, b);
  }
};

}  // namespace

void TilePullsSse2(const PullTile& tile, PullTally& tally) { TilePullsWith<Sse2Lanes>(tile, tally); }
void ProductSumsSse2(const double* in, double* out) { ProductSums<Sse2Lanes>(in, out); }
void TileSumsSse2(const PullTile& tile) { TileSumsWith<Sse2Lanes>(tile); }

}  // namespace galaxy::exact
#endif
