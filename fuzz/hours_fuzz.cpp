// The hours answer: blanks, tabs and line feeds anywhere are dropped, then the longest leading
// text of the number syntax is read; without one the answer is 0.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/numtext.h"
#include "fuzz/fuzz_check.h"

using namespace galaxy;
using namespace galaxy::fuzz;

namespace {

// Length of the longest prefix with the number syntax, found by walking the syntax as a state
// machine and remembering the last accepting place (a different route from the engine's scan).
size_t LongestNumber(std::string_view s) {
  enum State { Start, Sign, Whole, LonePoint, Fraction, E, ESign, ExpDigits, Dead };
  State st = Start;
  size_t accepted = 0;
  for (size_t i = 0; i < s.size() && st != Dead; ++i) {
    const char c = s[i];
    const bool digit = Digit(c), sign = c == '+' || c == '-', point = c == '.',
               e = c == 'e' || c == 'E';
    switch (st) {
      case Start: st = digit ? Whole : sign ? Sign : point ? LonePoint : Dead; break;
      case Sign: st = digit ? Whole : point ? LonePoint : Dead; break;
      case Whole: st = digit ? Whole : point ? Fraction : e ? E : Dead; break;
      case LonePoint: st = digit ? Fraction : Dead; break;
      case Fraction: st = digit ? Fraction : e ? E : Dead; break;
      case E: st = digit ? ExpDigits : sign ? ESign : Dead; break;
      case ESign: st = digit ? ExpDigits : Dead; break;
      case ExpDigits: st = digit ? ExpDigits : Dead; break;
      case Dead: break;
    }
    if (st == Whole || st == Fraction || st == ExpDigits) accepted = i + 1;
  }
  return accepted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const NumRead r = ReadLeadingNum(text);

  std::string packed;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') packed += c;
  const size_t n = LongestNumber(packed);
  if (n == 0) {
    FUZZ_CHECK(r.ok() && Bits(r.value) == 0, text);
    return 0;
  }
  const std::string_view number = std::string_view(packed).substr(0, n);
  FUZZ_CHECK(HasNumberSyntax(number), text);
  bool tooLarge = false;
  const double expected = ReferenceValue(number, tooLarge);
  if (tooLarge) {
    FUZZ_CHECK(r.fault == NumFault::TooLarge, text);
  } else {
    FUZZ_CHECK(r.ok(), text);
    FUZZ_CHECK(SameDouble(r.value, expected), text);
  }
  return 0;
}
