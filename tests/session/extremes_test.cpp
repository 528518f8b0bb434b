// Entries near the double range and runs driven past it: nothing may crash, hang or reach
// undefined behaviour (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <cmath>

#include "core/numtext.h"
#include "files/definitions_log.h"
#include "files/snapshot.h"
#include "session_fixture.h"
#include "views/plan_view.h"

namespace galaxy::testing {
namespace {

using ExtremesTest = SessionTest;

struct EntryCase {
  const char* stars;
  const char* gravity;
  const char* spread;
};

TEST_F(ExtremesTest, HugeEntriesRunIntoInfinityAndNaNWithoutHarm) {
  const EntryCase cases[] = {
      {"50", "1e308", "500"},     {"50", "1", "1.7e308"},  {"50", "-1.7e308", "-1.7e308"},
      {"50", "1e-320", "1e-320"}, {"3", "1e300", "0"},     {"1", "1", "500"},
      {"0", "1", "500"},          {"2", "-1e308", "1e-300"}, {"1e1", "1", "-1e308"},
  };
  Logging(true);
  entries.logEvery = "1";
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(std::string(c.stars) + " " + c.gravity + " " + c.spread);
    entries.stars = c.stars;
    entries.gravity = c.gravity;
    entries.spread = c.spread;
    for (bool cull : {false, true}) {
      session->SetCulling(cull);
      messages.clear();
      badEntries.clear();
      NewGalaxy();
      EXPECT_TRUE(messages.empty());
      EXPECT_TRUE(badEntries.empty());
      Ticks(4);
      EXPECT_EQ(session->Run().FrameNo, 4);
      // Whatever the stars hold, the files write it and read it back as it is.
      SaveState();
      const std::string saved = ReadFile("snapshot.txt");
      Result<Snapshot> back = ParseSnapshot(saved);
      ASSERT_TRUE(back.has_value()) << Said(back).value_or("");
      EXPECT_EQ(back->stars, LastRow(session->Stars().lastStar) + 1);
      const CounterTexts t = Counters(session->Run(), session->Stars());
      EXPECT_EQ(t.frame, "4");
      EXPECT_FALSE(t.stars.empty());
    }
  }
  const std::string log = ReadFile("galaxy.txt");
  EXPECT_EQ(log.substr(log.size() - 3), "=\r\n");
}

TEST_F(ExtremesTest, ZoomHalvedAndDoubledThousandsOfTimes) {
  for (int i = 0; i < 3000; ++i) session->ZoomIn();
  EXPECT_EQ(session->Run().Zoom, 0);
  EXPECT_EQ(ZoomLabel(session->Run().Zoom), "Zoom: 0");
  for (int i = 0; i < 6000; ++i) session->ZoomOut();
  EXPECT_EQ(session->Run().Zoom, 0);  // zero stays zero: the way back is lost, not undefined
  // So the way out starts from a session of its own, at the zoom every session starts with.
  Session other([this] { return clock; });
  EXPECT_EQ(other.Run().Zoom, 1000);
  for (int i = 0; i < 3000; ++i) other.ZoomOut();
  EXPECT_TRUE(std::isinf(other.Run().Zoom));
  EXPECT_EQ(ZoomLabel(other.Run().Zoom), "Zoom: Infinity");
  for (int i = 0; i < 3000; ++i) other.ZoomIn();
  EXPECT_TRUE(std::isinf(other.Run().Zoom));  // infinity stays infinity, as zero stays zero
}

TEST(Extremes, NonFiniteValuesHaveTextsThatReadBack) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(NumText(RoundDownToTenths(inf)), "Infinity");
  EXPECT_EQ(NumText(RoundDownToTenths(-inf)), "-Infinity");
  EXPECT_EQ(NumText(RoundDownToTenths(std::nan(""))), "NaN");
  EXPECT_EQ(NumText(RoundDownToTenths(1.7e308)), "1.7E+308");  // times ten overflows, floor keeps it
  EXPECT_TRUE(std::isinf(*FieldNum("Infinity")));
  EXPECT_TRUE(std::isnan(*FieldNum(" NaN\r\n")));
  EXPECT_FALSE(TextNum("Infinity"));  // a box never takes them
}

}  // namespace
}  // namespace galaxy::testing
