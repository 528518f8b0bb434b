#pragma once
// The pair pulls of the gravity step, computed several pairs at a time. Every kernel gives each
// pull exactly as PairPull (core/gravity.h) does: the same operations in the same order per lane,
// and an arctangent and cosine that are correctly rounded, so that their results are unique.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace galaxy {

/// Which code computes the pulls: AVX-512 (8 pairs at once), AVX2 with FMA (4), SSE2 (2) or
/// plain doubles. Auto is the best this CPU runs.
enum class PairKernel { Auto, Avx512, Avx2, Sse2, Scalar };

/// "auto", "avx512", "avx2", "sse2", "scalar".
std::string_view PairKernelName(PairKernel kernel);
std::optional<PairKernel> PairKernelFromName(std::string_view name);

/// The kernels this build offers, Auto first.
std::vector<PairKernel> BuiltPairKernels();

/// Whether this CPU can run the kernel (Auto: always).
bool CpuRuns(PairKernel kernel);

/// Auto becomes the best kernel this CPU runs; the others stay as they are.
PairKernel ResolvePairKernel(PairKernel kernel);

/// What the kernels did: pulls computed, and the pulls whose arctangent (taken from MPFR) or,
/// with it decided, whose cosine (taken from Cos) the fast path left undecided.
struct PullTally {
  std::int64_t pulls = 0;
  std::int64_t atanFallbacks = 0;
  std::int64_t cosFallbacks = 0;

  PullTally& operator+=(const PullTally& o) {
    pulls += o.pulls;
    atanFallbacks += o.atanFallbacks;
    cosFallbacks += o.cosFallbacks;
    return *this;
  }
};

/// The pulls of a tile of pairs: row stars a = 0..rows-1 at (rowX[a], rowY[a], rowZ[a]) with
/// column stars b = 0..cols-1 at (colX[b], colY[b], colZ[b]); only b > a when `diagonal` (the
/// row and column stars are the same). fx[a * stride + b] (and fy, fz) receives
/// PairPull(row star a, column star b, gravity): the pull on the row star. With rowFx set, each
/// row star also adds its pulls to rowFx[a], rowFy[a], rowFz[a], in ascending order of b, and
/// with colFx set each column star subtracts them from colFx[b], colFy[b], colFz[b], in
/// ascending order of a. Both run a lane per star, so no star's sum waits on another's.
struct PullTile {
  const double* rowX;
  const double* rowY;
  const double* rowZ;
  int rows;
  const double* colX;
  const double* colY;
  const double* colZ;
  int cols;
  bool diagonal;
  double gravity;
  double* fx;
  double* fy;
  double* fz;
  int stride;
  double* rowFx = nullptr;
  double* rowFy = nullptr;
  double* rowFz = nullptr;
  double* colFx = nullptr;
  double* colFy = nullptr;
  double* colFz = nullptr;
};

using TilePullsFunction = void (*)(const PullTile& tile, PullTally& tally);

/// The tile function of a kernel that this build offers and this CPU runs (Auto is resolved).
TilePullsFunction TilePullsOf(PairKernel kernel);

/// For an off-diagonal tile whose pulls fx, fy, fz already hold: the sums that TilePulls adds
/// with rowFx and colFx set, in the same order, without computing the pulls again.
using TileSumsFunction = void (*)(const PullTile& tile);
TileSumsFunction TileSumsOf(PairKernel kernel);

}  // namespace galaxy
