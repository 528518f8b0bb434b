// Faults that fuzzing found, each with the exact value it must give now.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>

#include "core/numtext.h"
#include "core/star_table.h"
#include "files/definitions_log.h"
#include "files/snapshot.h"

namespace galaxy {
namespace {

// Fifteen digits of the largest doubles used to round up past the double range, so the counters
// and the log wrote a text that read back as too large.
TEST(FuzzFound, LargestDoublesWriteATextThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  } const cases[] = {
      {DBL_MAX, "1.79769313486231E+308"},
      {-DBL_MAX, "-1.79769313486231E+308"},
      {1.797693134862315e308, "1.79769313486231E+308"},
      {1.79769313486231e308, "1.79769313486231E+308"},  // already fifteen digits: unchanged
      {1.79769313486230e308, "1.7976931348623E+308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumText(c.value), c.text);
    const std::optional<double> back = TextNum(NumText(c.value));
    ASSERT_TRUE(back) << c.text;
    EXPECT_LE(std::fabs(*back), std::fabs(c.value)) << c.text;
  }
  // The exact form was never affected.
  EXPECT_EQ(NumTextExact(DBL_MAX), "1.7976931348623157E+308");

  auto stars = std::make_unique<StarTable>();
  stars->lastStar = 0;
  stars->texts.Clear();
  const double row[] = {DBL_MAX, -DBL_MAX, 1e308, -1e307, 5e-324, -0.0};
  for (int c = col::X; c <= col::VZ; ++c) stars->at(0, c) = row[c];
  EXPECT_EQ(LogLine(*stars),
            "1.79769313486231E+308/-1.79769313486231E+308/1E+308/-1E+307/0/0/=\r\n");
}

// The exponent used to be cut off at 100000, so a mantissa of more digits than that outweighed
// it: 1 followed by 200000 zeros, times 10^-1500000, read as too large instead of as 0.
TEST(FuzzFound, AVeryLongMantissaDoesNotOutweighTheExponent) {
  const std::string zeros(200000, '0');
  struct Case {
    std::string text;
    NumFault fault;
    double value;
  } const cases[] = {
      {"1" + zeros + "e-1500000", NumFault::None, 0},
      {"-1" + zeros + "e-1500000", NumFault::None, -0.0},
      {"0." + zeros + "1e1500000", NumFault::TooLarge, 0},
      {"1" + zeros + "e-200000", NumFault::None, 1},
      {"1" + zeros + "e-199692", NumFault::None, 1e308},
      {"1" + zeros + "e-199691", NumFault::TooLarge, 0},
      {"0." + zeros + "1e200001", NumFault::None, 1},
  };
  for (const Case& c : cases) {
    const NumRead r = ReadNum(c.text);
    EXPECT_EQ(r.fault, c.fault) << c.text.substr(0, 3) << "..." << c.text.substr(c.text.size() - 10);
    if (r.ok()) {
      EXPECT_EQ(r.value, c.value);
      EXPECT_EQ(std::signbit(r.value), std::signbit(c.value));
    }
  }
  EXPECT_EQ(ReadLeadingNum("1" + zeros + "e-1500000 hours").fault, NumFault::None);
}

}  // namespace
}  // namespace galaxy
