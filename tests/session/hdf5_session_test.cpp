// Save State and Open State with an HDF5 name: the galaxy comes back to the bit, as from the text
// snapshot of the same frame, and the run goes on exactly as from it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <functional>

#include "files/h5.h"
#include "files/snapshot.h"
#include "session_fixture.h"

namespace galaxy::testing {
namespace {

// The table's cases build their galaxies through the fixture's steps.
class Hdf5SessionTest : public SessionTest {
 public:
  using SessionTest::entries;
  using SessionTest::NewGalaxy;
  using SessionTest::OpenState;
  using SessionTest::SaveState;
  using SessionTest::session;
  using SessionTest::Ticks;
};

// Compares the stars of two tables by their bytes, so a NaN equals the same NaN and 0 differs from
// -0, the reverse of what == on doubles says. Rows past the last star are ignored, so leftovers
// there do not count.
bool SameBits(const StarTable& a, const StarTable& b) {
  const int last = LastRow(a.lastStar);
  if (last != LastRow(b.lastStar)) return false;
  // An empty table has last = -1: the check on last keeps memcmp from being given a size made from
  // no rows.
  for (int c = col::X; c <= col::VZ; ++c)
    if (last >= 0 && std::memcmp(&a.cols[c][0], &b.cols[c][0], sizeof(double) * (last + 1)) != 0)
      return false;
  return true;
}

// One way to bring a session to a galaxy worth saving. The test runs `make` on its own fixture and
// checks the star count before it trusts the case.
struct GalaxyCase {
  const char* name;
  std::function<void(Hdf5SessionTest&)> make;
  int stars;   // after `make`
  int frames;  // computed on from the opened files
};

TEST_F(Hdf5SessionTest, EveryGalaxyOpensAsFromItsTextSnapshotAndRunsOnTheSame) {
  const GalaxyCase cases[] = {
      {"no stars", [](Hdf5SessionTest& t) {
         t.entries.stars = "0";
         t.NewGalaxy(1);
         t.Ticks(2);
       }, 0, 3},
      {"one star", [](Hdf5SessionTest& t) {
         t.entries.stars = "1";
         t.NewGalaxy(2);
         t.Ticks(2);
       }, 1, 3},
      {"a full table", [](Hdf5SessionTest& t) {
         t.entries.stars = "10000";
         t.NewGalaxy(3);  // a frame would cull some of them
       }, 10000, 1},
      {"culled", [](Hdf5SessionTest& t) {
         t.entries.stars = "30";
         t.entries.spread = "80";
         t.NewGalaxy(4);
         // Three numbers to a star, so pos[34] belongs to star 12 (34 / 3 = 11, counted from 0).
         // The other coordinates lie between -150 and about 180, and the 30 stars less the two
         // thrown far out leave the 28 expected below.
         std::vector<double> pos(90), vel(90, 0);
         for (int i = 0; i < 90; ++i) pos[static_cast<size_t>(i)] = i * 3.7 - 150 + (i % 3) * 0.3;
         pos[0] = 60000;   // star 1 and star 12 have escaped
         pos[34] = -9e9;
         ASSERT_TRUE(t.session->SetStars(pos, vel).ok());
         t.Ticks(4);
       }, 28, 5},
      {"carried on from a checkpoint", [](Hdf5SessionTest& t) {
         t.entries.stars = "20";
         t.NewGalaxy(5);
         t.Ticks(3);
         t.SaveState();
         t.OpenState();
         t.session->CarryOn(500, 37, 19.5, "carried.txt");  // a fraction no snapshot keeps
         t.Ticks(3);
       }, 20, 4},
  };
  for (const GalaxyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled anew for each case: answers are popped as they are used, and an empty script answers
    // Cancel.
    answers.hours = {std::string("0"), std::string("0")};
    c.make(*this);
    ASSERT_EQ(LastRow(session->Stars().lastStar) + 1, c.stars);
    // Copied before either save, so the opened tables are held against the stars as the run left
    // them.
    const auto saved = std::make_unique<StarTable>(session->Stars());
    snapshotName = "galaxy.hdf5";
    SaveState();
    snapshotName = "galaxy.txt";
    SaveState();
    // Back to the usual name, which the checkpoint case saves and opens through the fixture.
    snapshotName = "snapshot.txt";
    ASSERT_TRUE(messages.empty()) << messages.front();

    // Two fresh programs, one opening each file, with the same entries.
    Session fromHdf5([this] { return clock; }), fromText([this] { return clock; });
    // Both sessions get the same entries, clock and answers, so a difference between them can come
    // only from the file each one opened.
    const OpenDef def = *ReadOpenEntries({entries.gravity, entries.logEvery});
    answers.hours = {std::string("0"), std::string("0")};
    ASSERT_TRUE(fromHdf5.OpenState("galaxy.hdf5", def, answers).ok());
    ASSERT_TRUE(fromText.OpenState("galaxy.txt", def, answers).ok());
    EXPECT_TRUE(SameBits(fromHdf5.Stars(), *saved));
    EXPECT_TRUE(SameBits(fromHdf5.Stars(), fromText.Stars()));
    // SameBits compares what LastRow makes of lastStar; here the field itself must agree.
    EXPECT_EQ(fromHdf5.Stars().lastStar, fromText.Stars().lastStar);
    EXPECT_EQ(SnapshotText(fromHdf5.Stars()), ReadFile("galaxy.txt"));
    // The clock stands still in this loop, so both sessions read the same time at every frame.
    for (int k = 0; k < c.frames; ++k) {
      (void)fromHdf5.Tick();
      (void)fromText.Tick();
    }
    EXPECT_TRUE(SameBits(fromHdf5.Stars(), fromText.Stars()));
    EXPECT_EQ(SnapshotText(fromHdf5.Stars()), SnapshotText(fromText.Stars()));
  }
}

TEST_F(Hdf5SessionTest, ATextOpenedAndSavedAsHdf5ComesBackAsItWasWritten) {
  // Two stars of six numbers, written oddly on purpose: "1.50", a space before the 2 and a line
  // break after the 3 would all be lost if the HDF5 file gave back bare values alone.
  const std::string text = "1.50/ 2/3\r\n/4/5/6/7/8/9/10/11/12/\r\n";
  WriteFile("snapshot.txt", text);
  session->Pause();
  OpenState();
  snapshotName = "copy.h5";
  SaveState();
  snapshotName = "copy.h5";
  OpenState();
  snapshotName = "back.txt";
  SaveState();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ReadFile("back.txt"), text);
}

// A Galaxy attribute of the file, as a double; NaN when it is not there.
double Fact(const std::string& file, const char* name) {
  const std::string bytes = ReadFile(file);
  // Declared before the ids, so it is destroyed after them, when the attribute and the file are
  // already closed.
  const auto held = h5::Hold();
  const h5::Id f = h5::OpenImage(bytes);
  // Zero means absent and a negative result means the lookup failed; both give NaN, which also
  // fails any EXPECT_EQ on the fact.
  if (H5Aexists_by_name(f.get(), "Galaxy", name, H5P_DEFAULT) <= 0) return std::nan("");
  const h5::Id attr(H5Aopen_by_name(f.get(), "Galaxy", name, H5P_DEFAULT, H5P_DEFAULT));
  double value = std::nan("");
  // HDF5 converts the stored number to double, so whole-number facts such as Frame can be read
  // here too.
  H5Aread(attr.get(), H5T_NATIVE_DOUBLE, &value);
  return value;
}

TEST_F(Hdf5SessionTest, TheFileKeepsWhatMadeTheRun) {
  entries.stars = "12";
  entries.gravity = "2.5";
  entries.spread = "70";
  NewGalaxy(77);
  session->SetCulling(false);
  Ticks(3);
  snapshotName = "run.hdf5";
  SaveState();
  EXPECT_EQ(Fact("run.hdf5", "Frame"), 3);
  EXPECT_EQ(Fact("run.hdf5", "Gravity"), 2.5);
  EXPECT_EQ(Fact("run.hdf5", "Spread"), 70);
  EXPECT_EQ(Fact("run.hdf5", "Seed"), 77);
  EXPECT_EQ(Fact("run.hdf5", "Culling"), 0);
  EXPECT_EQ(Fact("run.hdf5", "Stars"), 12);
  // A second galaxy draws on where the generator stopped: its seed is not known.
  GalaxyDef def = *ReadGalaxyEntries(entries);
  // Called on the session directly, because the fixture's NewGalaxy would set a seed again and
  // make it known.
  ASSERT_TRUE(session->NewGalaxy(def, answers).ok());
  SaveState();
  EXPECT_TRUE(std::isnan(Fact("run.hdf5", "Seed")));
  EXPECT_EQ(Fact("run.hdf5", "Spread"), 70);
  // An opened galaxy was made elsewhere.
  OpenState();
  // Saves over the file just opened. That file held a Spread of 70, yet the new one has none, and
  // its frame count starts again from 0.
  SaveState();
  EXPECT_TRUE(std::isnan(Fact("run.hdf5", "Seed")));
  EXPECT_TRUE(std::isnan(Fact("run.hdf5", "Spread")));
  EXPECT_EQ(Fact("run.hdf5", "Frame"), 0);
}

TEST_F(Hdf5SessionTest, AReplacedFileKeepsItsModeAndNothingIsLeftBeside) {
  entries.stars = "5";
  NewGalaxy(1);
  snapshotName = "kept.hdf5";
  WriteFile("kept.hdf5", "an older file");
  // An unusual mode, readable by others but not by the group, which a newly created file would
  // hardly get by chance.
  ASSERT_EQ(::chmod("kept.hdf5", 0604), 0);
  SaveState();
  EXPECT_TRUE(messages.empty());
  struct stat st {};
  ASSERT_EQ(::stat("kept.hdf5", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_TRUE(h5::HasSignature(ReadFile("kept.hdf5")));
  // The test works in a folder of its own, so a temporary file left by the save would make this
  // count 2.
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST_F(Hdf5SessionTest, AFileThatIsNoGalaxyLeavesEverythingAsItWas) {
  struct Case {
    const char* file;
    std::string content;
    const char* message;
  };
  std::string gas;
  {
    // Builds a valid HDF5 file whose one group is an empty PartType0. The scope closes it before
    // the session handles HDF5 files of its own below.
    const auto held = h5::Hold();
    const h5::Id f = h5::CreateInMemory();
    h5::Id(H5Gcreate2(f.get(), "PartType0", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    gas = h5::Image(f.get());
  }
  entries.stars = "40";
  NewGalaxy(2);
  snapshotName = "good.hdf5";
  SaveState();
  session->Pause();
  const std::string text = "1/2/3/4/5/6/\r\n";
  const Case cases[] = {
      {"text.hdf5", text,
       "Cannot load \"text.hdf5\": it is not an HDF5 file. The galaxy was not changed."},
      {"cut.hdf5", ReadFile("good.hdf5").substr(0, 700),
       "Cannot load \"cut.hdf5\": it is a damaged or cut-short HDF5 file. The galaxy was not changed."},
      {"gas.h5", gas,
       "Cannot load \"gas.h5\": it holds particles in PartType0; Galaxy takes stars from PartType1 "
       "only. The galaxy was not changed."},
  };
  // The three contents fail at different stages: no HDF5 signature, a signature with the rest cut
  // off after 700 bytes, and a sound file without stars.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(c.file, c.content);
    snapshotName = c.file;
    // Messages pile up across cases, and the check below wants exactly one.
    messages.clear();
    const SessionState before = State();
    OpenState();
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(State() == before);
  }
}

}  // namespace
}  // namespace galaxy::testing
