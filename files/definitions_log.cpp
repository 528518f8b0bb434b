#include "files/definitions_log.h"

#include <cmath>

#include "core/numtext.h"

namespace galaxy {

double RoundDownToTenths(double value) {
  const double tenths = value * 10;
  // Beyond a tenth of the double range the product overflows; such a value is whole already.
  if (std::isinf(tenths) && std::isfinite(value)) return value;
  return std::floor(tenths) / 10;
}

std::string LogLine(const StarTable& stars) {
  std::string line;
  const int last = LastRow(stars.lastStar);
  line.reserve(static_cast<size_t>(last + 1) * SavedColumns * 8 + 3);
  for (int i = 0; i <= last; ++i) {
    for (int c = col::X; c <= col::VZ; ++c) {
      line += NumText(RoundDownToTenths(stars.at(i, c)));
      line += '/';
    }
  }
  line += "=\r\n";
  return line;
}

}  // namespace galaxy
