#include "core/contraction.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/pair_kernel.h"

namespace galaxy {
namespace exact {
void ProductSumsScalar(const double* in, double* out);
#if defined(__x86_64__)
void ProductSumsSse2(const double* in, double* out);
void ProductSumsAvx2(const double* in, double* out);
#endif
}  // namespace exact

namespace {

// a = b = 1 + 2^-30, so a b = 1 + 2^-29 + 2^-60 exactly, which rounds to 1 + 2^-29. The sums
// with c = -1 and d = 1 cancel the 1 and show whether the 2^-60 survived: only a fused
// multiply-add keeps it.
constexpr double A = 1 + 0x1p-30, C = -1, D = 1;
constexpr double Rounded = 0x1p-29;
constexpr int MaxWidth = 8;

struct Sum {
  const char* text;
  double twoRoundings;
};
constexpr Sum Sums[] = {{"a b + c", Rounded}, {"a b - d", Rounded}, {"d - a b", -Rounded}};

std::string Hex(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::hex).ptr;
  return (std::signbit(v) ? "-0x" : "0x") + std::string(text, end);
}

}  // namespace

std::string FusedProductSums(ProductSumsFunction sums, int width) {
  if (width < 1 || width > MaxWidth) return "a lane width of " + std::to_string(width);
  double in[4 * MaxWidth], out[3 * MaxWidth];
  for (int l = 0; l < width; ++l) {
    in[l] = in[width + l] = A;
    in[2 * width + l] = C;
    in[3 * width + l] = D;
  }
  sums(in, out);
  std::string found;
  for (int s = 0; s < 3; ++s)
    for (int l = 0; l < width; ++l) {
      const double got = out[s * width + l];
      if (std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(Sums[s].twoRoundings))
        continue;
      if (!found.empty()) found += "; ";
      found += std::string(Sums[s].text) + " gives " + Hex(got) + ", not " + Hex(Sums[s].twoRoundings);
      if (width > 1) found += " (lane " + std::to_string(l) + ")";
      break;
    }
  return found;
}

std::vector<std::string> FusingKernels() {
  struct Probe {
    PairKernel kernel;
    ProductSumsFunction sums;
    int width;
  };
  const Probe probes[] = {
      {PairKernel::Scalar, exact::ProductSumsScalar, 1},
#if defined(__x86_64__)
      {PairKernel::Sse2, exact::ProductSumsSse2, 2},
      {PairKernel::Avx2, exact::ProductSumsAvx2, 4},
#endif
  };
  std::vector<std::string> fusing;
  for (const Probe& p : probes) {
    if (!CpuRuns(p.kernel)) continue;
    const std::string found = FusedProductSums(p.sums, p.width);
    if (!found.empty())
      fusing.push_back("the " + std::string(PairKernelName(p.kernel)) + " kernel: " + found);
  }
  return fusing;
}

}  // namespace galaxy
