// NumText and NumTextExact for doubles of any bit pattern (8 input bytes each): the one written
// form every time; NumText reads back as the value rounded to 15 significant digits, and
// NumTextExact as the value itself with the fewest digits that do so.
#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/numtext.h"
#include "fuzz/fuzz_check.h"

using namespace galaxy;
using namespace galaxy::fuzz;

namespace {

void Check(double v) {
  const std::string shown = NumText(v), exact = NumTextExact(v);
  if (!std::isfinite(v)) {
    const char* name = std::isnan(v) ? "NaN" : v < 0 ? "-Infinity" : "Infinity";
    FUZZ_CHECK(shown == name && exact == name, shown);
    return;
  }

  const WrittenForm w = ParseWritten(shown, 15);
  FUZZ_CHECK(w.ok, shown);
  const std::optional<double> back = TextNum(shown);
  FUZZ_CHECK(back, shown);
  double rounded = 0;
  if (RoundedTo15(v, rounded)) {
    FUZZ_CHECK(ReadsBackAs(*back, rounded), shown);
  } else {
    // Fifteen digits rounded up past the largest double: the text still reads as a number,
    // the nearest one below.
    FUZZ_CHECK(std::isfinite(*back) && std::fabs(*back) <= std::fabs(v), shown);
  }

  const WrittenForm we = ParseWritten(exact, 17);
  FUZZ_CHECK(we.ok, exact);
  const std::optional<double> backExact = TextNum(exact);
  FUZZ_CHECK(backExact && ReadsBackAs(*backExact, v), exact);
  // Shortest: one digit fewer, correctly rounded, no longer gives v.
  if (we.digits.size() > 1) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific,
                                 static_cast<int>(we.digits.size()) - 2);
    double shorter = 0;
    const auto p = std::from_chars(buf, r.ptr, shorter);
    FUZZ_CHECK(p.ec != std::errc() || Bits(shorter) != Bits(v), exact);
  }
  // Both forms agree where fifteen digits suffice; subnormals are spaced wider than 15 digits.
  if (we.digits.size() <= 15 && (v == 0 || std::fabs(v) >= DBL_MIN)) FUZZ_CHECK(exact == shown, exact);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (size_t i = 0; i + 8 <= size; i += 8) Check(DoubleAt(data + i));
  if (size % 8 != 0) {  // a short tail, zero-padded, so that small inputs count too
    std::uint8_t tail[8] = {};
    std::memcpy(tail, data + size - size % 8, size % 8);
    Check(DoubleAt(tail));
  }
  return 0;
}
