#include "core/generator.h"

#include <cmath>

namespace galaxy {

void RanStars(StarTable& stars, double spread, RandomSource& random) {
  const int last = LastRow(stars.lastStar);
  for (int i = 0; i <= last; ++i) {
    stars.at(i, col::X) = std::floor(spread * random.Draw()) - spread / 2;
    stars.at(i, col::Y) = std::floor(spread * random.Draw()) - spread / 2;
    stars.at(i, col::Z) = std::floor(spread * random.Draw()) - spread / 2;
    for (int c = col::VX; c <= col::FZ; ++c) stars.at(i, c) = 0;
  }
  // Every live cell now holds a number; rows above were never shown and stay as they are.
  stars.texts.Clear();
}

}  // namespace galaxy
