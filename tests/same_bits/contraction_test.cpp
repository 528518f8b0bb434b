// The contraction check: this build's kernels round products and sums twice, and a probe built
// with contraction on, as a packager's flags might build the whole program, is caught.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/contraction.h"
#include "tests/same_bits/fused_probe.h"

namespace galaxy {
namespace {

TEST(Contraction, NoKernelOfThisBuildFusesProductsAndSums) {
  const std::vector<std::string> fusing = FusingKernels();
  std::string all;
  for (const std::string& f : fusing) all += f + "\n";
  EXPECT_TRUE(fusing.empty()) << all;
}

TEST(Contraction, CodeBuiltWithContractionIsFoundOut) {
  if (!testing::CpuFusesMultiplyAdd()) GTEST_SKIP() << "this CPU has no fused multiply-add";
  const std::string found = FusedProductSums(testing::ContractedProductSums, 1);
  // Each of the three forms is fused, and told with the value it gave and the one it should.
  EXPECT_NE(found.find("a b + c gives 0x1.00000002p-29, not 0x1p-29"), std::string::npos) << found;
  EXPECT_NE(found.find("a b - d gives 0x1.00000002p-29, not 0x1p-29"), std::string::npos) << found;
  EXPECT_NE(found.find("d - a b gives -0x1.00000002p-29, not -0x1p-29"), std::string::npos) << found;
}

// A lane that rounds otherwise is named among lanes that do not.
void OneOddLane(const double* in, double* out) {
  for (int l = 0; l < 4; ++l) {
    const double a = in[l], b = in[4 + l], c = in[8 + l], d = in[12 + l];
    const double p = a * b;
    out[l] = p + c;
    out[4 + l] = p - d;
    out[8 + l] = d - p;
  }
  out[4 + 2] = 0x1.00000002p-29;
}

TEST(Contraction, TheLaneThatFusedIsNamed) {
  EXPECT_EQ(FusedProductSums(OneOddLane, 4), "a b - d gives 0x1.00000002p-29, not 0x1p-29 (lane 2)");
}

}  // namespace
}  // namespace galaxy
