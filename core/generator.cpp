#include "core/generator.h"

#include <cmath>

namespace galaxy {

void RanStars(StarTable& stars, double spread, RandomSource& random) {
  const int last = LastRow(stars.lastStar);
  for (int i = 0; i <= last; ++i) {
    stars.at(i, X) = std::floor(spread * random.Draw()) - spread / 2;
    stars.at(i, Y) = std::floor(spread * random.Draw()) - spread / 2;
    stars.at(i, Z) = std::floor(spread * random.Draw()) - spread / 2;
    for (int c = VX; c <= FZ; ++c) stars.at(i, c) = 0;
  }
  // Every live cell now holds a number; rows above were never shown and stay as they are.
  stars.texts.Clear();
}

}  // namespace galaxy
