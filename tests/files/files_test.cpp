#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <cmath>

#include "core/gravity.h"
#include "core/numtext.h"
#include "files/definitions_log.h"
#include "files/snapshot.h"

namespace galaxy::testing {
namespace {

// What is wrong with the content, or nothing for a snapshot.
std::string Why(const Result<Snapshot>& r) { return r.ok() ? std::string() : r.First().message; }

std::unique_ptr<StarTable> OneStar(std::array<double, 6> v) {
  auto t = std::make_unique<StarTable>();
  for (int c = col::X; c <= col::VZ; ++c) t->at(0, c) = v[static_cast<size_t>(c)];
  t->lastStar = 0;
  t->texts.Clear();
  return t;
}

TEST(PutStars, TheSnapshotsRowsInOrderAndNothingAbove) {
  auto t = std::make_unique<StarTable>();
  for (int c = 0; c < ColumnCount; ++c) t->at(2, c) = 99;  // a row above the new galaxy
  t->at(0, col::FX) = 7;                                   // a force: not the snapshot's
  const Result<Snapshot> read = ParseSnapshot("1/2/3/4/5/6/-1/-2/-3/-4/-5/-6/9/9");
  ASSERT_TRUE(read.has_value());
  PutStars(*read, *t);
  EXPECT_EQ(t->lastStar, 1);
  for (int c = col::X; c <= col::VZ; ++c) {
    EXPECT_EQ(t->at(0, c), c + 1);
    EXPECT_EQ(t->at(1, c), -(c + 1));
    EXPECT_EQ(t->at(2, c), 99);
  }
  EXPECT_EQ(t->at(0, col::FX), 7);
  const Result<Snapshot> none = ParseSnapshot("no stars at all");
  ASSERT_TRUE(none.has_value());
  PutStars(*none, *t);
  EXPECT_EQ(t->lastStar, -1);
}

TEST(SnapshotText, OneLineOfSlashTerminatedFields) {
  EXPECT_EQ(SnapshotText(*OneStar({1.5, -20, 0, 0.25, 0, 0})), "1.5/-20/0/0.25/0/0/\r\n");
  auto none = OneStar({1, 2, 3, 4, 5, 6});
  none->lastStar = -1;
  EXPECT_EQ(SnapshotText(*none), "\r\n");
  // Before any galaxy row 0 is unset: six empty fields.
  EXPECT_EQ(SnapshotText(StarTable{}), "//////\r\n");
  // Every field keeps all its bits.
  EXPECT_EQ(SnapshotText(*OneStar({1.0 / 3, 0.1 + 0.2, -1e-7, 1e15, 5e-324, -0.0})),
            "0.3333333333333333/0.30000000000000004/-1E-07/1E+15/5E-324/0/\r\n");
}

struct RoundCase {
  double value;
  const char* text;
};

TEST(LogLine, ValuesRoundedDownToTenths) {
  const RoundCase cases[] = {{123.456, "123.4"}, {99.99, "99.9"}, {-0.05, "-0.1"}, {0.04, "0"},
                             {7, "7"},           {-20.07, "-20.1"}, {-0.0, "0"},  {1e20, "1E+20"}};
  for (const RoundCase& c : cases) EXPECT_EQ(NumText(RoundDownToTenths(c.value)), c.text) << c.text;
  EXPECT_EQ(LogLine(*OneStar({1.25, -20.07, 0, 0.5, 0, -0.01})), "1.2/-20.1/0/0.5/0/-0.1/=\r\n");
  auto none = OneStar({});
  none->lastStar = -1;
  EXPECT_EQ(LogLine(*none), "=\r\n");
}

struct ParseCase {
  const char* name;
  std::string text;
  int stars;           // -1: refused
  std::string problem;
};

std::string Stars(int n, const char* field = "1/") {
  std::string s;
  for (int i = 0; i < n * 6; ++i) s += field;
  return s;
}

TEST(ParseSnapshot, SplitsAtSlashesAndChecksEveryField) {
  const ParseCase cases[] = {
      {"one star", "1.5/-20/0/0.25/0/0/\r\n", 1, ""},
      {"13 fields give two stars", Stars(2) + "9/", 2, ""},
      {"no final line end", "1/2/3/4/5/6/", 1, ""},
      {"fields over lines", "1\r\n/ 2 /\n3/\r\n4\r\n/5/6\t/\r\n", 1, ""},
      {"line end alone", "\r\n", 0, ""},
      {"no slash at all", "12345", 0, ""},
      {"empty fields are unset", "//////\r\n", 1, ""},
      {"infinities and NaN", "Infinity/-Infinity/NaN/0/0/0/", 1, ""},
      {"exactly the capacity", Stars(10000) + "\r\n", 10000, ""},
      {"empty", "", -1, "it is empty"},
      {"an incomplete star after the capacity", Stars(10000) + "1/2/3/", 10000, ""},
      {"five fields after the capacity", Stars(10000) + "1/2/3/4/5/", 10000, ""},
      {"one star too many", Stars(10001), -1, "it holds more than 10000 stars"},
      {"one star too many, then more", Stars(10001) + "x/", -1, "it holds more than 10000 stars"},
      {"letters", "1/2/abc/4/5/6/", -1, "star 1, field z holds \"abc\", which is not a number"},
      {"too large", Stars(1) + "1/1/1/1/1e999/1/", -1,
       "star 2, field vy holds \"1e999\", a number too large to compute with"},
      {"5 MB of digits", "1/2/" + std::string(5u << 20, '9') + "/4/5/6/", -1,
       "star 1, field z holds \"" + std::string(40, '9') +
           "...\", a number too large to compute with"},
      {"too small for a double", "1e-400/2/3/4/5/6/", 1, ""},
      {"binary", std::string("\x01\xff\x00/", 4) + "1/1/1/1/1/", -1,
       "star 1, field x holds \"???\", which is not a number"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Snapshot> r = ParseSnapshot(c.text);
    if (c.stars < 0) {
      EXPECT_FALSE(r.has_value());
      EXPECT_EQ(Why(r), c.problem);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << Why(r);
    EXPECT_EQ(r->stars, c.stars);
    EXPECT_EQ(r->values.size(), static_cast<size_t>(c.stars) * 6);
  }
  Result<Snapshot> spread = ParseSnapshot("1\r\n/ 2 /\n3/\r\n4\r\n/5/6\t/\r\n");
  EXPECT_EQ(spread->values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(spread->texts[3], "\r\n4\r\n");
}

TEST(ParseSnapshot, WhateverIsLoadedSavesToASnapshotThatLoadsAgain) {
  // A file of the largest size without its line end, its fields padded with blanks: saved as
  // read it would be two bytes beyond what Open State reads.
  const std::string head = "1/2/3/4/5/", tail = "6/";
  const std::string text =
      head + std::string(SnapshotSizeLimit - head.size() - tail.size(), ' ') + tail;
  ASSERT_EQ(text.size(), SnapshotSizeLimit);
  Result<Snapshot> r = ParseSnapshot(text);
  ASSERT_TRUE(r.has_value()) << Why(r);
  auto table = std::make_unique<StarTable>();
  PutStars(*r, *table);
  table->texts.Hold(r->stars, r->texts);
  const std::string saved = SnapshotText(*table);
  EXPECT_LE(saved.size(), SnapshotSizeLimit);
  Result<Snapshot> again = ParseSnapshot(saved);
  ASSERT_TRUE(again.has_value()) << Why(again);
  EXPECT_EQ(again->values, (std::vector<double>{1, 2, 3, 4, 5, 6}));

  // A smaller one keeps its texts exactly.
  Result<Snapshot> small = ParseSnapshot(" 1/2/3/4/5/6 /");
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->texts[0], " 1");
  EXPECT_EQ(small->texts[5], "6 ");
}

TEST(ParseSnapshot, AFileWithoutSlashesLoadsFastAsNoStars) {
  const std::string big(50u << 20, 'x');
  Result<Snapshot> r = ParseSnapshot(big);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->stars, 0);
}

}  // namespace
}  // namespace galaxy::testing
