// The AVX2 kernel: four pairs at once, with fma for the exact products. Only the functions
// marked GALAXY_LANES_TARGET are compiled for AVX2 and FMA (no -mavx2 for the file), and they are
// called only once the CPU is known to have both.
#include "core/pair_kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#define GALAXY_LANES_TARGET __attribute__((target("avx2,fma")))
#include "core/pair_kernel_impl.h"

namespace galaxy::exact {
namespace {

#define AVX2 GALAXY_LANES_TARGET static inline __attribute__((always_inline))

struct Avx2Lanes {
  using V = __m256d;
  using M = __m256d;
  using I = __m256i;
  static constexpr int Width = 4;

  AVX2 V Set(double v) { return _mm256_set1_pd(v); }
  AVX2 V Load(const double* p) { return _mm256_loadu_pd(p); }
  AVX2 void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
  AVX2 M Lt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  AVX2 M Gt(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  AVX2 M Ge(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  AVX2 M Eq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  AVX2 M And(M a, M b) { return _mm256_and_pd(a, b); }
  AVX2 M Or(M a, M b) { return _mm256_or_pd(a, b); }
  AVX2 M AndNot(M a, M b) { return _mm256_andnot_pd(a, b); }
  AVX2 V Select(M m, V a, V b) { return _mm256_blendv_pd(b, a, m); }
  AVX2 V Max(V a, V b) { return _mm256_max_pd(a, b); }
  AVX2 V Min(V a, V b) { return _mm256_min_pd(a, b); }
  AVX2 V SignBit() { return _mm256_set1_pd(-0.0); }
  AVX2 V Abs(V a) { return _mm256_andnot_pd(SignBit(), a); }
  AVX2 V NegateIf(M m, V a) { return _mm256_xor_pd(a, _mm256_and_pd(m, SignBit())); }
  AVX2 V CopySign(V magnitude, V sign) {
    return _mm256_or_pd(_mm256_andnot_pd(SignBit(), magnitude), _mm256_and_pd(SignBit(), sign));
  }
  AVX2 V Sqrt(V a) { return _mm256_sqrt_pd(a); }
  AVX2 int Bits(M m) { return _mm256_movemask_pd(m); }

  /// The exact product: fma gives a b - p exactly, the same two doubles as Dekker's splitting.
  AVX2 void TwoProd(V a, V b, V& p, V& e) {
    p = _mm256_mul_pd(a, b);
    e = _mm256_fmsub_pd(a, b, p);
  }

  /// RN(c - a b) in one rounding: what the other kernels get from the exact product when
  /// c - RN(a b) is exact.
  AVX2 V MinusProduct(V c, V a, V b) { return _mm256_fnmadd_pd(a, b, c); }

  AVX2 V KeepBreakpointBits(V x) {
    return _mm256_and_pd(x, _mm256_castsi256_pd(_mm256_set1_epi64x(~((std::int64_t{1} << AtanRowShift) - 1))));
  }
  AVX2 I ConstIndex(int i) { return _mm256_set1_epi64x(i); }
  AVX2 I AtanRow(V x) {
    return _mm256_sub_epi64(_mm256_srli_epi64(_mm256_castpd_si256(x), AtanRowShift),
                            _mm256_set1_epi64x(AtanRowBias));
  }
  /// Rows of four lanes become columns: lane l of v[k] is lane k of the old v[l].
  AVX2 void Transpose(V* v) {
    const V t0 = _mm256_unpacklo_pd(v[0], v[1]), t1 = _mm256_unpackhi_pd(v[0], v[1]);
    const V t2 = _mm256_unpacklo_pd(v[2], v[3]), t3 = _mm256_unpackhi_pd(v[2], v[3]);
    v[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    v[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    v[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    v[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
  }
  /// Each row's two doubles lie side by side: four 16-byte loads and two unpacks cost less than
  /// two gathers.
  AVX2 void GatherPair(const double (*table)[2], I row, V& hi, V& lo) {
    alignas(32) std::int64_t at[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), row);
    const V even = _mm256_loadu2_m128d(table[at[2]], table[at[0]]);  // hi0 lo0 | hi2 lo2
    const V odd = _mm256_loadu2_m128d(table[at[3]], table[at[1]]);   // hi1 lo1 | hi3 lo3
    hi = _mm256_unpacklo_pd(even, odd);
    lo = _mm256_unpackhi_pd(even, odd);
  }
};

}  // namespace

GALAXY_LANES_TARGET void TilePullsAvx2(const PullTile& tile, PullTally& tally) {
  TilePullsWith<Avx2Lanes>(tile, tally);
}
GALAXY_LANES_TARGET void ProductSumsAvx2(const double* in, double* out) {
  ProductSums<Avx2Lanes>(in, out);
}

GALAXY_LANES_TARGET void TileSumsAvx2(const PullTile& tile) { TileSumsWith<Avx2Lanes>(tile); }

}  // namespace galaxy::exact
#endif
