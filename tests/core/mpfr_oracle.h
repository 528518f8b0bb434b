#pragma once
// The tests' reference: MPFR rounding straight to double (53 bits, the double exponent range,
// subnormals rounded once to their own precision), the way MPFR's manual emulates IEEE-754.
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace galaxy::testing {

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

/// RN(f(x)) for a double x. One per thread: it holds MPFR variables and sets the exponent range.
class MpfrOracle {
 public:
  MpfrOracle() {
    mpfr_init2(in_, 53);
    mpfr_init2(out_, 53);
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
  }
  ~MpfrOracle() {
    mpfr_clear(in_);
    mpfr_clear(out_);
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
  }
  MpfrOracle(const MpfrOracle&) = delete;
  MpfrOracle& operator=(const MpfrOracle&) = delete;

  double operator()(MpfrFunction f, double x) {
    mpfr_set_d(in_, x, MPFR_RNDN);
    const int inexact = f(out_, in_, MPFR_RNDN);
    mpfr_subnormalize(out_, inexact, MPFR_RNDN);
    return mpfr_get_d(out_, MPFR_RNDN);
  }

 private:
  mpfr_t in_, out_;
};

/// The same double bit for bit, or both NaN.
inline bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline std::string Hex(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

}  // namespace galaxy::testing
