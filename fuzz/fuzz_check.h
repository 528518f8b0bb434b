#pragma once
// Oracles shared by the fuzz targets: the number syntax and the written form, each re-stated here
// from their descriptions rather than taken from the engine, so that a fault in the engine's own
// parser or layout cannot hide itself.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace galaxy::fuzz {

/// Stops the run with the failed condition and the input it concerns (printable, cut at 200).
[[noreturn]] inline void Fail(const char* what, std::string_view subject, const char* file, int line) {
  std::string shown;
  for (char c : subject.substr(0, 200)) {
    if (c >= ' ' && c < 127) {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      shown += hex;
    }
  }
  std::fprintf(stderr, "%s:%d: check failed: %s\n  for \"%s\"%s\n", file, line, what, shown.c_str(),
               subject.size() > 200 ? "..." : "");
  std::abort();
}

#define FUZZ_CHECK(cond, subject) \
  do {                            \
    if (!(cond)) ::galaxy::fuzz::Fail(#cond, (subject), __FILE__, __LINE__); \
  } while (0)

inline std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

/// The same double, bit for bit; every NaN counts as the same, since all are written "NaN".
inline bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return Bits(a) == Bits(b);
}

/// What a written field reads back as: the value itself, except that a zero loses its sign
/// (the written form has no "-0") and a NaN its payload.
inline bool ReadsBackAs(double back, double written) {
  if (written == 0) return back == 0;
  return SameDouble(back, written);
}

/// Reads 8 bytes as a double, so every bit pattern (NaN payloads, -0, subnormals) is reachable.
inline double DoubleAt(const std::uint8_t* p) {
  std::uint64_t u;
  std::memcpy(&u, p, sizeof u);
  return std::bit_cast<double>(u);
}

inline bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool Digit(char c) { return c >= '0' && c <= '9'; }

/// Whether `s` as a whole has the number syntax: optional sign, digits with at most one period
/// (at least one digit), optional exponent of E or e, optional sign and at least one digit.
inline bool HasNumberSyntax(std::string_view s) {
  size_t i = 0, digits = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && Digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && Digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i == s.size()) return true;
  if (s[i] != 'e' && s[i] != 'E') return false;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t expDigits = 0;
  while (i < s.size() && Digit(s[i])) ++i, ++expDigits;
  return expDigits > 0 && i == s.size();
}

/// Decimal exponent of the leading non-zero digit of a text of the number syntax (saturating far
/// beyond the double range); `zero` when every mantissa digit is 0.
inline long long LeadingExponent(std::string_view s, bool& zero) {
  if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
  const size_t e = s.find_first_of("eE");
  const std::string_view mant = s.substr(0, e);
  long long exp = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = s.substr(e + 1);
    const bool neg = ex[0] == '-';
    if (ex[0] == '+' || ex[0] == '-') ex.remove_prefix(1);
    for (char c : ex) exp = std::min<long long>(exp * 10 + (c - '0'), 1'000'000'000'000'000LL);
    if (neg) exp = -exp;
  }
  const size_t point = std::min(mant.find('.'), mant.size());
  const size_t at = mant.find_first_not_of("0.");
  zero = at == std::string_view::npos;
  if (zero) return 0;
  // The k-th digit before the period stands for 10^(k-1), the k-th after it for 10^-k.
  const long long lead = at < point ? static_cast<long long>(point - at - 1)
                                    : -static_cast<long long>(at - point);
  return lead + exp;
}

/// The double a text of the number syntax stands for, as the engine must read it: correctly
/// rounded, 0 (with the text's sign) below the range, and `tooLarge` beyond it.
inline double ReferenceValue(std::string_view s, bool& tooLarge) {
  tooLarge = false;
  const bool negative = s[0] == '-';
  std::string_view body = s;
  if (s[0] == '+' || s[0] == '-') body.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    bool zero = false;
    const long long lead = LeadingExponent(s, zero);
    if (!zero && lead > 0) {
      tooLarge = true;
      return 0;
    }
    v = 0;
  }
  return negative ? -v : v;
}

/// A text in the one written form, taken apart.
struct WrittenForm {
  bool ok = false;
  bool exponentForm = false;
  std::string digits;  ///< significant digits, no leading or trailing zeros ("0" for zero)
  int fractionDigits = 0;  ///< in the plain form
  const char* why = "";
};

/// Checks `t` against the written form: "-" only before a non-zero value; plain form "0", or a
/// whole part without leading zeros and an optional fraction without trailing zeros, for
/// magnitudes in [1e-4, 1e15); otherwise a mantissa of one digit before the period, "E", the
/// exponent's sign and at least two digits, with no further leading zero.
inline WrittenForm ParseWritten(std::string_view t, int maxDigits) {
  WrittenForm w;
  auto fail = [&](const char* why) {
    w.ok = false;
    w.why = why;
    return w;
  };
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    negative = true;
    t.remove_prefix(1);
  }
  if (t.empty()) return fail("empty");
  const size_t e = t.find('E');
  std::string_view mant = t.substr(0, e);
  const size_t point = mant.find('.');
  std::string_view whole = mant.substr(0, point);
  std::string_view frac = point == std::string_view::npos ? std::string_view() : mant.substr(point + 1);
  if (whole.empty()) return fail("no digit before the period");
  for (char c : whole)
    if (!Digit(c)) return fail("not a digit");
  for (char c : frac)
    if (!Digit(c)) return fail("not a digit");
  if (point != std::string_view::npos && (frac.empty() || frac.back() == '0'))
    return fail("period without digits, or a trailing zero in the fraction");
  if (whole.size() > 1 && whole[0] == '0') return fail("leading zero");

  if (e != std::string_view::npos) {
    w.exponentForm = true;
    if (whole.size() != 1 || whole[0] == '0') return fail("exponent form needs one non-zero digit before the period");
    std::string_view ex = t.substr(e + 1);
    if (ex.size() < 3 || (ex[0] != '+' && ex[0] != '-')) return fail("exponent needs a sign and two digits");
    const bool expNeg = ex[0] == '-';
    ex.remove_prefix(1);
    for (char c : ex)
      if (!Digit(c)) return fail("exponent not digits");
    if (ex.size() > 2 && ex[0] == '0') return fail("exponent has a needless leading zero");
    int expValue = 0;
    std::from_chars(ex.data(), ex.data() + ex.size(), expValue);
    if (expNeg ? expValue < 5 : expValue < 15) return fail("exponent form inside the plain range");
    w.digits = std::string(whole) + std::string(frac);
  } else {
    if (whole == "0") {
      if (frac.empty()) {
        if (negative) return fail("negative zero");
        w.digits = "0";
      } else {
        const size_t nz = frac.find_first_not_of('0');
        if (nz > 3) return fail("plain form below 1e-4");
        w.digits = std::string(frac.substr(nz));
      }
    } else {
      if (whole.size() > 15) return fail("plain form of 1e15 or more");
      w.digits = std::string(whole) + std::string(frac);
      while (w.digits.size() > 1 && w.digits.back() == '0') w.digits.pop_back();
    }
    w.fractionDigits = static_cast<int>(frac.size());
  }
  if (static_cast<int>(w.digits.size()) > maxDigits) return fail("too many significant digits");
  w.ok = true;
  return w;
}

/// `v` rounded to 15 significant digits (to_chars rounds correctly) and read back; false when
/// that decimal lies beyond the double range (only just below the largest double).
inline bool RoundedTo15(double v, double& rounded) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  const auto back = std::from_chars(buf, r.ptr, rounded);
  return back.ec == std::errc();
}

inline bool IsNonFiniteName(std::string_view t) {
  return t == "NaN" || t == "Infinity" || t == "-Infinity";
}

}  // namespace galaxy::fuzz
