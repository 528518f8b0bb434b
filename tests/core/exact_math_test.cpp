// Atan and Cos against MPFR: a table of hard and special arguments, the error of the
// double-double results against the bounds their rounding tests assume, and (labelled slow)
// millions of random arguments on every core.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/exact_math.h"
#include "core/scalar_lanes.h"
#include "tests/core/mpfr_oracle.h"
#include "tests/test_threads.h"

#define GALAXY_LANES_TARGET
#include "core/exact_math_core.h"

namespace galaxy {
namespace {

using testing::Hex;
using testing::MpfrFunction;
using testing::MpfrOracle;
using testing::SameDouble;

constexpr double Pi2 = 0x1.921fb54442d18p0;  // RN(pi/2)

std::vector<double> WithNeighbours(std::initializer_list<double> values) {
  std::vector<double> out;
  for (double v : values) {
    out.push_back(v);
    out.push_back(std::nextafter(v, -INFINITY));
    out.push_back(std::nextafter(v, INFINITY));
  }
  return out;
}

// Specials, both ends of every range the code distinguishes, and arguments whose values lie
// next to a rounding midpoint (found by a search over 60 million arguments for the double-doubles
// closest to one; the fast path cannot decide them and MPFR must).
std::vector<double> HardAtanArguments() {
  std::vector<double> v = WithNeighbours({
      0.0, 0x1p-1074, 0x1p-1022, DBL_MAX, INFINITY,         // zero, subnormal, ends of the range
      0x1p-27, 0x1p60,                                      // where the shortcuts begin
      0x1p-7, 0x1.fffffffffffffp-1, 1.0, 0x1.02p0, 127.0, 128.0,  // table ends and branches
      1.0 / 64, 63.0 / 64, 0x1.fcp6,                        // breakpoints, and the table's
      0x1.fep-27, 0x1.7fp-13, 0x1.fep-1, 0x1.fep6,          // rows in the lowest binades
      1e-7, 1e8, 5e9,                                       // what a zero dx becomes
  });
  for (double hard : {0x1.298b1101c4a3dp-1, 0x1.6fe6533302fecp+6, 0x1.e812116415ff1p-1,
                      0x1.260aee7de6681p-3, 0x1.39216d77b0723p+5, 0x1.1944aed77ee87p+34,
                      0x1.b171881f09389p+13, 0x1.9640c8846ba95p-1, 0x1.ba10fea0ad721p+6,
                      0x1.b9ce5a9b5bb27p+4, 0x1.e52a340d157cbp+6, 0x1.a0120205dac6ap+30})
    v.push_back(hard);
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  v.push_back(NAN);
  return v;
}

std::vector<double> HardCosArguments() {
  std::vector<double> v = WithNeighbours({
      0.0, 0x1p-1074, 0x1p-1022, DBL_MAX, INFINITY, 0x1p-27, 0x1p30,
      Pi2 / 2, Pi2, 2 * Pi2, 3 * Pi2, 4 * Pi2, 1e6 * Pi2,   // near multiples of pi/2
      0x1p29, 1e22, 0x1.0p1023,
      // argument reduction's hardest double: closest to a multiple of pi/2 of them all
      0x1.6ac5b262ca1ffp+849,
  });
  // The arctangents of the largest quotients: cosines of a few ulps below pi/2, where
  // pi/2 - a is as small as cos gets in the step.
  for (int k = 0; k <= 8; ++k) v.push_back(Pi2 - k * 0x1p-52);
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  v.push_back(NAN);
  return v;
}

TEST(ExactMath, HardAndSpecialArgumentsAreRoundedAsMpfrRoundsThem) {
  MpfrOracle mpfr;
  for (double x : HardAtanArguments()) {
    const double want = mpfr(mpfr_atan, x);
    EXPECT_TRUE(SameDouble(Atan(x), want))
        << "atan " << Hex(x) << ": " << Hex(Atan(x)) << " vs " << Hex(want);
    EXPECT_TRUE(SameDouble(exact::AtanByMpfr(x), want)) << "atan by MPFR " << Hex(x);
  }
  for (double x : HardCosArguments()) {
    const double want = mpfr(mpfr_cos, x);
    EXPECT_TRUE(SameDouble(Cos(x), want))
        << "cos " << Hex(x) << ": " << Hex(Cos(x)) << " vs " << Hex(want);
    EXPECT_TRUE(SameDouble(exact::CosByMpfr(x), want)) << "cos by MPFR " << Hex(x);
  }
  // The fallback sets MPFR's exponent range per call, on any thread: only safe when MPFR keeps
  // that state per thread.
  EXPECT_TRUE(mpfr_buildopt_tls_p()) << "this MPFR shares its state between threads";
  // Values fixed by the definition.
  EXPECT_TRUE(std::signbit(Atan(-0.0)));
  EXPECT_EQ(Atan(INFINITY), Pi2);
  EXPECT_EQ(Atan(-INFINITY), -Pi2);
  EXPECT_EQ(Cos(0.0), 1.0);
  EXPECT_TRUE(std::isnan(Cos(INFINITY)));
  EXPECT_TRUE(std::isnan(Atan(NAN)));
}

// |hi + lo - f| / |f| at 300 bits.
double RelativeError(double hi, double lo, MpfrFunction f, double x) {
  mpfr_t e, d;
  mpfr_init2(e, 300);
  mpfr_init2(d, 300);
  mpfr_set_d(e, x, MPFR_RNDN);
  f(e, e, MPFR_RNDN);
  mpfr_set_d(d, hi, MPFR_RNDN);
  mpfr_add_d(d, d, lo, MPFR_RNDN);
  mpfr_sub(d, d, e, MPFR_RNDN);
  mpfr_div(d, d, e, MPFR_RNDN);
  const double r = std::fabs(mpfr_get_d(d, MPFR_RNDN));
  mpfr_clear(e);
  mpfr_clear(d);
  return r;
}

// The worst relative errors of the arctangent's and its cosine's double-doubles over xs.
template <exact::Range R>
void WorstErrors(const std::vector<double>& xs, double& worstAtan, double& worstCos) {
  using L = exact::ScalarLanes;
  worstAtan = worstCos = 0;
  for (double x : xs) {
    exact::AtanParts<L> r;
    exact::AtanCore<L, R>(x, r);
    double ch, cl;
    exact::CosOfAtanCore<L, R>(x, r, ch, cl);
    worstAtan = std::max(worstAtan, RelativeError(r.hi, r.lo, mpfr_atan, x));
    worstCos = std::max(worstCos, RelativeError(ch, cl, mpfr_cos, r.hi));
  }
}

// The rounding tests are only as good as the error bounds they assume. Measured errors stay
// below the proven ones (on the full path about 2^-89.4 and 2^-81.3 against 2^-78.8 and 2^-76.2;
// below 128, where atan(v) is in double, 2^-77.8 and 2^-78.2 against 2^-75.4 and 2^-75.7), and
// those at least a factor 2 below what the tests admit: a fault in a double-double step shows at
// once.
TEST(ExactMath, DoubleDoubleErrorsStayWithinTheBoundsTheRoundingTestsAssume) {
  std::mt19937_64 random(5);
  std::vector<double> below, beyond;
  const auto add = [&](double x) {
    if (x >= exact::AtanTiny && x < exact::AtanHuge) (x < 128 ? below : beyond).push_back(x);
  };
  for (double x : HardAtanArguments()) add(x);
  for (int i = 0; i < 20000; ++i) {
    const double m = std::uniform_real_distribution<double>(1, 2)(random);
    add(std::ldexp(m, static_cast<int>(random() % 80) - 27));  // every binade up to 2^53
  }
  for (double x : WithNeighbours({0x1p52, 0x1.fffffffffffffp52, 0x1.1p52})) add(x);
  double atanBelow, cosBelow, atanBeyond, cosBeyond, atanFull, cosFull;
  WorstErrors<exact::Range::Below128>(below, atanBelow, cosBelow);
  WorstErrors<exact::Range::Full>(beyond, atanBeyond, cosBeyond);
  WorstErrors<exact::Range::Full>(below, atanFull, cosFull);
  EXPECT_LT(std::max(atanBeyond, atanFull), exact::AtanErrorProven)
      << "2^" << std::log2(atanBeyond) << ", 2^" << std::log2(atanFull);
  EXPECT_LT(atanBelow, exact::AtanBelow128ErrorProven) << "2^" << std::log2(atanBelow);
  EXPECT_LT(std::max(cosBeyond, cosFull), exact::CosOfAtanErrorProven)
      << "2^" << std::log2(cosBeyond) << ", 2^" << std::log2(cosFull);
  EXPECT_LT(cosBelow, exact::CosOfAtanBelow128ErrorProven) << "2^" << std::log2(cosBelow);
}

// Random arguments of every kind the step and the definition care about.
double RandomAtanArgument(std::mt19937_64& r, int kind) {
  std::uniform_real_distribution<double> unit(0, 1);
  switch (kind) {
    case 0: return std::bit_cast<double>(r());  // any bit pattern
    case 1: return std::ldexp(1 + unit(r), static_cast<int>(r() % 100) - 35);
    case 2: return 2 * unit(r) - 1;
    case 3: return 1 + 127 * unit(r);
    default: {  // quotients of the step: integer positions, or a zero dx replaced
      const double dy = static_cast<double>(static_cast<int>(r() % 1001) - 500);
      const double dx =
          r() % 8 == 0 ? 1e-7 : static_cast<double>(static_cast<int>(r() % 1001) - 500) + 0.5;
      return dy / dx;
    }
  }
}

double RandomCosArgument(std::mt19937_64& r, int kind) {
  std::uniform_real_distribution<double> unit(0, 1);
  switch (kind) {
    case 0: return std::ldexp(1 + unit(r), static_cast<int>(r() % 60) - 28);
    case 1: return Pi2 * (2 * unit(r) - 1);
    case 2: return static_cast<double>(r() % 1000000) * Pi2 + (unit(r) - 0.5) * 1e-6;
    case 3: return Atan(RandomAtanArgument(r, static_cast<int>(r() % 5)));  // what the step asks
    default: return r() % 16 == 0 ? std::bit_cast<double>(r()) : std::ldexp(unit(r), 30);
  }
}

long InputCount() {
  const char* text = std::getenv("GALAXY_EXACT_INPUTS");
  return text != nullptr ? std::atol(text) : 2'000'000;
}

TEST(ExactMathSlow, MillionsOfRandomArgumentsAreRoundedAsMpfrRoundsThem) {
  const long count = InputCount();
  const int threads =
      testing::TestThreads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  std::atomic<long> wrong{0};
  std::vector<std::string> first(static_cast<size_t>(threads));
  const auto check = [&](int k) {
    MpfrOracle mpfr;
    std::mt19937_64 r(1000 + static_cast<unsigned>(k));
    for (long i = k; i < count; i += threads) {
      const double t = RandomAtanArgument(r, static_cast<int>(i % 5));
      const double x = RandomCosArgument(r, static_cast<int>(i % 5));
      const bool atanOk = SameDouble(Atan(t), mpfr(mpfr_atan, t));
      const bool cosOk = SameDouble(Cos(x), mpfr(mpfr_cos, x));
      if (!atanOk || !cosOk) {
        if (wrong.fetch_add(1) == 0 || first[static_cast<size_t>(k)].empty())
          first[static_cast<size_t>(k)] = atanOk ? "cos " + Hex(x) : "atan " + Hex(t);
      }
    }
  };
  // One thread is the calling one: where none can be started, the arguments are still checked.
  if (threads == 1) {
    check(0);
  } else {
    std::vector<std::thread> team;
    for (int k = 0; k < threads; ++k) team.emplace_back(check, k);
    for (std::thread& t : team) t.join();
  }
  std::string where;
  for (const std::string& f : first) where += f.empty() ? "" : f + " ";
  EXPECT_EQ(wrong.load(), 0) << "of " << count << " arguments each, e.g. " << where;
}

}  // namespace
}  // namespace galaxy
