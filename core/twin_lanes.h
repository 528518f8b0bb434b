#pragma once
// Two lane groups side by side (included after exact_math_core.h, in the same way): each
// operation is applied to both at once, so that the long dependency chains of two groups
// interleave where one alone would leave the core waiting. Same operations, same order per lane.

// A vector type as template argument loses its may_alias attribute, which Twin never needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace galaxy::exact {
namespace {

template <class V>
struct Twin {
  V a, b;
};
template <class V>
GALAXY_LANES Twin<V> operator+(Twin<V> x, Twin<V> y) { return {x.a + y.a, x.b + y.b}; }
template <class V>
GALAXY_LANES Twin<V> operator-(Twin<V> x, Twin<V> y) { return {x.a - y.a, x.b - y.b}; }
template <class V>
GALAXY_LANES Twin<V> operator*(Twin<V> x, Twin<V> y) { return {x.a * y.a, x.b * y.b}; }
template <class V>
GALAXY_LANES Twin<V> operator/(Twin<V> x, Twin<V> y) { return {x.a / y.a, x.b / y.b}; }
template <class V>
GALAXY_LANES Twin<V> operator-(Twin<V> x) { return {-x.a, -x.b}; }

template <class O>
struct TwinLanes {
  using V = Twin<typename O::V>;
  using M = Twin<typename O::M>;
  using I = Twin<typename O::I>;
  static constexpr int Width = 2 * O::Width;

  static GALAXY_LANES V Set(double v) { return {O::Set(v), O::Set(v)}; }
  static GALAXY_LANES V Load(const double* p) { return {O::Load(p), O::Load(p + O::Width)}; }
  static GALAXY_LANES void Store(double* p, V v) {
    O::Store(p, v.a);
    O::Store(p + O::Width, v.b);
  }
  static GALAXY_LANES M Lt(V x, V y) { return {O::Lt(x.a, y.a), O::Lt(x.b, y.b)}; }
  static GALAXY_LANES M Gt(V x, V y) { return {O::Gt(x.a, y.a), O::Gt(x.b, y.b)}; }
  static GALAXY_LANES M Ge(V x, V y) { return {O::Ge(x.a, y.a), O::Ge(x.b, y.b)}; }
  static GALAXY_LANES M Eq(V x, V y) { return {O::Eq(x.a, y.a), O::Eq(x.b, y.b)}; }
  static GALAXY_LANES M And(M x, M y) { return {O::And(x.a, y.a), O::And(x.b, y.b)}; }
  static GALAXY_LANES M Or(M x, M y) { return {O::Or(x.a, y.a), O::Or(x.b, y.b)}; }
  static GALAXY_LANES M AndNot(M x, M y) { return {O::AndNot(x.a, y.a), O::AndNot(x.b, y.b)}; }
  static GALAXY_LANES V Select(M m, V x, V y) {
    return {O::Select(m.a, x.a, y.a), O::Select(m.b, x.b, y.b)};
  }
  static GALAXY_LANES V Max(V x, V y) { return {O::Max(x.a, y.a), O::Max(x.b, y.b)}; }
  static GALAXY_LANES V Min(V x, V y) { return {O::Min(x.a, y.a), O::Min(x.b, y.b)}; }
  static GALAXY_LANES V Abs(V x) { return {O::Abs(x.a), O::Abs(x.b)}; }
  static GALAXY_LANES V NegateIf(M m, V x) { return {O::NegateIf(m.a, x.a), O::NegateIf(m.b, x.b)}; }
  static GALAXY_LANES V CopySign(V x, V s) { return {O::CopySign(x.a, s.a), O::CopySign(x.b, s.b)}; }
  static GALAXY_LANES V Sqrt(V x) { return {O::Sqrt(x.a), O::Sqrt(x.b)}; }
  static GALAXY_LANES int Bits(M m) { return O::Bits(m.a) | (O::Bits(m.b) << O::Width); }
  static GALAXY_LANES void TwoProd(V x, V y, V& p, V& e) {
    O::TwoProd(x.a, y.a, p.a, e.a);
    O::TwoProd(x.b, y.b, p.b, e.b);
  }
  static GALAXY_LANES V MinusProduct(V c, V x, V y) {
    return {O::MinusProduct(c.a, x.a, y.a), O::MinusProduct(c.b, x.b, y.b)};
  }
  static GALAXY_LANES V KeepTop7Bits(V x) { return {O::KeepTop7Bits(x.a), O::KeepTop7Bits(x.b)}; }
  static GALAXY_LANES I ConstIndex(int i) { return {O::ConstIndex(i), O::ConstIndex(i)}; }
  static GALAXY_LANES I RoundIndex(V x) { return {O::RoundIndex(x.a), O::RoundIndex(x.b)}; }
  static GALAXY_LANES I MidIndex(V x) { return {O::MidIndex(x.a), O::MidIndex(x.b)}; }
  static GALAXY_LANES I SelectIndex(M m, I x, I y) {
    return {O::SelectIndex(m.a, x.a, y.a), O::SelectIndex(m.b, x.b, y.b)};
  }
  static GALAXY_LANES void GatherPair(const double (*table)[2], I row, V& hi, V& lo) {
    O::GatherPair(table, row.a, hi.a, lo.a);
    O::GatherPair(table, row.b, hi.b, lo.b);
  }
};

}  // namespace
}  // namespace galaxy::exact

#pragma GCC diagnostic pop
