// Every pair kernel against PairPull and the plain loop, and the plain loop against one written
// with MPFR's own arctangent and cosine.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/generator.h"
#include "core/gravity.h"
#include "core/pair_kernel.h"
#include "core/parallel_step.h"
#include "core/star_table.h"
#include "tests/core/mpfr_oracle.h"
#include "tests/test_threads.h"

namespace galaxy {
namespace {

using testing::Hex;
using testing::MpfrOracle;
using testing::SameDouble;

std::vector<PairKernel> KernelsThisCpuRuns() {
  std::vector<PairKernel> out;
  for (PairKernel k : BuiltPairKernels())
    if (CpuRuns(k)) out.push_back(k);
  return out;
}

TEST(PairKernel, NamesAndChoice) {
  const std::vector<PairKernel> built = BuiltPairKernels();
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(built.front(), PairKernel::Auto);
  for (PairKernel k : built) EXPECT_EQ(PairKernelFromName(PairKernelName(k)), k);
  EXPECT_EQ(PairKernelName(PairKernel::Avx512), "avx512");
  EXPECT_EQ(PairKernelName(PairKernel::Avx2), "avx2");
  EXPECT_EQ(PairKernelName(PairKernel::Scalar), "scalar");
  EXPECT_FALSE(PairKernelFromName("AVX2").has_value());
  EXPECT_FALSE(PairKernelFromName("").has_value());
  EXPECT_TRUE(CpuRuns(PairKernel::Auto));
  EXPECT_TRUE(CpuRuns(PairKernel::Scalar));
  const PairKernel best = ResolvePairKernel(PairKernel::Auto);
  EXPECT_NE(best, PairKernel::Auto);
  EXPECT_TRUE(CpuRuns(best));
  EXPECT_EQ(ResolvePairKernel(PairKernel::Sse2), PairKernel::Sse2);
  // Auto takes the widest kernel the CPU runs; AVX-512 implies AVX2.
  if (CpuRuns(PairKernel::Avx512)) {
    EXPECT_EQ(best, PairKernel::Avx512);
    EXPECT_TRUE(CpuRuns(PairKernel::Avx2));
  } else if (CpuRuns(PairKernel::Avx2)) {
    EXPECT_EQ(best, PairKernel::Avx2);
  }
}

// Coordinates that reach every path: whole numbers (equal x, so dx = 0; equal y, so t = 0),
// fractions, stars on one point, tiny and huge differences (t beyond 2^60 or below 2^-27),
// and infinities and NaN.
double RandomCoordinate(std::mt19937_64& r) {
  std::uniform_real_distribution<double> unit(0, 1);
  switch (r() % 10) {
    case 0: return std::floor(unit(r) * 20) - 10;
    case 1: return std::floor(unit(r) * 500) - 250;
    case 2: return unit(r) * 1000 - 500;
    case 3: return std::ldexp(unit(r) - 0.5, static_cast<int>(r() % 200) - 100);
    case 4: return std::ldexp(1 + unit(r), static_cast<int>(r() % 160) - 80);
    case 5: return r() % 50 == 0 ? (r() % 2 ? INFINITY : NAN) : 3;
    case 6: return 1e300 * (unit(r) - 0.5);
    default: return unit(r) * 50000 - 25000;
  }
}

TEST(PairKernel, EveryKernelGivesPairPullsBitsAndTheSameFallbacks) {
  std::mt19937_64 r(17);
  constexpr int n = StepBlock;
  for (int tile = 0; tile < 4000; ++tile) {
    double x[2 * n], y[2 * n], z[2 * n];
    for (int i = 0; i < 2 * n; ++i) {
      x[i] = RandomCoordinate(r);
      y[i] = RandomCoordinate(r);
      z[i] = RandomCoordinate(r);
    }
    for (int i = 1; i < 2 * n; ++i)
      if (r() % 8 == 0) x[i] = x[i - 1];  // dx = 0 more often
    const int rows = 1 + static_cast<int>(r() % n), cols = 1 + static_cast<int>(r() % n);
    const bool diagonal = r() % 4 == 0;
    const double gravity = r() % 3 == 0 ? -0.5 : 1;
    const double* cx = diagonal ? x : x + n;
    const double* cy = diagonal ? y : y + n;
    const double* cz = diagonal ? z : z + n;
    PullTally firstTally;
    bool haveFirst = false;
    for (PairKernel k : KernelsThisCpuRuns()) {
      SCOPED_TRACE(std::string(PairKernelName(k)) + " kernel, tile " + std::to_string(tile));
      double fx[n * n], fy[n * n], fz[n * n];
      PullTally tally;
      TilePullsOf(k)({x, y, z, rows, cx, cy, cz, cols, diagonal, gravity, fx, fy, fz, n}, tally);
      for (int a = 0; a < rows; ++a)
        for (int b = diagonal ? a + 1 : 0; b < cols; ++b) {
          double wx, wy, wz;
          PairPull(x[a], y[a], z[a], cx[b], cy[b], cz[b], gravity, wx, wy, wz);
          const int t = a * n + b;
          ASSERT_TRUE(SameDouble(fx[t], wx) && SameDouble(fy[t], wy) && SameDouble(fz[t], wz))
              << "pair (" << Hex(x[a]) << ", " << Hex(y[a]) << ", " << Hex(z[a]) << ") - ("
              << Hex(cx[b]) << ", " << Hex(cy[b]) << ", " << Hex(cz[b]) << "): " << Hex(fx[t])
              << " vs " << Hex(wx);
        }
      // The same operations in every lane: the same lanes stay undecided, whatever the width.
      if (!haveFirst) firstTally = tally, haveFirst = true;
      EXPECT_EQ(tally.pulls, firstTally.pulls);
      EXPECT_EQ(tally.atanFallbacks, firstTally.atanFallbacks);
      EXPECT_EQ(tally.cosFallbacks, firstTally.cosFallbacks);
    }
  }
}

// Quotients whose rounding the fast paths cannot decide: arctangents next to a midpoint (three
// of them 128 and more, for the full path) and a cosine of the rounded arctangent next to one
// (a quotient that recurs in the benchmark's galaxy).
constexpr double HardQuotients[] = {
    0x1.298b1101c4a3dp-1, 0x1.6fe6533302fecp+6, 0x1.e812116415ff1p-1, 0x1.260aee7de6681p-3,
    0x1.39216d77b0723p+5, 0x1.1944aed77ee87p+34, 0x1.b171881f09389p+13, 0x1.9640c8846ba95p-1,
    0x1.ba10fea0ad721p+6, 0x1.b9ce5a9b5bb27p+4, 0x1.e52a340d157cbp+6, 0x1.a0120205dac6ap+30,
    0x1.7b1d501f4465ap-1};

// Row stars at (1, h, 0) and column stars at the origin pair up to the quotient h exactly.
// Scattered over a whole off-diagonal tile (the kernels take four such rows in one pass) among
// ordinary pairs, every hard lane falls back wherever it lands, as it does alone, and the pulls
// stay PairPull's.
TEST(PairKernel, HardQuotientsFallBackWhereverTheyLand) {
  constexpr int n = StepBlock;
  // What each hard quotient does in a tile of its own.
  PullTally alone[std::size(HardQuotients)];
  for (size_t h = 0; h < std::size(HardQuotients); ++h) {
    const double rx = 1, ry = HardQuotients[h], rz = 0, cx = 0, cy = 0, cz = 0;
    double fx, fy, fz;
    TilePullsOf(PairKernel::Scalar)({&rx, &ry, &rz, 1, &cx, &cy, &cz, 1, false, 1, &fx, &fy, &fz, 1},
                                    alone[h]);
    EXPECT_EQ(alone[h].atanFallbacks + alone[h].cosFallbacks, 1) << Hex(HardQuotients[h]);
  }
  std::mt19937_64 r(29);
  std::uniform_real_distribution<double> ordinary(-500, 500);
  for (int round = 0; round < 20; ++round) {
    double x[2 * n], y[2 * n], z[2 * n];
    PullTally want;
    int hard[n];
    for (int a = 0; a < n; ++a) {
      hard[a] = static_cast<int>(r() % std::size(HardQuotients));
      x[a] = 1;
      y[a] = (r() % 2 ? 1 : -1) * HardQuotients[hard[a]];
      z[a] = 0;
    }
    for (int b = 0; b < n; ++b) {
      const bool origin = r() % 3 == 0;
      x[n + b] = origin ? 0 : ordinary(r);
      y[n + b] = origin ? 0 : ordinary(r);
      z[n + b] = origin ? 0 : ordinary(r);
      if (origin)
        for (int a = 0; a < n; ++a) want += alone[hard[a]];
    }
    for (PairKernel k : KernelsThisCpuRuns()) {
      SCOPED_TRACE(std::string(PairKernelName(k)) + " kernel, round " + std::to_string(round));
      double fx[n * n], fy[n * n], fz[n * n];
      PullTally tally;
      TilePullsOf(k)({x, y, z, n, x + n, y + n, z + n, n, false, 1, fx, fy, fz, n}, tally);
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
          double wx, wy, wz;
          PairPull(x[a], y[a], z[a], x[n + b], y[n + b], z[n + b], 1, wx, wy, wz);
          const int t = a * n + b;
          ASSERT_TRUE(SameDouble(fx[t], wx) && SameDouble(fy[t], wy) && SameDouble(fz[t], wz))
              << "row " << a << ", column " << b;
        }
      // Ordinary pairs may fall back too, but seldom: at least the hard ones must.
      EXPECT_GE(tally.atanFallbacks, want.atanFallbacks);
      EXPECT_GE(tally.cosFallbacks, want.cosFallbacks);
      EXPECT_LE(tally.atanFallbacks + tally.cosFallbacks,
                want.atanFallbacks + want.cosFallbacks + 2);
    }
  }
}

// With the sums set, a tile adds each row star's pulls to its sums in ascending order of the
// column star and subtracts them from each column star's in ascending order of the row star,
// starting from whatever the sums hold. Sums of mixed signs and sizes make any other order, or a
// pull added twice or left out, change the bits. Every shape the kernels treat apart: whole
// tiles, whole rows, short rows and columns, one pair, and diagonal tiles of each size; and for
// the off-diagonal ones the sums taken later from the computed pulls (TileSums).
TEST(PairKernel, TileSumsAddEachPullInThePlainLoopsOrder) {
  struct Shape {
    int rows, cols;
    bool diagonal;
  };
  constexpr int n = StepBlock;
  const Shape shapes[] = {{n, n, false}, {5, n, false}, {n, 9, false}, {7, 3, false},
                          {1, 1, false}, {n, n, true},  {11, 11, true}, {2, 2, true}};
  std::mt19937_64 r(41);
  std::uniform_real_distribution<double> place(-300, 300), sum(-1, 1);
  for (const Shape& shape : shapes)
    for (int round = 0; round < 20; ++round) {
      double x[2 * n], y[2 * n], z[2 * n], start[6][n];
      for (int i = 0; i < 2 * n; ++i) x[i] = place(r), y[i] = place(r), z[i] = place(r);
      for (auto& axis : start)
        for (double& v : axis) v = std::ldexp(sum(r), static_cast<int>(r() % 40) - 30);
      const double* cx = shape.diagonal ? x : x + n;
      const double* cy = shape.diagonal ? y : y + n;
      const double* cz = shape.diagonal ? z : z + n;
      // The plain loop's order: the row stars one after the other, each over its partners. On
      // the diagonal the row and column stars are the same, and so are their sums.
      double want[6][n];
      std::copy(&start[0][0], &start[0][0] + 6 * n, &want[0][0]);
      for (int a = 0; a < shape.rows; ++a)
        for (int b = shape.diagonal ? a + 1 : 0; b < shape.cols; ++b) {
          double p[3];
          PairPull(x[a], y[a], z[a], cx[b], cy[b], cz[b], 1, p[0], p[1], p[2]);
          for (int c = 0; c < 3; ++c) want[c][a] += p[c], want[shape.diagonal ? c : 3 + c][b] -= p[c];
        }
      for (PairKernel k : KernelsThisCpuRuns()) {
        SCOPED_TRACE(std::string(PairKernelName(k)) + " kernel, " + std::to_string(shape.rows) +
                     " x " + std::to_string(shape.cols) + (shape.diagonal ? " diagonal" : "") +
                     ", round " + std::to_string(round));
        double got[6][n], fx[n * n], fy[n * n], fz[n * n];
        std::copy(&start[0][0], &start[0][0] + 6 * n, &got[0][0]);
        double* const cols[3] = {shape.diagonal ? got[0] : got[3], shape.diagonal ? got[1] : got[4],
                                 shape.diagonal ? got[2] : got[5]};
        PullTile tile{x,  y,  z,  shape.rows, cx, cy, cz, shape.cols, shape.diagonal, 1,
                      fx, fy, fz, n};
        tile.rowFx = got[0], tile.rowFy = got[1], tile.rowFz = got[2];
        tile.colFx = cols[0], tile.colFy = cols[1], tile.colFz = cols[2];
        PullTally tally;
        TilePullsOf(k)(tile, tally);
        for (int c = 0; c < (shape.diagonal ? 3 : 6); ++c)
          for (int i = 0; i < n; ++i)
            ASSERT_TRUE(SameDouble(got[c][i], want[c][i]))
                << "sum " << c << " of star " << i << ": " << Hex(got[c][i]) << " vs "
                << Hex(want[c][i]);
        if (shape.diagonal) continue;
        // The same sums from the pulls computed before, as a tile gathered later takes them.
        std::copy(&start[0][0], &start[0][0] + 6 * n, &got[0][0]);
        PullTile later{nullptr, nullptr, nullptr, shape.rows, nullptr, nullptr, nullptr,
                       shape.cols, false, 1, fx, fy, fz, n};
        later.rowFx = got[0], later.rowFy = got[1], later.rowFz = got[2];
        later.colFx = got[3], later.colFy = got[4], later.colFz = got[5];
        TileSumsOf(k)(later);
        for (int c = 0; c < 6; ++c)
          for (int i = 0; i < n; ++i)
            ASSERT_TRUE(SameDouble(got[c][i], want[c][i]))
                << "later sum " << c << " of star " << i << ": " << Hex(got[c][i]) << " vs "
                << Hex(want[c][i]);
      }
    }
}

std::unique_ptr<StarTable> Galaxy(int stars, std::uint64_t seed) {
  auto t = std::make_unique<StarTable>();
  t->lastStar = stars - 1;
  RandomSource random;
  random.Seed(seed);
  RanStars(*t, 500, random);
  return t;
}

bool SameCells(const StarTable& a, const StarTable& b) {
  for (int c = 0; c < ColumnCount; ++c)
    for (int i = 0; i < StarCapacity; ++i)
      if (std::bit_cast<std::uint64_t>(a.at(i, c)) != std::bit_cast<std::uint64_t>(b.at(i, c)))
        return false;
  return a.lastStar == b.lastStar;
}

TEST(PairKernel, WholeFramesEqualThePlainLoopForEveryKernelAndThreadCount) {
  const int stars = 300, frames = 12;
  auto want = Galaxy(stars, 3);
  std::vector<std::unique_ptr<StarTable>> got;
  std::vector<std::unique_ptr<ParallelStep>> steps;
  std::vector<int> threads;
  for (PairKernel k : KernelsThisCpuRuns())
    for (int t : testing::TestThreadCounts({1, 4})) {
      got.push_back(Galaxy(stars, 3));
      steps.push_back(std::make_unique<ParallelStep>());
      steps.back()->KeepThreadCount(true);
      steps.back()->SetKernel(k);
      threads.push_back(t);
    }
  for (int f = 0; f < frames; ++f) {
    StepStars(*want, 1);
    NullEscaped(*want);
    for (size_t i = 0; i < got.size(); ++i) {
      steps[i]->StepStars(*got[i], 1, threads[i]);
      NullEscaped(*got[i]);
      ASSERT_TRUE(SameCells(*want, *got[i]))
          << PairKernelName(steps[i]->Kernel()) << " kernel, " << threads[i] << " threads, frame "
          << f;
    }
  }
  EXPECT_GT(steps.front()->Tally().pulls, 0);
}

// The step written out once more with MPFR's arctangent and cosine rounded to double: the
// plain loop's physics is this, and no other library's.
void MpfrFrame(StarTable& t, double g, MpfrOracle& mpfr) {
  const int last = LastRow(t.lastStar);
  for (int i = 0; i <= last; ++i) t.at(i, col::FX) = t.at(i, col::FY) = t.at(i, col::FZ) = 0;
  for (int i = 0; i <= last; ++i)
    for (int j = i + 1; j <= last; ++j) {
      double dx = t.at(i, col::X) - t.at(j, col::X);
      if (dx == 0) dx = 1e-7;
      const double dy = t.at(i, col::Y) - t.at(j, col::Y);
      const double dz = t.at(i, col::Z) - t.at(j, col::Z);
      const double s = g / ((dx * dx + dy * dy) + dz * dz);
      double fx = mpfr(mpfr_cos, mpfr(mpfr_atan, dy / dx)) * s;
      double fy = std::fabs((dy * fx) / dx), fz = std::fabs((dz * fx) / dx);
      if (dz > 0) fz = -fz;
      if (dy > 0) fy = -fy;
      if (dx > 0) fx = -fx;
      t.at(i, col::FX) += fx, t.at(i, col::FY) += fy, t.at(i, col::FZ) += fz;
      t.at(j, col::FX) -= fx, t.at(j, col::FY) -= fy, t.at(j, col::FZ) -= fz;
    }
  for (int i = 0; i <= last; ++i)
    for (int a = 0; a < 3; ++a) {
      t.at(i, col::VX + a) = t.at(i, col::VX + a) + g * t.at(i, col::FX + a);
      t.at(i, col::X + a) = t.at(i, col::X + a) + t.at(i, col::VX + a);
    }
}

TEST(PairKernel, APlainFrameEqualsOneOnMpfrsArctangentAndCosine) {
  MpfrOracle mpfr;
  auto want = Galaxy(250, 8), got = Galaxy(250, 8);
  for (int f = 0; f < 3; ++f) {
    MpfrFrame(*want, 1, mpfr);
    StepStars(*got, 1);
    for (int c = 0; c < ColumnCount; ++c)
      for (int i = 0; i < 250; ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got->at(i, c)),
                  std::bit_cast<std::uint64_t>(want->at(i, c)))
            << "frame " << f << " star " << i << " column " << c << ": " << Hex(got->at(i, c))
            << " vs " << Hex(want->at(i, c));
  }
}

}  // namespace
}  // namespace galaxy
