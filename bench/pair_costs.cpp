// What a pair costs on this machine, against what the machine can do: the operations of one pull
// (counted by running the kernels' own template on a lane type that counts), the clock, and the
// throughput of 512-bit division, square root and fma, measured here; from them the divider
// floor and the fma roofline of the AVX-512 kernel, next to its measured cycles a pair.
//   galaxy_pair_costs            prints a short table
// GCC 12's AVX-512 intrinsics start from a self-initialised "undefined" register, which its own
// uninitialised-use warnings then flag.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/cycles.h"
#include "core/exact_math_constants.h"
#include "core/generator.h"
#include "core/pair_kernel.h"
#include "core/parallel_step.h"
#include "core/star_table.h"

namespace galaxy::exact {
namespace {

// What the counting lanes saw.
struct Counts {
  long long addSub = 0, mul = 0, fma = 0, div = 0, sqrt = 0, other = 0, memory = 0;
};
Counts counted;

/// A double whose arithmetic is counted.
struct Num {
  double v;
};
inline Num operator+(Num a, Num b) { ++counted.addSub; return {a.v + b.v}; }
inline Num operator-(Num a, Num b) { ++counted.addSub; return {a.v - b.v}; }
inline Num operator*(Num a, Num b) { ++counted.mul; return {a.v * b.v}; }
inline Num operator/(Num a, Num b) { ++counted.div; return {a.v / b.v}; }

// The lane type of one lane that counts what an fma kernel would issue: the exact product as a
// multiplication and an fma, comparisons, selections and bit operations as "other".
struct CountingLanes {
  using V = Num;
  using M = bool;
  using I = std::int64_t;
  static constexpr int Width = 1;

  static V Set(double v) { return {v}; }
  static V Load(const double* p) { ++counted.memory; return {*p}; }
  static void Store(double* p, V v) { ++counted.memory; *p = v.v; }
  static M Lt(V a, V b) { ++counted.other; return a.v < b.v; }
  static M Gt(V a, V b) { ++counted.other; return a.v > b.v; }
  static M Ge(V a, V b) { ++counted.other; return a.v >= b.v; }
  static M Eq(V a, V b) { ++counted.other; return a.v == b.v; }
  static M And(M a, M b) { ++counted.other; return a && b; }
  static M Or(M a, M b) { ++counted.other; return a || b; }
  static M AndNot(M a, M b) { ++counted.other; return !a && b; }
  static V Select(M m, V a, V b) { ++counted.other; return m ? a : b; }
  static V Max(V a, V b) { ++counted.other; return a.v > b.v ? a : b; }
  static V Min(V a, V b) { ++counted.other; return a.v < b.v ? a : b; }
  static V Abs(V a) { ++counted.other; return {std::fabs(a.v)}; }
  static V NegateIf(M m, V a) { ++counted.other; return m ? V{-a.v} : a; }
  static V CopySign(V magnitude, V sign) { ++counted.other; return {std::copysign(magnitude.v, sign.v)}; }
  static V Sqrt(V a) { ++counted.sqrt; return {std::sqrt(a.v)}; }
  static int Bits(M m) { return m ? 1 : 0; }
  static void TwoProd(V a, V b, V& p, V& e) {
    counted.mul += 1, counted.fma += 1;
    p = {a.v * b.v};
    e = {std::fma(a.v, b.v, -p.v)};
  }
  static V MinusProduct(V c, V a, V b) { ++counted.fma; return {std::fma(-a.v, b.v, c.v)}; }
  static V KeepBreakpointBits(V x) {
    ++counted.other;
    return {std::bit_cast<double>(std::bit_cast<std::uint64_t>(x.v) & ~((std::uint64_t{1} << AtanRowShift) - 1))};
  }
  static I ConstIndex(int i) { return i; }
  static I AtanRow(V x) { counted.other += 2; return static_cast<I>(std::bit_cast<std::uint64_t>(x.v) >> AtanRowShift) - AtanRowBias; }
  static void GatherPair(const double (*table)[2], I row, V& hi, V& lo) {
    counted.memory += 2;
    hi = {table[row][0]};
    lo = {table[row][1]};
  }
  static void Transpose(V*) {}
};

}  // namespace
}  // namespace galaxy::exact

#define GALAXY_LANES_TARGET
#include "core/pair_kernel_impl.h"

namespace {

using namespace galaxy;
using bench::Clock;
using bench::Gigahertz;
using bench::Seconds;

enum class Op { Divide, Sqrt, Fma };

// Nanoseconds per 512-bit instruction with 12 independent chains (more than its latency over its
// throughput), best of five. The square root's chains hold a multiplication too, which runs
// beside it.
template <Op op>
__attribute__((target("avx512f,avx512dq,fma"), noinline)) double Throughput() {
  const __m512d d = _mm512_set1_pd(1.0000001), m = _mm512_set1_pd(0.9999999);
  const __m512d a = _mm512_set1_pd(1e-9);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    __m512d v[12];
#pragma GCC unroll 12
    for (int k = 0; k < 12; ++k) v[k] = _mm512_set1_pd(1.5 + k);
    constexpr long Steps = 2'000'000;
    const auto t = Clock::now();
    for (long i = 0; i < Steps; ++i)
#pragma GCC unroll 12
      for (int k = 0; k < 12; ++k) {
        if constexpr (op == Op::Divide) v[k] = _mm512_div_pd(v[k], d);
        if constexpr (op == Op::Sqrt) v[k] = _mm512_mul_pd(_mm512_sqrt_pd(v[k]), m);
        if constexpr (op == Op::Fma) v[k] = _mm512_fmadd_pd(v[k], m, a);
      }
    const double ns = Seconds(t) * 1e9 / (Steps * 12.0);
    double sink = 0;
    alignas(64) double lanes[8];
#pragma GCC unroll 12
    for (int k = 0; k < 12; ++k) _mm512_store_pd(lanes, v[k]), sink += lanes[0];
    if (sink == 12345) std::puts("");
    best = std::min(best, ns);
  }
  return best;
}

}  // namespace

int main() {
  // The operations of the pulls of whole off-diagonal tiles, with their sums, as a lone thread
  // takes them (the ordinary case), a real galaxy's tiles.
  auto t = std::make_unique<StarTable>();
  t->lastStar = 1999;
  RandomSource random;
  random.Seed(20240601);
  RanStars(*t, 500, random);
  const double* x = t->cols[col::X].data();
  const double* y = t->cols[col::Y].data();
  const double* z = t->cols[col::Z].data();
  std::vector<double> f(3 * StepBlock * StepBlock), sums(6 * StepBlock);
  PullTally tally;
  long long pairs = 0;
  for (int row = 0; row < 8; ++row)
    for (int col = row + 1; col < 2000 / StepBlock; ++col) {
      const int a = row * StepBlock, b = col * StepBlock;
      PullTile tile{x + a, y + a, z + a, StepBlock, x + b, y + b, z + b, StepBlock, false, 1,
                    f.data(), f.data() + 256, f.data() + 512, StepBlock};
      tile.rowFx = sums.data(), tile.rowFy = sums.data() + 16, tile.rowFz = sums.data() + 32;
      tile.colFx = sums.data() + 48, tile.colFy = sums.data() + 64, tile.colFz = sums.data() + 80;
      exact::TilePullsWith<exact::CountingLanes>(tile, tally);
      pairs += StepBlock * StepBlock;
    }
  const exact::Counts& c = exact::counted;
  const double per = 1.0 / static_cast<double>(pairs);
  const double arithmetic = static_cast<double>(c.addSub + c.mul + c.fma) * per;
  std::printf("one pull: %.2f divisions, %.2f square roots, %.1f additions and subtractions, "
              "%.1f multiplications, %.1f fma, %.1f other (compare, select, bits), %.1f loads and stores\n",
              c.div * per, c.sqrt * per, c.addSub * per, c.mul * per, c.fma * per, c.other * per,
              c.memory * per);

  if (!CpuRuns(PairKernel::Avx512)) {
    std::puts("no AVX-512 here: no roofline");
    return 0;
  }
  const double ghz = Gigahertz();
  const double divNs = Throughput<Op::Divide>();
  const double sqrtNs = Throughput<Op::Sqrt>();
  const double fmaNs = Throughput<Op::Fma>();
  const double divCycles = divNs * ghz, sqrtCycles = sqrtNs * ghz, fmaCycles = fmaNs * ghz;
  const double floor = (c.div * divCycles + c.sqrt * sqrtCycles) * per / 8;
  const double roofline = (arithmetic + c.div * per + c.sqrt * per) * fmaCycles / 8;

  ParallelStep step;
  step.SetKernel(PairKernel::Avx512);
  step.StepStars(*t, 1, 1);
  double best = 1e9;
  for (int round = 0; round < 10; ++round) {
    const auto start = Clock::now();
    step.StepStars(*t, 1, 1);
    best = std::min(best, Seconds(start));
  }
  const double kernelNs = best * 1e9 / (0.5 * 2000 * 1999);
  std::printf("clock %.2f GHz; 512-bit division %.2f cycles, square root %.2f, fma %.2f "
              "(reciprocal throughput)\n", ghz, divCycles, sqrtCycles, fmaCycles);
  std::printf("avx512 kernel, one thread, 2000 stars: %.2f ns = %.1f cycles a pair; divider floor "
              "%.1f cycles (%.2fx), fma roofline %.1f cycles (%.2fx)\n",
              kernelNs, kernelNs * ghz, floor, kernelNs * ghz / floor, roofline, kernelNs * ghz / roofline);
  return 0;
}
