#pragma once
// Numbers to text and back, independent of any locale.
#include <optional>
#include <string>
#include <string_view>

namespace galaxy {

/// The one form in which numbers are shown and logged: 15 significant digits, no trailing zeros,
/// a period as decimal point, exponent form ("1E+15", "2.5E-07") from 1e15 up and below 1e-4.
std::string NumText(double value);

/// The same syntax with as many digits as it takes for the text to read back as exactly `value`
/// (at most 17). Snapshots use it so that a reloaded galaxy is bit for bit the one saved.
std::string NumTextExact(double value);

/// Why a text does not denote a number.
enum class NumFault { None, NotANumber, TooLarge };

struct NumRead {
  double value = 0;
  NumFault fault = NumFault::None;
  bool ok() const { return fault == NumFault::None; }
};

/// The number a text denotes: blanks, tabs and line ends around it are skipped; then an optional
/// sign, digits with at most one period, an optional exponent (E or e, optional sign, digits).
/// A result beyond the double range is TooLarge; one too small for it reads as 0 (or subnormal).
NumRead ReadNum(std::string_view text);

/// ReadNum's value, or nothing when the text denotes no number.
std::optional<double> TextNum(std::string_view text);

/// The hours answer: blanks, tabs and line feeds anywhere are dropped, then the leading number
/// is read up to the first character that cannot continue it; no leading number gives 0.
NumRead ReadLeadingNum(std::string_view text);

}  // namespace galaxy
