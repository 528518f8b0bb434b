// The kernels' product sums built the way a careless packager would build them: this file alone
// is compiled with -ffp-contract=fast, and on x86-64 its code may use the fma instructions, so
// that the tests see the contraction check find what it looks for.
#include "tests/same_bits/fused_probe.h"

#include "core/scalar_lanes.h"

#if defined(__x86_64__)
#define GALAXY_LANES_TARGET __attribute__((target("fma")))
#else
#define GALAXY_LANES_TARGET
#endif
#include "core/pair_kernel_impl.h"

namespace galaxy::testing {

GALAXY_LANES_TARGET void ContractedProductSums(const double* in, double* out) {
  exact::ProductSums<exact::ScalarLanes>(in, out);
}

bool CpuFusesMultiplyAdd() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("fma");
#elif defined(__aarch64__)
  return true;
#else
  return false;
#endif
}

}  // namespace galaxy::testing
