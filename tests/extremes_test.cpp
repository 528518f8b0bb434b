// Entries near the double range and runs driven past it: nothing may crash, hang or reach
// undefined behaviour (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <cmath>

#include "core/numtext.h"
#include "engine_fixture.h"
#include "files/definitions_log.h"
#include "files/snapshot.h"

namespace galaxy::testing {
namespace {

using ExtremesTest = EngineTest;

struct EntryCase {
  const char* stars;
  const char* gravity;
  const char* spread;
};

TEST_F(ExtremesTest, HugeEntriesRunIntoInfinityAndNaNWithoutHarm) {
  const EntryCase cases[] = {
      {"50", "1e308", "500"},     {"50", "1", "1.7e308"},  {"50", "-1.7e308", "-1.7e308"},
      {"50", "1e-320", "1e-320"}, {"3", "1e300", "0"},     {"0.5", "1", "500"},
      {"-0.5", "1", "500"},       {"1e-300", "1", "500"},  {"-1e308", "1", "500"},
  };
  window.checks[Check::Save] = true;
  window.boxes[Box::SaveFreq] = "1";
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(std::string(c.stars) + " " + c.gravity + " " + c.spread);
    window.boxes[Box::Stars] = c.stars;
    window.boxes[Box::Gravity] = c.gravity;
    window.boxes[Box::Spread] = c.spread;
    for (bool cull : {false, true}) {
      window.checks[Check::EscapeNull] = cull;
      window.messages.clear();
      NewGalaxy();
      EXPECT_TRUE(window.messages.empty());
      Ticks(4);
      EXPECT_EQ(engine->Run().FrameNo, 4);
      // Whatever the stars hold, the files write it and read it back as it is.
      engine->cmdSaveState_Click();
      const std::string saved = ReadFile("snapshot.txt");
      SnapshotRead back = ParseSnapshot(saved);
      ASSERT_TRUE(back.snapshot) << back.problem;
      EXPECT_EQ(back.snapshot->stars, LastRow(engine->Stars().lastStar) + 1);
      const CounterTexts t = Counters(engine->Run(), engine->Stars());
      EXPECT_EQ(t.frame, "4");
      EXPECT_FALSE(t.stars.empty());
    }
  }
  const std::string log = ReadFile("galaxy.txt");
  EXPECT_EQ(log.substr(log.size() - 3), "=\r\n");
}

TEST_F(ExtremesTest, ZoomHalvedAndDoubledThousandsOfTimes) {
  for (int i = 0; i < 3000; ++i) engine->cmdZoom_Click(0);
  EXPECT_EQ(engine->Run().Zoom, 0);
  EXPECT_EQ(window.zoomLabel, "Zoom: 0");
  for (int i = 0; i < 6000; ++i) engine->cmdZoom_Click(1);
  EXPECT_EQ(engine->Run().Zoom, 0);  // zero stays zero: the way back is lost, not undefined
  engine->Control().Run().Zoom = 1000;
  for (int i = 0; i < 3000; ++i) engine->cmdZoom_Click(1);
  EXPECT_TRUE(std::isinf(engine->Run().Zoom));
  EXPECT_EQ(window.zoomLabel, "Zoom: Infinity");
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
