#pragma once
#include <cstdint>
#include <random>

#include "core/star_table.h"

namespace galaxy {

/// Uniform draws in [0, 1). std::mt19937_64 is fully specified by the standard, so a given seed
/// gives the same galaxy on every platform.
class RandomSource {
 public:
  void Seed(std::uint64_t seed) { engine_.seed(seed); }
  /// The top 53 bits of one 64-bit output: never 1.0, unlike uniform_real_distribution.
  double Draw() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine_{5489u};
};

/// Fills rows 0..LastRow(lastStar) with stars at rest in a cube of side `spread`: per star three
/// draws, x then y then z, each coordinate floor(spread * r) - spread / 2.
void RanStars(StarTable& stars, double spread, RandomSource& random);

}  // namespace galaxy
