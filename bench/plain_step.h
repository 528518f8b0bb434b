#pragma once
#include "core/star_table.h"

namespace galaxy::bench {

/// The plain sequential gravity step, frozen here as the yardstick every speedup is measured
/// against: one thread, row order, nothing but the loop.
void PlainStepStars(StarTable& stars, double gravity);

}  // namespace galaxy::bench
