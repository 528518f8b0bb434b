// The session's numbers: the one rule by which typed entries become a definition, a definition
// given as numbers, and a galaxy's stars set from positions and velocities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/gravity.h"
#include "files/snapshot.h"
#include "session_fixture.h"

namespace galaxy::testing {
namespace {

// Spaces, tabs and line ends around a number are ignored, and a missing leading zero or an
// exponent is accepted. 1e-320 is below the normal range of a double but still not zero, and must
// be read as that tiny value, not refused. Zero and negative log frequencies pass as they stand.
TEST(GalaxyEntriesRule, TextsBecomeTheNumbersTheyDenote) {
  struct Case {
    GalaxyEntries texts;
    GalaxyDef def;
  };
  const Case cases[] = {
      {{}, DefaultGalaxyDef()},
      {{"20.0", "-.5", "2e3", "log.txt", "7"}, {20, -0.5, 2000, "log.txt", 7}},
      {{" 12\t", "\r\n1E-3 ", "0", "", "-1"}, {12, 0.001, 0, "", -1}},
      {{"10000", "1.7e308", "1e-320", "x y", "0.5"}, {10000, 1.7e308, 1e-320, "x y", 0.5}},
      {{"0", "0", "0", "a", "0"}, {0, 0, 0, "a", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.stars + " " + c.texts.gravity + " " + c.texts.spread);
    // The numbers are compared exactly, so the reading must give the same double as the literal in
    // the table.
    const Result<GalaxyDef> r = ReadGalaxyEntries(c.texts);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->stars, c.def.stars);
    EXPECT_EQ(r->gravity, c.def.gravity);
    EXPECT_EQ(r->spread, c.def.spread);
    EXPECT_EQ(r->logFile, c.def.logFile);
    EXPECT_EQ(r->logEvery, c.def.logEvery);
    // Opening a state reads gravity and frequency from the same texts, so both readers have to
    // agree on them.
    const Result<OpenDef> open = ReadOpenEntries({c.texts.gravity, c.texts.logEvery});
    ASSERT_TRUE(open.ok());
    EXPECT_EQ(open->gravity, c.def.gravity);
    EXPECT_EQ(open->logEvery, c.def.logEvery);
  }
  // The defaults are the windows' initial entries, read by the rule.
  EXPECT_EQ(DefaultOpenDef().gravity, ReadOpenEntries({})->gravity);
  // Empty braces leave the entries at their initial texts, so a change to those texts must be
  // matched in the default definition.
  EXPECT_EQ(DefaultOpenDef().logEvery, ReadOpenEntries({})->logEvery);
}

// Reading stops at the first bad entry, in the order stars, gravity, spread, frequency, so there
// is one problem however many entries are bad. The problem carries the text as typed, not a number
// made from it.
TEST(GalaxyEntriesRule, TheFirstEntryThatCannotBeUsedIsRefusedAsTyped) {
  struct Case {
    GalaxyEntries texts;
    BadEntry expected;
  };
  // 10000.5 is both over the limit and not whole, and the limit wins. A comma is no decimal point,
  // so 1,5 is not a number.
  const Case cases[] = {
      // Every entry bad: the stars are named first, then gravity, spread and frequency.
      {{"x", "y", "z", "f", "w"}, {Entry::Stars, "x", EntryFault::NotANumber}},
      {{"20", "y", "z", "f", "w"}, {Entry::Gravity, "y", EntryFault::NotANumber}},
      {{"20", "1", "1e999", "f", "w"}, {Entry::Spread, "1e999", EntryFault::TooLarge}},
      {{"20", "1", "5", "f", "1,5"}, {Entry::LogEvery, "1,5", EntryFault::NotANumber}},
      // Too many stars comes before a bad gravity, as the count is read first.
      {{"10000.5", "y", "5", "f", "1"}, {Entry::Stars, "10000.5", EntryFault::TooManyStars}},
      {{"1e999", "1", "5", "f", "1"}, {Entry::Stars, "1e999", EntryFault::TooLarge}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.text);
    const Result<GalaxyDef> r = ReadGalaxyEntries(c.texts);
    // A refusal holds no definition, so callers must check has_value() before they use one.
    EXPECT_FALSE(r.has_value());
    ASSERT_EQ(r.problems().size(), 1u);
    const Problem& p = r.problems()[0];
    EXPECT_EQ(p.trouble, Trouble::BadInput);
    ASSERT_TRUE(p.entry);
    EXPECT_EQ(p.entry->entry, c.expected.entry);
    EXPECT_EQ(p.entry->text, c.expected.text);
    EXPECT_EQ(p.entry->fault, c.expected.fault);
  }
  // Gravity is usable here, so the refusal has to name the frequency.
  const Result<OpenDef> open = ReadOpenEntries({"1", "often"});
  ASSERT_EQ(open.problems().size(), 1u);
  EXPECT_EQ(open.problems()[0].entry->entry, Entry::LogEvery);
  EXPECT_EQ(open.problems()[0].entry->text, "often");
}

using TypedSessionTest = SessionTest;

// Equal seeds make the random stars repeat, so any difference between the two snapshots would come
// from the definitions. The spread and the log file are left at their defaults on both sides.
TEST_F(TypedSessionTest, ADefinitionAsNumbersMakesTheGalaxyItsTextsWould) {
  session->Seed(3);
  GalaxyDef def = DefaultGalaxyDef();
  def.stars = 30;
  def.gravity = 0.25;
  def.logEvery = 4;
  ASSERT_TRUE(session->NewGalaxy(def, answers).ok());
  const std::string typed = SnapshotText(session->Stars());

  entries.stars = "30";
  entries.gravity = "0.25";
  entries.logEvery = "4";
  // Seeds the session with 3 again before it makes the galaxy. Without that the random numbers
  // would carry on from the first galaxy and the stars would differ.
  NewGalaxy(3);
  EXPECT_EQ(SnapshotText(session->Stars()), typed);
  EXPECT_EQ(session->Run().Gravity, 0.25);
  EXPECT_EQ(session->Run().SaveFreq, 4);
}

// A definition given as numbers skips the reading of texts, so the session has to check the count
// itself. The ends of int are tried as well as the nearest bad values, 10001 and -1.
TEST_F(TypedSessionTest, StarCountsOutsideTheTableAreRefusedWithNothingChanged) {
  NewGalaxy();
  (void)session->Tick();
  const SessionState before = State();
  answers.questions.clear();
  const std::string tooMany = "A galaxy holds at most 10000 stars, not ";
  const std::string notACount = "A galaxy holds a whole number of stars from 0 to 10000, not ";
  struct Case {
    int stars;
    EntryFault fault;
    // A reference to one of the two strings above, which therefore have to outlive the cases.
    const std::string& says;
  };
  // Below 0 there is no galaxy either, however a caller came by the number.
  const Case cases[] = {
      {10001, EntryFault::TooManyStars, tooMany},
      {1000000, EntryFault::TooManyStars, tooMany},
      {std::numeric_limits<int>::max(), EntryFault::TooManyStars, tooMany},
      {-1, EntryFault::NotAStarCount, notACount},
      {std::numeric_limits<int>::min(), EntryFault::NotAStarCount, notACount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stars);
    GalaxyDef def;
    def.stars = c.stars;
    const Result<> r = session->NewGalaxy(def, answers);
    EXPECT_FALSE(r.has_value());
    ASSERT_EQ(r.problems().size(), 1u);
    ASSERT_TRUE(r.problems()[0].entry);
    EXPECT_EQ(r.problems()[0].entry->fault, c.fault);
    // No text was typed, so the problem shows the number written out in its place.
    EXPECT_EQ(r.problems()[0].entry->text, std::to_string(c.stars));
    EXPECT_EQ(r.problems()[0].message, c.says + std::to_string(c.stars) + ".");
    EXPECT_TRUE(State() == before);
  }
  // The count is refused before the user is asked to give up the running galaxy.
  EXPECT_TRUE(answers.questions.empty());
  // The ends themselves are galaxies.
  for (int stars : {0, 10000}) {
    GalaxyDef def;
    def.stars = stars;
    EXPECT_TRUE(session->NewGalaxy(def, answers).ok()) << stars;
    // 0 stars leave lastStar at -1, and 10000 stars fill the rows up to 9999.
    EXPECT_EQ(session->Stars().lastStar, stars - 1);
  }
}

// Both lists hold three numbers a star, one star after another. Six numbers make two stars, so
// lastStar is 1.
TEST_F(TypedSessionTest, SetStarsPutsPositionsAndVelocitiesInRowOrder) {
  NewGalaxy();
  const std::vector<double> positions = {1, 2, 3, -4.5, 5, 1e300};
  const std::vector<double> velocities = {0.5, 0, -0.25, 0, 0, std::nan("")};
  // A copy, so it keeps the values from before SetStars.
  const RunState run = session->Run();
  ASSERT_TRUE(session->SetStars(positions, velocities).ok());
  const StarTable& t = session->Stars();
  EXPECT_EQ(t.lastStar, 1);
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < 3; ++c) {
      // Row 1, column 1 is number 1 * 3 + 1 = 4 of the list: the 5 in positions.
      const size_t k = static_cast<size_t>(row * 3 + c);
      EXPECT_EQ(t.at(row, col::X + c), positions[k]);
      // NaN equals nothing, itself included, so its place is checked on its own after the loop.
      if (!std::isnan(velocities[k])) {
        EXPECT_EQ(t.at(row, col::VX + c), velocities[k]);
      }
    }
  EXPECT_TRUE(std::isnan(t.at(1, col::VZ)));
  // A snapshot writes the numbers set, not texts once loaded, and reads back as them.
  EXPECT_EQ(SnapshotText(t), "1/2/3/0.5/0/-0.25/-4.5/5/1E+300/0/0/NaN/\r\n");
  // The run goes on as it was: the same frame count, gravity and status.
  EXPECT_EQ(session->Run().FrameNo, run.FrameNo);
  EXPECT_EQ(session->Run().Gravity, run.Gravity);
  EXPECT_EQ(session->Status(), run.Status);
  EXPECT_TRUE(session->FramesOn());
}

// Culling is off because the reference table is only stepped and never culled. Both sides then do
// the same arithmetic with the same gravity, so their texts must match exactly after three frames.
TEST_F(TypedSessionTest, StarsSetMoveAsTheGravityStepMovesThem) {
  NewGalaxy();
  session->SetCulling(false);
  const std::vector<double> positions = {0, 0, 0, 10, 0, 0, 0, 7, -3};
  const std::vector<double> velocities = {0, 1, 0, 0, 0, 0, 0.5, 0, 0};
  ASSERT_TRUE(session->SetStars(positions, velocities).ok());
  // Copied after SetStars and before the first tick, so both tables start from the same stars.
  auto expected = std::make_unique<StarTable>(session->Stars());
  Ticks(3);
  for (int i = 0; i < 3; ++i) StepStars(*expected, session->Run().Gravity);
  EXPECT_EQ(SnapshotText(session->Stars()), SnapshotText(*expected));
}

// The lists must first come in threes, then name equally many stars, and fit the table. With 4
// positions and 3 velocities the message is about threes, not about the unequal lengths.
TEST_F(TypedSessionTest, SetStarsRefusesWhatASnapshotCouldNotHoldAndChangesNothing) {
  struct Case {
    const char* name;
    size_t positions, velocities;
    const char* words;
  };
  // 10000 stars of three numbers make 30000, so three more numbers are star 10001.
  const size_t most = StarCapacity * 3;
  const Case cases[] = {
      {"not three a star", 4, 3, "three numbers a star"},
      {"velocities not three a star", 3, 5, "three numbers a star"},
      {"fewer velocities", 6, 3, "2 positions and 1 velocities"},
      {"more velocities", 3, 9, "1 positions and 3 velocities"},
      {"one star too many", most + 3, most + 3, "at most 10000 stars, not 10001"},
  };
  NewGalaxy();
  Ticks(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SessionState before = State();
    const Result<> r = session->SetStars(std::vector<double>(c.positions, 1.0),
                                         std::vector<double>(c.velocities, 1.0));
    EXPECT_FALSE(r.has_value());
    ASSERT_EQ(r.problems().size(), 1u);
    EXPECT_EQ(r.problems()[0].trouble, Trouble::BadInput);
    // The numbers came from no entry box, so the problem names none and only its message tells
    // what was wrong.
    EXPECT_FALSE(r.problems()[0].entry);
    EXPECT_NE(r.problems()[0].message.find(c.words), std::string::npos) << r.problems()[0].message;
    EXPECT_TRUE(State() == before);
  }
  // A full table and an empty one are both galaxies a snapshot can hold.
  EXPECT_TRUE(session->SetStars(std::vector<double>(most, 2.0), std::vector<double>(most, 0.0)).ok());
  EXPECT_EQ(session->Stars().lastStar, 9999);
  EXPECT_TRUE(session->SetStars({}, {}).ok());
  EXPECT_EQ(session->Stars().lastStar, -1);
  // With no stars, only the closing line end is left of the snapshot.
  EXPECT_EQ(SnapshotText(session->Stars()), "\r\n");
}

}  // namespace
}  // namespace galaxy::testing
