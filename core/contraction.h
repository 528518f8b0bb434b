#pragma once
// Whether the compiler fused products and sums into fused multiply-adds (floating-point
// contraction: -ffp-contract=fast, -ffast-math, -Ofast, or a compiler's own default). Every pull
// and every exact product of the kernels is two roundings, the product's and then the sum's;
// fused, they round once, and the galaxy takes other bits than a build that did not fuse, on this
// machine or any other. The build runs galaxy_contraction_check and fails when any kernel fuses.
#include <string>
#include <vector>

namespace galaxy {

/// a b + c, a b - d and d - a b for in = a, b, c, d, `width` lanes of each, as a kernel's code
/// computes them (core/pair_kernel_impl.h's ProductSums).
using ProductSumsFunction = void (*)(const double* in, double* out);

/// Empty when `sums` rounds each of its results twice in every lane; otherwise what it gave
/// instead, as "a b + c gives 0x1.00000002p-29, not 0x1p-29", one result after another.
std::string FusedProductSums(ProductSumsFunction sums, int width);

/// One line for each kernel that this build offers and this CPU runs whose code fuses, naming
/// the kernel and what FusedProductSums found: empty in a sound build.
std::vector<std::string> FusingKernels();

}  // namespace galaxy
