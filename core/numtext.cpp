#include "core/numtext.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace galaxy {
namespace {

// Lays out decimal digits d1 d2 ... (no trailing zeros) standing for 0.d1d2... x 10^(exp10 + 1).
std::string Layout(bool negative, std::string_view digits, int exp10) {
  std::string out;
  if (negative) out += '-';
  if (exp10 >= 15 || exp10 < -4) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits.substr(1));
    }
    out += 'E';
    out += exp10 < 0 ? '-' : '+';
    int e = exp10 < 0 ? -exp10 : exp10;
    if (e < 10) out += '0';
    out += std::to_string(e);
    return out;
  }
  if (exp10 < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exp10 - 1), '0');
    out.append(digits);
    return out;
  }
  size_t whole = static_cast<size_t>(exp10) + 1;
  if (digits.size() <= whole) {
    out.append(digits);
    out.append(whole - digits.size(), '0');
  } else {
    out.append(digits.substr(0, whole));
    out += '.';
    out.append(digits.substr(whole));
  }
  return out;
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Infinity" : "Infinity";
}

// `sci` is to_chars' scientific form: [-]d[.ddd]e(+|-)xx.
std::string FromScientific(std::string_view sci) {
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp10 = 0;
  std::string_view ex = sci.substr(e + 1);
  if (ex.front() == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), exp10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return "0";  // zero of either sign
  return Layout(negative, digits, exp10);
}

std::string Format(double value, int precision) {
  if (!std::isfinite(value)) return NonFinite(value);
  char buf[64];
  auto r = precision < 0 ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific)
                         : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                                         precision);
  return FromScientific(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest prefix of `s` that has the number syntax, or 0 if there is none.
// Sets `mantissaDigits` when at least one digit stands before the exponent.
size_t NumberPrefix(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < s.size() && IsDigit(s[j])) ++j, ++expDigits;
    if (expDigits > 0) i = j;
  }
  return i;
}

// Converts text of the number syntax (as NumberPrefix accepted it).
NumRead Convert(std::string_view s) {
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  NumRead r;
  auto res = std::from_chars(s.data(), s.data() + s.size(), r.value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Too far from zero, or too close to it. Decide by the decimal exponent of the leading digit.
    long exp10 = 0;
    size_t e = s.find_first_of("eE");
    std::string_view mant = s.substr(0, e);
    if (e != std::string_view::npos) {
      std::string_view ex = s.substr(e + 1);
      bool eneg = !ex.empty() && ex.front() == '-';
      if (!ex.empty() && (ex.front() == '+' || ex.front() == '-')) ex.remove_prefix(1);
      for (char c : ex) {
        exp10 = exp10 * 10 + (c - '0');
        // Saturate beyond the longest mantissa this text can hold, so that the exponent, not
        // the count of mantissa digits, decides the side even for a very long text.
        if (exp10 > static_cast<long>(s.size()) + 100000) break;
      }
      if (eneg) exp10 = -exp10;
    }
    size_t firstNonZero = mant.find_first_not_of("0.");
    size_t point = mant.find('.');
    if (point == std::string_view::npos) point = mant.size();
    long lead = firstNonZero < point ? static_cast<long>(point - firstNonZero - 1)
                                     : -static_cast<long>(firstNonZero - point);
    if (exp10 + lead < 0) {
      r.value = 0;
    } else {
      r.fault = NumFault::TooLarge;
      return r;
    }
  } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    r.fault = NumFault::NotANumber;
    return r;
  }
  if (negative) r.value = -r.value;
  return r;
}

}  // namespace

std::string NumText(double value) {
  // Within a hair of the largest double, fifteen digits round up to 1.79769313486232E+308,
  // which lies beyond the double range and would read back as too large. Those values are
  // written rounded toward zero instead, the largest fifteen-digit text that still reads.
  constexpr double LargestFifteenDigits = 1.79769313486231e308;
  if (std::isfinite(value) && std::fabs(value) > LargestFifteenDigits)
    return value < 0 ? "-1.79769313486231E+308" : "1.79769313486231E+308";
  return Format(value, 14);
}

std::string NumTextExact(double value) { return Format(value, -1); }

NumRead ReadNum(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  if (text.empty() || NumberPrefix(text) != text.size()) return {0, NumFault::NotANumber};
  return Convert(text);
}

std::optional<double> TextNum(std::string_view text) {
  NumRead r = ReadNum(text);
  if (!r.ok()) return std::nullopt;
  return r.value;
}

NumRead ReadLeadingNum(std::string_view text) {
  std::string packed;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') packed += c;
  size_t n = NumberPrefix(packed);
  if (n == 0) return {0, NumFault::None};
  return Convert(std::string_view(packed).substr(0, n));
}

}  // namespace galaxy
