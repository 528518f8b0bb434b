// Run by the build after the core is compiled, and first among the tests: a build whose compiler
// fuses products and sums fails here, loudly, instead of computing galaxies that differ from
// every other machine's in the last bits and then everywhere.
#include <iostream>

#include "core/contraction.h"

int main() {
  const std::vector<std::string> fusing = galaxy::FusingKernels();
  if (fusing.empty()) return 0;
  std::cerr << "galaxy: this build fuses floating-point products and sums (contraction), so its "
               "galaxies are not those of the plain loop:\n";
  for (const std::string& line : fusing) std::cerr << "  " << line << "\n";
  std::cerr << "Build without -ffp-contract=fast, -ffast-math or -Ofast: CMakeLists.txt compiles "
               "with -ffp-contract=off, and flags that come after it undo that.\n";
  return 1;
}
