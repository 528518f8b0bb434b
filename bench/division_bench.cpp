// How much faster could the AVX-512 kernel be with fewer hardware divisions? An upper bound: the
// kernel's own template, with the divisions of a pull replaced by the cheapest sequence that any
// correctly rounded replacement needs at least, without the guards and proofs an exact one needs.
// Nothing proves that these variants give the kernel's bits (they show what the best case would
// gain, no more); the benchmark counts the pulls where they do not.
//   plain      the kernel as it is: 6 divisions and 1 square root a pull
//   recip      (a) the arctangent's 1/den from vrcp14pd and two Newton steps, and the cosine's
//                  1/sqrt(1 + x^2) from vrsqrt14pd and two Newton steps, in place of a division,
//                  a square root and a division; the double-double step after them as before
//   quot       (b) the four quotients of the pair formula in Markstein's form: 1/dx and 1/(r^2)
//                  each from vrcp14pd and two Newton steps (1/dx once for its three quotients),
//                  then q = a y, the remainder a - q b by fma, and q + r y by fma
//   both       (c) both of them
// Each variant steps the same 2000 stars on one thread the way a lone thread of the step does
// (every tile, its row and column sums), several rounds with the variants interleaved and their
// order turned each round, so that the load of a shared machine falls on all of them alike.
// Besides (a), (b) and (c), each replacement alone (atan, cos, dx, strength). "gain" is how much
// faster than plain a variant's best run is (negative: slower); "pulls differ" counts the pulls
// whose bits are not plain's and "max ulps" says by how much, "fallbacks" the pulls whose
// arctangent or cosine the fast path left open. Then, on their own, the latency and the
// throughput of a division against the sequences that replace it.
//   galaxy_division_bench [rounds]      41 rounds unless told
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/cycles.h"
#include "core/generator.h"
#include "core/pair_kernel.h"
#include "core/parallel_step.h"
#include "core/star_table.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define GALAXY_LANES_TARGET __attribute__((target("avx512f,avx512dq,avx512vl,fma")))
#include "core/pair_kernel_impl.h"
#include "core/avx512_lanes.h"

namespace galaxy::exact {
namespace {

// What a variant replaces, as bits of its lane type's Swaps.
enum Swap : int {
  AtanRecip = 1,     // the arctangent's 1/den
  CosRsqrt = 2,      // the cosine's 1/sqrt(1 + x^2): a square root and a division
  DxQuot = 4,        // dy/dx, (dy f)/dx and (dz f)/dx from one reciprocal of dx
  StrengthQuot = 8,  // g/(r^2)
};

// The variants' lanes: the kernel's own, told apart only by the functions specialised below.
template <int S>
struct SwapLanes : Avx512Lanes {
  static constexpr int Swaps = S;
};

using W = __m512d;

/// 1/b to about an ulp: the 14-bit estimate, then two Newton steps y + y (1 - b y) (2^-28, then
/// the rounding errors of the second step).
GALAXY_LANES W Reciprocal(W b) {
  const W one = _mm512_set1_pd(1.0);
  W y = _mm512_rcp14_pd(b);
  y = _mm512_fmadd_pd(y, _mm512_fnmadd_pd(b, y, one), y);
  return _mm512_fmadd_pd(y, _mm512_fnmadd_pd(b, y, one), y);
}

/// 1/sqrt(q) to about an ulp: the 14-bit estimate, then two Newton steps r + r (1/2 - (q/2) r^2).
GALAXY_LANES W InvSqrt(W q) {
  const W halfQ = _mm512_mul_pd(q, _mm512_set1_pd(0.5)), half = _mm512_set1_pd(0.5);
  W r = _mm512_rsqrt14_pd(q);
  r = _mm512_fmadd_pd(r, _mm512_fnmadd_pd(halfQ, _mm512_mul_pd(r, r), half), r);
  return _mm512_fmadd_pd(r, _mm512_fnmadd_pd(halfQ, _mm512_mul_pd(r, r), half), r);
}

/// a / b in Markstein's form from y ~ 1/b: q = a y, then q + (a - q b) y, the remainder by fma.
GALAXY_LANES W Quotient(W a, W b, W y) {
  const W q = _mm512_mul_pd(a, y);
  return _mm512_fmadd_pd(_mm512_fnmadd_pd(q, b, a), y, q);
}

// The bodies of AtanReduce below 128, InvHypotStart, InvHypotFinish and PassPulls with the
// divisions that O::Swaps names replaced; otherwise as in exact_math_core.h and
// pair_kernel_impl.h.
template <class O>
GALAXY_LANES void AtanReduceSwapped(V<O> x, AtanReduced<O>& a) {
  const V<O> one = O::Set(1.0);
  const V<O> c = O::KeepBreakpointBits(x);
  O::GatherPair(AtanTable, O::AtanRow(x), a.tHi, a.tLo);
  const V<O> num = x - c;
  V<O> p, pe, den, denLo;
  O::TwoProd(x, c, p, pe);
  FastTwoSum<O>(O::Max(p, one), O::Min(p, one), den, denLo);
  denLo = denLo + pe;
  const V<O> y = O::Swaps & AtanRecip ? Reciprocal(den) : one / den;
  a.q = num * y;
  a.qLo = (O::MinusProduct(num, a.q, den) - a.q * denLo) * y;
}

// With CosRsqrt, InvHypotStart keeps 1/sqrt(qh) where the kernel keeps sqrt(qh), and
// InvHypotFinish takes it as its start in place of 1 / root.
template <class O>
GALAXY_LANES void InvHypotStartSwapped(W x, InvHypotStarted<O>& h) {
  const W one = O::Set(1.0);
  W sq, sqe;
  O::TwoProd(x, x, sq, sqe);
  FastTwoSum<O>(O::Max(sq, one), O::Min(sq, one), h.qh, h.ql);
  h.ql = h.ql + sqe;
  h.root = O::Swaps & CosRsqrt ? InvSqrt(h.qh) : O::Sqrt(h.qh);
}

template <class O>
GALAXY_LANES void InvHypotFinishSwapped(const InvHypotStarted<O>& h, W& hi, W& half) {
  const W one = O::Set(1.0);
  hi = O::Swaps & CosRsqrt ? h.root : one / h.root;
  W g, ge;
  O::TwoProd(hi, hi, g, ge);
  const W e = O::MinusProduct(one, h.qh, g) - (h.qh * ge + h.ql * g);
  half = e * O::Set(0.5);
}

// With DxQuot, 1/dx is kept from the first pass for the third.
template <class O>
GALAXY_LANES void PassPullsSwapped(const double* rx, const double* ry, const double* rz, int rows,
                                   const double* cx, const double* cy, const double* cz, int cols,
                                   double* fx, double* fy, double* fz, int stride, LaneBits live,
                                   double gravity, PullTally& tally) {
  constexpr int Wd = O::Width;
  constexpr bool dxQuot = O::Swaps & DxQuot, strengthQuot = O::Swaps & StrengthQuot;
  alignas(64) double ts[PassLanes], ss[PassLanes], cs[PassLanes], ys[PassLanes];
  const V<O> g = O::Set(gravity);
  for (int a = 0; a < rows; ++a) {
    const V<O> xi = O::Set(rx[a]), yi = O::Set(ry[a]), zi = O::Set(rz[a]);
    for (int b = 0; b < cols; b += Wd) {
      V<O> dx, dy, dz;
      Differences<O>(xi, yi, zi, cx + b, cy + b, cz + b, dx, dy, dz);
      const V<O> r2 = (dx * dx + dy * dy) + dz * dz;
      if constexpr (dxQuot) {
        const V<O> y = Reciprocal(dx);
        O::Store(ys + a * cols + b, y);
        O::Store(ts + a * cols + b, Quotient(dy, dx, y));
      } else {
        O::Store(ts + a * cols + b, dy / dx);
      }
      // As in the kernel, the plain strength's division waits for the cosine's stage.
      O::Store(ss + a * cols + b, strengthQuot ? Quotient(g, r2, Reciprocal(r2)) : r2);
    }
  }
  CosOfAtans<O>(ts, rows * cols, live, cs, tally, strengthQuot ? nullptr : ss, gravity);
  for (int a = 0; a < rows; ++a) {
    const V<O> xi = O::Set(rx[a]), yi = O::Set(ry[a]), zi = O::Set(rz[a]);
    for (int b = 0; b < cols; b += Wd) {
      V<O> dx, dy, dz;
      Differences<O>(xi, yi, zi, cx + b, cy + b, cz + b, dx, dy, dz);
      V<O> f = O::Load(cs + a * cols + b) * O::Load(ss + a * cols + b);
      V<O> fyv, fzv;
      if constexpr (dxQuot) {
        const V<O> y = O::Load(ys + a * cols + b);
        fyv = O::Abs(Quotient(dy * f, dx, y));
        fzv = O::Abs(Quotient(dz * f, dx, y));
      } else {
        fyv = O::Abs((dy * f) / dx);
        fzv = O::Abs((dz * f) / dx);
      }
      fzv = O::NegateIf(O::Gt(dz, O::Set(0.0)), fzv);
      fyv = O::NegateIf(O::Gt(dy, O::Set(0.0)), fyv);
      f = O::NegateIf(O::Gt(dx, O::Set(0.0)), f);
      O::Store(fx + a * stride + b, f);
      O::Store(fy + a * stride + b, fyv);
      O::Store(fz + a * stride + b, fzv);
    }
  }
}

// Function templates cannot be specialised for a family of lane types at once: each variant
// gets its four specialisations here.
#define GALAXY_SWAPPED(S)                                                                      \
  template <>                                                                                  \
  GALAXY_LANES void AtanReduce<SwapLanes<S>, Range::Below128>(W x,                             \
                                                              AtanReduced<SwapLanes<S>> & a) { \
    AtanReduceSwapped<SwapLanes<S>>(x, a);                                                     \
  }                                                                                            \
  template <>                                                                                  \
  GALAXY_LANES void InvHypotStart<SwapLanes<S>>(W x, InvHypotStarted<SwapLanes<S>> & h) {      \
    InvHypotStartSwapped<SwapLanes<S>>(x, h);                                                  \
  }                                                                                            \
  template <>                                                                                  \
  GALAXY_LANES void InvHypotFinish<SwapLanes<S>>(const InvHypotStarted<SwapLanes<S>>& h,       \
                                                 W& hi, W& half) {                             \
    InvHypotFinishSwapped<SwapLanes<S>>(h, hi, half);                                          \
  }                                                                                            \
  template <>                                                                                  \
  GALAXY_LANES void PassPulls<SwapLanes<S>>(                                                   \
      const double* rx, const double* ry, const double* rz, int rows, const double* cx,        \
      const double* cy, const double* cz, int cols, double* fx, double* fy, double* fz,        \
      int stride, LaneBits live, double gravity, PullTally& tally) {                           \
    PassPullsSwapped<SwapLanes<S>>(rx, ry, rz, rows, cx, cy, cz, cols, fx, fy, fz, stride,     \
                                   live, gravity, tally);                                      \
  }

GALAXY_SWAPPED(AtanRecip)
GALAXY_SWAPPED(CosRsqrt)
GALAXY_SWAPPED(AtanRecip | CosRsqrt)
GALAXY_SWAPPED(DxQuot)
GALAXY_SWAPPED(StrengthQuot)
GALAXY_SWAPPED(DxQuot | StrengthQuot)
GALAXY_SWAPPED(AtanRecip | CosRsqrt | DxQuot | StrengthQuot)

}  // namespace
}  // namespace galaxy::exact

namespace {

using namespace galaxy;
using bench::Clock;
using bench::Seconds;

constexpr int Stars = 2000;
constexpr int Rows = (Stars + StepBlock - 1) / StepBlock;

struct Galaxy {
  std::vector<double> x, y, z;
};

/// Every tile of the step as a lone thread takes them, the diagonal tile of a row first, each
/// adding its pulls to its row and column stars; the pulls of every pair kept in `pulls`
/// (3 per pair, in the order the tiles come) when it is given.
template <class O>
GALAXY_LANES_TARGET __attribute__((noinline)) void Step(const Galaxy& g, double* sums,
                                                         PullTally& tally, double* pulls) {
  alignas(64) double f[3 * StepBlock * StepBlock];
  std::fill(sums, sums + 3 * Stars, 0.0);
  std::size_t kept = 0;
  for (int row = 0; row < Rows; ++row)
    for (int col = row; col < Rows; ++col) {
      const int a = row * StepBlock, b = col * StepBlock;
      const int rows = std::min(StepBlock, Stars - a), cols = std::min(StepBlock, Stars - b);
      PullTile tile{g.x.data() + a, g.y.data() + a, g.z.data() + a, rows,
                    g.x.data() + b, g.y.data() + b, g.z.data() + b, cols,
                    col == row,     1.0,            f,              f + 256,
                    f + 512,        StepBlock};
      tile.rowFx = sums + a, tile.rowFy = sums + Stars + a, tile.rowFz = sums + 2 * Stars + a;
      tile.colFx = sums + b, tile.colFy = sums + Stars + b, tile.colFz = sums + 2 * Stars + b;
      exact::TilePullsWith<O>(tile, tally);
      if (pulls != nullptr)
        for (int i = 0; i < rows; ++i)
          for (int j = col == row ? i + 1 : 0; j < cols; ++j)
            for (int c = 0; c < 3; ++c) pulls[kept++] = f[c * 256 + i * StepBlock + j];
    }
}

struct Variant {
  const char* name;
  void (*step)(const Galaxy&, double*, PullTally&, double*);
  std::vector<double> seconds;
  PullTally tally;
  std::vector<double> pulls;
};

/// How far apart two doubles lie, in units in the last place of the first.
double Ulps(double want, double got) {
  if (want == got) return 0;
  if (!std::isfinite(want) || !std::isfinite(got)) return INFINITY;
  return std::fabs(got - want) / std::ldexp(1.0, std::ilogb(want) - 52);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

/// Nanoseconds per step of `op` (a 512-bit value to the next) with N independent chains, best
/// of five: with N = 1 the latency of one step, with N = 12 its throughput.
template <int N, class Op>
GALAXY_LANES_TARGET __attribute__((noinline)) double PerStep(Op op) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    __m512d v[N];
    for (int k = 0; k < N; ++k) v[k] = _mm512_set1_pd(1.5 + k);
    constexpr long Steps = 24'000'000 / N;
    const auto start = Clock::now();
    for (long i = 0; i < Steps; ++i)
#pragma GCC unroll 12
      for (int k = 0; k < N; ++k) v[k] = op(v[k]);
    best = std::min(best, Seconds(start) * 1e9 / (static_cast<double>(Steps) * N));
    alignas(64) double lanes[8];
    double sink = 0;
    for (int k = 0; k < N; ++k) _mm512_store_pd(lanes, v[k]), sink += lanes[0];
    if (sink == 12345) std::puts("");
  }
  return best;
}

struct Instruction {
  const char* name;
  double latency, throughput;  // nanoseconds
};

template <class Op>
Instruction Timed(const char* name, Op op) {
  return {name, PerStep<1>(op), PerStep<12>(op)};
}

/// What one division costs against what replaces it, on 512-bit registers.
GALAXY_LANES_TARGET std::vector<Instruction> Instructions() {
  using exact::Quotient;
  using exact::Reciprocal;
  const __m512d m = _mm512_set1_pd(0.9999999);
  const __m512d a = _mm512_set1_pd(1e-9), c = _mm512_set1_pd(1.5);
  return {
      Timed("vdivpd c / v", [=](__m512d v) GALAXY_LANES_TARGET { return _mm512_div_pd(c, v); }),
      Timed("vsqrtpd", [=](__m512d v) GALAXY_LANES_TARGET { return _mm512_sqrt_pd(v); }),
      Timed("vfmadd", [=](__m512d v) GALAXY_LANES_TARGET { return _mm512_fmadd_pd(v, m, a); }),
      Timed("vrcp14pd", [=](__m512d v) GALAXY_LANES_TARGET { return _mm512_rcp14_pd(v); }),
      Timed("vrsqrt14pd", [=](__m512d v) GALAXY_LANES_TARGET { return _mm512_rsqrt14_pd(v); }),
      Timed("1/v: vrcp14pd, 2 Newton steps",
            [=](__m512d v) GALAXY_LANES_TARGET { return _mm512_mul_pd(Reciprocal(v), c); }),
      Timed("c/v: and the remainder",
            [=](__m512d v) GALAXY_LANES_TARGET { return Quotient(c, v, Reciprocal(v)); }),
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (!CpuRuns(PairKernel::Avx512)) {
    std::puts("no AVX-512 here: nothing to measure");
    return 0;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;

  // The galaxy of bench/pair_costs.cpp.
  auto t = std::make_unique<StarTable>();
  t->lastStar = Stars - 1;
  RandomSource random;
  random.Seed(20240601);
  RanStars(*t, 500, random);
  Galaxy g{{t->cols[col::X].begin(), t->cols[col::X].begin() + Stars},
           {t->cols[col::Y].begin(), t->cols[col::Y].begin() + Stars},
           {t->cols[col::Z].begin(), t->cols[col::Z].begin() + Stars}};

  using exact::SwapLanes;
  using namespace exact;
  std::vector<Variant> variants;
  variants.push_back({"plain", Step<Avx512Lanes>, {}, {}, {}});
  variants.push_back({"recip", Step<SwapLanes<AtanRecip | CosRsqrt>>, {}, {}, {}});
  variants.push_back({"quot", Step<SwapLanes<DxQuot | StrengthQuot>>, {}, {}, {}});
  variants.push_back(
      {"both", Step<SwapLanes<AtanRecip | CosRsqrt | DxQuot | StrengthQuot>>, {}, {}, {}});
  variants.push_back({"atan", Step<SwapLanes<AtanRecip>>, {}, {}, {}});
  variants.push_back({"cos", Step<SwapLanes<CosRsqrt>>, {}, {}, {}});
  variants.push_back({"dx", Step<SwapLanes<DxQuot>>, {}, {}, {}});
  variants.push_back({"strength", Step<SwapLanes<StrengthQuot>>, {}, {}, {}});

  // One step each to keep its pulls and count its fallbacks, and to warm the caches.
  constexpr long long Pairs = static_cast<long long>(Stars) * (Stars - 1) / 2;
  std::vector<double> sums(3 * Stars);
  for (Variant& v : variants) {
    v.pulls.resize(3 * Pairs);
    v.step(g, sums.data(), v.tally, v.pulls.data());
  }

  // The step as the program takes it, for comparison with "plain" (the same code, another
  // translation unit).
  ParallelStep library;
  library.SetKernel(PairKernel::Avx512);
  library.StepStars(*t, 1, 1);
  std::vector<double> librarySeconds;

  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k <= variants.size(); ++k) {
      const std::size_t which = (k + round) % (variants.size() + 1);
      PullTally tally;
      const auto start = Clock::now();
      if (which == variants.size()) {
        library.StepStars(*t, 1, 1);
        librarySeconds.push_back(Seconds(start));
      } else {
        variants[which].step(g, sums.data(), tally, nullptr);
        variants[which].seconds.push_back(Seconds(start));
      }
    }
  }

  const double ghz = bench::Gigahertz();
  const auto cycles = [&](double s) { return s * 1e9 * ghz / static_cast<double>(Pairs); };
  std::printf("# %d stars, one thread, %d rounds interleaved, clock %.2f GHz; cycles a pair\n",
              Stars, rounds, ghz);
  std::printf("%-8s %8s %8s %9s %8s %13s %9s %10s\n", "variant", "best", "median", "best ns",
              "gain", "pulls differ", "max ulps", "fallbacks");
  const std::vector<double>& plainSeconds = variants[0].seconds;
  const double plainBest = *std::min_element(plainSeconds.begin(), plainSeconds.end());
  for (const Variant& v : variants) {
    const double best = *std::min_element(v.seconds.begin(), v.seconds.end());
    long long differ = 0;
    double worst = 0;
    for (std::size_t i = 0; i < v.pulls.size(); ++i) {
      const double u = Ulps(variants[0].pulls[i], v.pulls[i]);
      differ += u != 0;
      worst = std::max(worst, u);
    }
    std::printf("%-8s %8.2f %8.2f %9.3f %7.1f%% %13lld %9.3g %10lld\n", v.name, cycles(best),
                cycles(Median(v.seconds)), best * 1e9 / static_cast<double>(Pairs),
                100.0 * (plainBest / best - 1), differ, worst,
                static_cast<long long>(v.tally.atanFallbacks + v.tally.cosFallbacks));
  }
  // The library's step also moves the stars; its figure includes that.
  const double libBest = *std::min_element(librarySeconds.begin(), librarySeconds.end());
  std::printf("%-8s %8.2f %8.2f %9.3f   (the program's own step, avx512, with the stars' motion)\n",
              "step", cycles(libBest), cycles(Median(librarySeconds)),
              libBest * 1e9 / static_cast<double>(Pairs));

  std::printf("\n%-28s %16s %16s\n", "512-bit, cycles", "latency", "throughput");
  for (const Instruction& i : Instructions())
    std::printf("%-28s %16.2f %16.2f\n", i.name, i.latency * ghz, i.throughput * ghz);
  return 0;
}
#else
int main() {
  std::puts("x86-64 only: nothing to measure");
  return 0;
}
#endif
