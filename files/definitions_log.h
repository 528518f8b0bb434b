#pragma once
// The galaxy definitions log's line: every live star's position and velocity rounded down to
// tenths, each value followed by "/", the line ended by "=" and CR LF. See docs/formats.md.
#include <string>

#include "core/star_table.h"

namespace galaxy {

/// floor(value * 10) / 10, toward minus infinity also for negative values.
double RoundDownToTenths(double value);

/// One log line for the live stars, CR LF included.
std::string LogLine(const StarTable& stars);

}  // namespace galaxy
