// TextNum and ReadNum on any text: a number exactly when the trimmed text has the number syntax
// and lies in the double range, and then the correctly rounded double.
#include <cstddef>
#include <cstdint>

#include "core/numtext.h"
#include "files/snapshot.h"
#include "fuzz/fuzz_check.h"

using namespace galaxy;
using namespace galaxy::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const NumRead r = ReadNum(text);
  const std::optional<double> t = TextNum(text);

  std::string_view trimmed = text;
  while (!trimmed.empty() && Blank(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && Blank(trimmed.back())) trimmed.remove_suffix(1);

  if (!HasNumberSyntax(trimmed)) {
    FUZZ_CHECK(r.fault == NumFault::NotANumber, text);
    FUZZ_CHECK(!t, text);
  } else {
    bool tooLarge = false;
    const double expected = ReferenceValue(trimmed, tooLarge);
    if (tooLarge) {
      FUZZ_CHECK(r.fault == NumFault::TooLarge, text);
      FUZZ_CHECK(!t, text);
    } else {
      FUZZ_CHECK(r.ok(), text);
      FUZZ_CHECK(std::isfinite(r.value), text);
      FUZZ_CHECK(SameDouble(r.value, expected), text);
      FUZZ_CHECK(t && SameDouble(*t, r.value), text);
      // What was read is written back in a form that reads as the same number.
      const std::optional<double> again = TextNum(NumTextExact(r.value));
      FUZZ_CHECK(again && ReadsBackAs(*again, r.value), text);
    }
  }

  // A snapshot field reads the same, plus the names of the non-finite values.
  const std::optional<double> field = FieldNum(text);
  if (IsNonFiniteName(trimmed)) {
    FUZZ_CHECK(field && !std::isfinite(*field), text);
    FUZZ_CHECK(NumTextExact(*field) == trimmed, text);
  } else {
    FUZZ_CHECK(field.has_value() == t.has_value(), text);
    FUZZ_CHECK(!field || SameDouble(*field, *t), text);
    FUZZ_CHECK(ReadField(text).fault == r.fault, text);  // "too large" told apart, as in the boxes
  }
  return 0;
}
