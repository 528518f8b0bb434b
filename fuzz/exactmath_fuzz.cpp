// Atan, Cos and the pair kernels for doubles of any bit pattern (8 input bytes each): Atan(x),
// Cos(x) and Cos(Atan(x)) are what MPFR rounds to double, and every kernel this CPU runs gives
// PairPull's bits for the pair of the first six doubles.
#include <mpfr.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/exact_math.h"
#include "core/gravity.h"
#include "core/pair_kernel.h"
#include "fuzz/fuzz_check.h"

using namespace galaxy;
using namespace galaxy::fuzz;

namespace {

// RN(f(x)) as MPFR's manual emulates double: 53 bits, the double exponent range, subnormals
// rounded once.
double Mpfr(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
  static bool ready = false;
  static mpfr_t in, out;
  if (!ready) {
    mpfr_init2(in, 53);
    mpfr_init2(out, 53);
    ready = true;
  }
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
  mpfr_set_d(in, x, MPFR_RNDN);
  mpfr_subnormalize(out, f(out, in, MPFR_RNDN), MPFR_RNDN);
  const double r = mpfr_get_d(out, MPFR_RNDN);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  return r;
}

std::string Shown(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

void CheckFunctions(double x) {
  const double a = Atan(x);
  FUZZ_CHECK(SameDouble(a, Mpfr(mpfr_atan, x)), "atan " + Shown(x));
  FUZZ_CHECK(SameDouble(Cos(x), Mpfr(mpfr_cos, x)), "cos " + Shown(x));
  FUZZ_CHECK(SameDouble(Cos(a), Mpfr(mpfr_cos, a)), "cos of atan " + Shown(x));
}

void CheckPair(const double* v) {
  double wx, wy, wz;
  PairPull(v[0], v[1], v[2], v[3], v[4], v[5], 1, wx, wy, wz);
  for (PairKernel k : BuiltPairKernels()) {
    if (!CpuRuns(k)) continue;
    double fx, fy, fz;
    PullTally tally;
    TilePullsOf(k)({v, v + 1, v + 2, 1, v + 3, v + 4, v + 5, 1, false, 1, &fx, &fy, &fz, 1}, tally);
    FUZZ_CHECK(SameDouble(fx, wx) && SameDouble(fy, wy) && SameDouble(fz, wz),
               std::string(PairKernelName(k)) + " pair from " + Shown(v[0]) + " " + Shown(v[3]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t padded[48] = {};
  std::memcpy(padded, data, size < sizeof padded ? size : sizeof padded);
  for (size_t i = 0; i + 8 <= size; i += 8) CheckFunctions(DoubleAt(data + i));
  if (size % 8 != 0) {  // a short tail, zero-padded, so that small inputs count too
    std::uint8_t tail[8] = {};
    std::memcpy(tail, data + size - size % 8, size % 8);
    CheckFunctions(DoubleAt(tail));
  }
  double pair[6];
  for (int i = 0; i < 6; ++i) pair[i] = DoubleAt(padded + 8 * i);
  CheckPair(pair);
  return 0;
}
