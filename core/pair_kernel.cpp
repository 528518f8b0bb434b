#include "core/pair_kernel.h"

#include "core/scalar_lanes.h"

#define GALAXY_LANES_TARGET
#include "core/pair_kernel_impl.h"

namespace galaxy {
namespace exact {
#if defined(__x86_64__)
void TilePullsSse2(const PullTile& tile, PullTally& tally);
void TilePullsAvx2(const PullTile& tile, PullTally& tally);
void TilePullsAvx512(const PullTile& tile, PullTally& tally);
void TileSumsSse2(const PullTile& tile);
void TileSumsAvx2(const PullTile& tile);
void TileSumsAvx512(const PullTile& tile);
#endif

namespace {
void TilePullsScalar(const PullTile& tile, PullTally& tally) {
  TilePullsWith<ScalarLanes>(tile, tally);
}
void TileSumsScalar(const PullTile& tile) { TileSumsWith<ScalarLanes>(tile); }
}  // namespace

void ProductSumsScalar(const double* in, double* out) { ProductSums<ScalarLanes>(in, out); }
}  // namespace exact

namespace {
struct KernelName {
  PairKernel kernel;
  std::string_view name;
};
constexpr KernelName Names[] = {{PairKernel::Auto, "auto"},
                                {PairKernel::Avx512, "avx512"},
                                {PairKernel::Avx2, "avx2"},
                                {PairKernel::Sse2, "sse2"},
                                {PairKernel::Scalar, "scalar"}};
}  // namespace

std::string_view PairKernelName(PairKernel kernel) {
  for (const KernelName& n : Names)
    if (n.kernel == kernel) return n.name;
  return "?";
}

std::optional<PairKernel> PairKernelFromName(std::string_view name) {
  for (const KernelName& n : Names)
    if (n.name == name) return n.kernel;
  return std::nullopt;
}

std::vector<PairKernel> BuiltPairKernels() {
#if defined(__x86_64__)
  return {PairKernel::Auto, PairKernel::Avx512, PairKernel::Avx2, PairKernel::Sse2, PairKernel::Scalar};
#else
  return {PairKernel::Auto, PairKernel::Scalar};
#endif
}

bool CpuRuns(PairKernel kernel) {
  switch (kernel) {
    case PairKernel::Auto:
    case PairKernel::Scalar:
      return true;
#if defined(__x86_64__)
    case PairKernel::Sse2:
      return true;
    case PairKernel::Avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case PairKernel::Avx512:
      // libgcc sets these only where the operating system saves the mask and 512-bit registers.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("fma");
#endif
    default:
      return false;
  }
}

PairKernel ResolvePairKernel(PairKernel kernel) {
  if (kernel != PairKernel::Auto) return kernel;
  for (PairKernel k : BuiltPairKernels())
    if (k != PairKernel::Auto && CpuRuns(k)) return k;
  return PairKernel::Scalar;
}

TilePullsFunction TilePullsOf(PairKernel kernel) {
  switch (ResolvePairKernel(kernel)) {
#if defined(__x86_64__)
    case PairKernel::Avx512:
      if (CpuRuns(PairKernel::Avx512)) return exact::TilePullsAvx512;
      break;
    case PairKernel::Avx2:
      if (CpuRuns(PairKernel::Avx2)) return exact::TilePullsAvx2;
      break;
    case PairKernel::Sse2:
      return exact::TilePullsSse2;
#endif
    default:
      break;
  }
  return exact::TilePullsScalar;
}

TileSumsFunction TileSumsOf(PairKernel kernel) {
  switch (ResolvePairKernel(kernel)) {
#if defined(__x86_64__)
    case PairKernel::Avx512:
      if (CpuRuns(PairKernel::Avx512)) return exact::TileSumsAvx512;
      break;
    case PairKernel::Avx2:
      if (CpuRuns(PairKernel::Avx2)) return exact::TileSumsAvx2;
      break;
    case PairKernel::Sse2:
      return exact::TileSumsSse2;
#endif
    default:
      break;
  }
  return exact::TileSumsScalar;
}

}  // namespace galaxy
