#pragma once

namespace galaxy::testing {

/// ProductSums over one lane, compiled with contraction on.
void ContractedProductSums(const double* in, double* out);

/// Whether this CPU has a fused multiply-add instruction for the compiler to contract into.
bool CpuFusesMultiplyAdd();

}  // namespace galaxy::testing
