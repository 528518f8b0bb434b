/*
 * Checks the conversion of doubles to text and back through tables of expected results. NumText
 * writes a rounded form and NumTextExact one that keeps the value, and both outputs are fed to
 * TextNum to test the return trip. ReadNum is held to strict syntax and reports why a text fails,
 * while ReadLeadingNum accepts trailing text. The tests share no state, so they can run in any
 * order.
 */
#include "core/numtext.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace galaxy {
namespace {

struct TextCase {
  double value;
  const char* text;
};

// The form is chosen after rounding to 15 digits: 999999999999999.9 rounds up to 16 digits before
// the point and so becomes 1E+15, while 999999999999999 stays plain. At the small end 0.0001 is
// plain and 0.00001 turns into 1E-05, with at least two exponent digits. Negative zero loses its
// sign.
TEST(NumText, WritesFifteenDigitsInTheOneForm) {
  const TextCase cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {115, "115"},
      {-250, "-250"},
      {0.25, "0.25"},
      {-0.25, "-0.25"},
      {1.5, "1.5"},
      {123.4, "123.4"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {0.0001, "0.0001"},
      {0.00001, "1E-05"},
      {2.5e-7, "2.5E-07"},
      {999999999999999, "999999999999999"},
      {999999999999999.9, "1E+15"},
      {1e15, "1E+15"},
      {123456789012345678.0, "1.23456789012346E+17"},
      {-1e100, "-1E+100"},
      {1e-300, "1E-300"},
      {5e-324, "4.94065645841247E-324"},
      {50000.000000000007, "50000"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(NumText(c.value), c.text) << c.text;
}

TEST(NumText, ExactFormUsesTheShortestDigitsThatReadBack) {
  const TextCase cases[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-20, "-20"},
      {123456789012345678.0, "1.2345678901234568E+17"},
      {1e15, "1E+15"},
      {2.5e-7, "2.5E-07"},
      {5e-324, "5E-324"},
      {-0.0, "0"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(NumTextExact(c.value), c.text) << c.text;

  // Compared by bits, so negative zero can't be listed: its text is "0", which has no sign to
  // restore.
  const double values[] = {1.0 / 3, -176.66565861038282, 1e308, 2.2250738585072014e-308,
                           4.9e-324, 0.15208012291342243, 9007199254740993.0, -1e-5};
  for (double v : values) {
    std::optional<double> back = TextNum(NumTextExact(v));
    // Stops the test here, since the next line dereferences the optional.
    ASSERT_TRUE(back) << v;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(v)) << v;
  }
}

// Fifteen digits may name a neighbouring double, so bits can't be compared. Writing the value
// again must give the same text, and the relative tolerance of 1e-14 is twice the largest error
// that rounding to 15 digits makes.
TEST(NumText, EveryWrittenTextReadsBackAsTheRoundedValue) {
  const double values[] = {1.0 / 7, -98765.4321, 1e15, 1e-5, 3e-310, 123456789012345678.0};
  for (double v : values) {
    std::optional<double> back = TextNum(NumText(v));
    ASSERT_TRUE(back) << NumText(v);
    EXPECT_EQ(NumText(*back), NumText(v));
    EXPECT_NEAR(*back, v, std::fabs(v) * 1e-14);
  }
}

// The value counts only when the fault is None; in the other rows its 0 is a filler.
struct ReadCase {
  const char* text;
  NumFault fault;
  double value;
};

// Blanks are allowed around the number but not inside it. The range ends differ: 1e-400 underflows
// to 0 without a fault, while 1e999 is TooLarge.
TEST(TextNum, ReadsTheNumberSyntaxAndNothingElse) {
  const ReadCase cases[] = {
      {"20", NumFault::None, 20},
      {"  12  ", NumFault::None, 12},
      {"\r\n7.5\r\n", NumFault::None, 7.5},
      {"+5", NumFault::None, 5},
      {"-0.25", NumFault::None, -0.25},
      {".5", NumFault::None, 0.5},
      {"5.", NumFault::None, 5},
      {"1e3", NumFault::None, 1000},
      {"1E-2", NumFault::None, 0.01},
      {"2.5E+07", NumFault::None, 2.5e7},
      {"1e-400", NumFault::None, 0},
      {"0.000e999999", NumFault::None, 0},
      {"1e999", NumFault::TooLarge, 0},
      {"-1e309", NumFault::TooLarge, 0},
      {"", NumFault::NotANumber, 0},
      {"   ", NumFault::NotANumber, 0},
      {"abc", NumFault::NotANumber, 0},
      {"1.2.3", NumFault::NotANumber, 0},
      {"1e", NumFault::NotANumber, 0},
      {"1,5", NumFault::NotANumber, 0},
      {"0x10", NumFault::NotANumber, 0},
      {"inf", NumFault::NotANumber, 0},
      {"nan", NumFault::NotANumber, 0},
      {"--1", NumFault::NotANumber, 0},
      {"1 2", NumFault::NotANumber, 0},
      {".", NumFault::NotANumber, 0},
  };
  for (const ReadCase& c : cases) {
    NumRead r = ReadNum(c.text);
    EXPECT_EQ(r.fault, c.fault) << '"' << c.text << '"';
    if (c.fault == NumFault::None) {
      EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
    }
    // TextNum folds both faults into an empty optional.
    EXPECT_EQ(TextNum(c.text).has_value(), c.fault == NumFault::None);
  }
}

// Blanks go first, even inner ones, so "1 2" reads as 12. Then the longest valid prefix counts:
// "1e2x" gives 100, but "1e" gives 1 because its exponent has no digits. With no number at all the
// answer is 0 without a fault.
TEST(HoursAnswer, TakesTheLeadingNumberAfterDroppingBlanks) {
  const ReadCase cases[] = {
      {"12.5", NumFault::None, 12.5},
      {"12.5 hours", NumFault::None, 12.5},
      {"1 2", NumFault::None, 12},
      {"\t4\n", NumFault::None, 4},
      {"-3", NumFault::None, -3},
      {"1e2x", NumFault::None, 100},
      {"1e", NumFault::None, 1},
      {".5.5", NumFault::None, 0.5},
      {"abc", NumFault::None, 0},
      {"", NumFault::None, 0},
      {"-", NumFault::None, 0},
      {"1e999", NumFault::TooLarge, 0},
  };
  for (const ReadCase& c : cases) {
    NumRead r = ReadLeadingNum(c.text);
    EXPECT_EQ(r.fault, c.fault) << '"' << c.text << '"';
    if (c.fault == NumFault::None) {
      EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
    }
  }
}

}  // namespace
}  // namespace galaxy
