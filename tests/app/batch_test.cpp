/*
 * Tests batch mode by calling RunBatch in the test's own process through Batch and judging it by
 * exit status, the text on both streams and the files left in the current folder. Physics is
 * checked by feeding one snapshot both to a run and to ReferenceFrame, then comparing the stars
 * bit by bit. Refusals are checked by reading files before and after a run, since a refused
 * command line may change nothing. Files are the shared state: tests name them relative to the
 * current folder, and later runs in a test often open or carry on what earlier ones saved, so the
 * order of runs matters.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "app/batch.h"
#include "run/outputs.h"
#include "run/pictures.h"
#include "core/exact_math.h"
#include "files/fd.h"
#include "files/snapshot.h"
#include "record/figures.h"
#include "session_fixture.h"
#include "tests/app/batch_run.h"

namespace galaxy::testing {
namespace {

// A second, deliberately plain rendering of the physics, written from the rules alone: one
// array per star, the pair loop, the integration and the culling scan, nothing shared with the
// engine. The batch run must match it bit for bit.
using Row = std::array<double, 9>;

// Cuts the text at every slash and groups the values by six: three positions, then three speeds.
// What follows the last slash, such as the closing line end, has no slash after it and is never
// parsed. The division by 6 drops an incomplete last group. Slots 6 to 8 start at zero and are
// filled by ReferenceFrame.
std::vector<Row> ReadStars(const std::string& text) {
  std::vector<double> fields;
  size_t start = 0;
  for (size_t slash; (slash = text.find('/', start)) != std::string::npos; start = slash + 1) {
    double v = 0;
    // from_chars rounds to the nearest double whatever the locale, which the bitwise comparison
    // depends on. A field it cannot read stays 0 without an error, so this helper is no check of
    // the format.
    std::from_chars(text.data() + start, text.data() + slash, v);
    fields.push_back(v);
  }
  std::vector<Row> stars(fields.size() / 6);
  for (size_t i = 0; i < stars.size(); ++i)
    for (size_t c = 0; c < 6; ++c) stars[i][c] = fields[6 * i + c];
  return stars;
}

// Advances the stars by one frame in three strict steps: sum the forces of all pairs, move every
// star, then cull. No position may change before the pair loop is over, or later pairs would see a
// mix of old and new places. The order of the floating-point operations is part of the rule too,
// because regrouping a sum can change the last bit.
void ReferenceFrame(std::vector<Row>& s, double g, bool cull) {
  const int n = static_cast<int>(s.size());
  // Slots 6 to 8 gather this frame's pull only; left uncleared, they would add the last frame's
  // pull again.
  for (Row& r : s) r[6] = r[7] = r[8] = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double dx = s[i][0] - s[j][0];
      // Stars with equal x would otherwise divide by zero in dy / dx and in the two lines that
      // derive fy and fz. The replaced value also counts in the squared distance, so two stars on
      // the same spot get str = g / 1e-14 rather than infinity.
      if (dx == 0) dx = 0.0000001;
      double dy = s[i][1] - s[j][1], dz = s[i][2] - s[j][2];
      double str = g / ((dx * dx + dy * dy) + dz * dz);
      // With g = 1 and a difference of (3, 4, 0), str is 1/25 = 0.04, the cosine is 0.6 and fx is
      // 0.024. Then fy is 4 * 0.024 / 3 = 0.032. The signs below turn these into -0.024 and
      // -0.032, pulling star i back towards star j.
      double fx = Cos(Atan(dy / dx)) * str;  // the correctly rounded ones the physics uses
      double fy = std::abs((dy * fx) / dx), fz = std::abs((dz * fx) / dx);
      // The sizes of fy and fz come from abs, so their signs are set here from dz and dy alone,
      // while fx keeps the sign of g until dx flips it. That is why a negative gravity needs a
      // case of its own in the test below.
      if (dz > 0) fz = -fz;
      if (dy > 0) fy = -fy;
      if (dx > 0) fx = -fx;
      // Each pair is visited once, with j above i, and its pull is added to one star and taken
      // from the other. The order in which pairs reach a star fixes how its sums round.
      s[i][6] += fx, s[i][7] += fy, s[i][8] += fz;
      s[j][6] -= fx, s[j][7] -= fy, s[j][8] -= fz;
    }
  for (Row& r : s)
    for (int a = 0; a < 3; ++a) {
      // The speed is updated first and the position then uses the new speed. Gravity enters a
      // second time here, after str, so a gravity of 0.37 scales the change of speed by about
      // 0.137.
      r[3 + a] = r[3 + a] + g * r[6 + a];
      r[a] = r[a] + r[3 + a];
    }
  if (!cull) return;
  // The scan runs to the old last row, whose slots keep their content as stars slide down.
  std::vector<Row> slots = s;
  // Index of the last star still kept. It falls at most once per pass of the loop, so it ends no
  // lower than -1 and the resize below gets a count of at least 0, also for an empty table.
  int last = n - 1;
  for (int i = 0; i <= n - 1; ++i) {
    const Row& r = slots[static_cast<size_t>(i)];
    // The limit is tested after the move and is strict: a star at exactly 50000 on an axis stays.
    // One axis beyond it is enough to drop the star.
    if (std::abs(r[0]) > 50000 || std::abs(r[1]) > 50000 || std::abs(r[2]) > 50000) {
      // Lowering last before the copy keeps the read of slot j + 1 inside the table. The star that
      // slides into slot i is not looked at again in this pass: with stars 1 and 2 of four both
      // outside, star 2 moves to slot 1, the scan goes on at slot 2, and star 2 lives until a
      // later frame. The engine has to agree even on this.
      --last;
      for (int j = i; j <= last; ++j)
        for (int c = 0; c < 6; ++c) slots[static_cast<size_t>(j)][c] = slots[static_cast<size_t>(j) + 1][c];
    }
  }
  // Only six columns were moved, so slots 6 to 8 may belong to another star by now. That does no
  // harm, as the next frame clears them before use.
  slots.resize(static_cast<size_t>(last + 1));
  s = slots;
}

using BatchTest = SessionTest;

// One run of the comparison. The options go to batch mode, while gravity and cull tell
// ReferenceFrame the same thing, so a new case must state its settings in both forms. An empty
// option list stands for the defaults: gravity 1 with culling.
struct ReferenceCase {
  const char* name;
  std::vector<std::string> options;
  double gravity;
  bool cull;
};

// Saves a fresh galaxy with a run of 0 frames, then lets batch mode and ReferenceFrame each
// advance that same file by 25 frames. Starting both from the saved text keeps the way stars are
// created out of the comparison.
TEST_F(BatchTest, ALoadedSnapshotRunsExactlyAsThePlainRulesSay) {
  ASSERT_EQ(Batch({"--frames", "0", "--stars", "80", "--spread", "40", "--seed", "5", "--save",
                   "in.txt"}).status, 0);
  const std::string input = ReadFile("in.txt");
  const ReferenceCase cases[] = {
      {"culling", {}, 1, true},
      {"no culling", {"--no-cull"}, 1, false},
      {"other gravity", {"--gravity", "0.37"}, 0.37, true},
      {"negative gravity", {"--gravity", "-2", "--no-cull"}, -2, false},
  };
  const int frames = 25;
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--open", "in.txt", "--frames", std::to_string(frames),
                                     "--save", "out.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Batch(args).status, 0);
    std::vector<Row> want = ReadStars(input);
    for (int f = 0; f < frames; ++f) ReferenceFrame(want, c.gravity, c.cull);
    const std::vector<Row> got = ReadStars(ReadFile("out.txt"));
    // An ASSERT, because the loop below indexes both lists by the size of one. A different count
    // means that culling disagreed.
    ASSERT_EQ(got.size(), want.size());
    // Comparing the bits is stricter than ==, which takes 0.0 and -0.0 for equal, and it also lets
    // two NaNs of the same pattern match. The first difference ends the test, as later fields
    // would mostly repeat it.
    for (size_t i = 0; i < got.size(); ++i)
      for (size_t k = 0; k < 6; ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i][k]), std::bit_cast<std::uint64_t>(want[i][k]))
            << "star " << i << " field " << k;
  }
  // Close stars at spread 40 do escape: the culling case is not vacuous.
  std::vector<Row> culled = ReadStars(input);
  for (int f = 0; f < frames; ++f) ReferenceFrame(culled, 1, true);
  // Runs the reference alone with culling and expects fewer than the 80 stars it began with. If a
  // change of seed or spread kept every star inside, the cases above would still pass without
  // testing the cull, and this line would tell.
  EXPECT_LT(culled.size(), 80u);
}

// Two runs with one seed must save equal files although only the first keeps a log, and another
// seed must save a different one. Leaving out --stars also pins the default galaxy, which ends
// these 6 frames with 20 stars.
TEST_F(BatchTest, ASeedGivesTheSameGalaxyAndTheLogFollowsTheTick) {
  ASSERT_EQ(Batch({"--frames", "6", "--seed", "9", "--save", "a.txt", "--log", "a.log",
                   "--log-every", "2"}).status, 0);
  BatchRun r = Batch({"--frames", "6", "--seed", "9", "--save", "b.txt"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile("a.txt"), ReadFile("b.txt"));
  // rfind from position 0 can match only at the very start, so this is a prefix test. The rest of
  // the line holds timings and differs from run to run.
  EXPECT_EQ(r.out.rfind("6 frames, 20 stars left, ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" frames per second\n"), std::string::npos);
  const std::string log = ReadFile("a.log");
  // Each log entry is closed by one equals sign, and 6 frames logged every 2 give 3 entries.
  EXPECT_EQ(std::count(log.begin(), log.end(), '='), 3);
  ASSERT_EQ(Batch({"--frames", "6", "--seed", "10", "--save", "c.txt"}).status, 0);
  EXPECT_NE(ReadFile("a.txt"), ReadFile("c.txt"));
}

// The old line must be gone, so a log is replaced and not appended to. The entry also shows when
// it is taken: the speeds are still 0, though one frame at gravity 1 would give these two stars
// speeds of about 0.026, so logging comes before the move.
TEST_F(BatchTest, OpenWithHoursAndALogStartsTheLogAnew) {
  WriteFile("old.log", "older lines=\r\n");
  WriteFile("in.txt", "1/2/3/0/0/0/4/5/6/0/0/0/\r\n");
  ASSERT_EQ(Batch({"--open", "in.txt", "--hours", "5", "--frames", "1", "--log", "old.log",
                   "--log-every", "1"}).status, 0);
  EXPECT_EQ(ReadFile("old.log"), "1/2/3/0/0/0/4/5/6/0/0/0/=\r\n");
}

// A name of 255 bytes, the longest a folder entry can have: its numbered names cannot be.
const std::string LongName = std::string(251, 'n') + ".txt";

// One command line and how it must fail. The args leave out --batch, which Batch puts in front,
// and says is matched anywhere in stderr, so it may be just the telling part of a sentence.
struct ExitCase {
  std::vector<std::string> args;
  int status;
  const char* says;  // part of what stderr says
};

// Every refusal names the option in the command line's words, and leaves every file it names as
// it was: nothing is opened or written before the whole command line has been checked.
TEST_F(BatchTest, BadOptionsAndInputsExitTwoAndUnwritableFilesOneAndTouchNothing) {
  // Gives paths such as folder/../new.txt something real to pass through, and serves as a --save
  // target that cannot be a file.
  std::filesystem::create_directory("folder");
  WriteFile("bad.txt", "1/2/x/4/5/6/");
  WriteFile("keep.txt", "older lines=\r\n");
  WriteFile("s.txt", "1/2/3/4/5/6/\r\n");
  // Links to a file that does not exist yet, one of them through another link.
  std::filesystem::create_symlink("target.txt", "link.csv");
  // Two links deep: the clash of link2.csv with target.txt shows only when the whole chain is
  // followed. Since target.txt does not exist, the check cannot rely on comparing existing files.
  std::filesystem::create_symlink("link.csv", "link2.csv");
  std::filesystem::create_symlink("folder/../target.txt", "link3.csv");
  std::filesystem::create_symlink("nowhere/s.txt", "into-nowhere.txt");
  std::filesystem::create_symlink("nowhere/p.png", "into-nowhere.png");
  // Leads to the name of a checkpoint, so --stats numbered.csv collides with a file that no option
  // names outright.
  std::filesystem::create_symlink("run-00000010.txt", "numbered.csv");
  // Status 2 stands for a command line or input that is refused, status 1 for an output that
  // cannot be written. Many rows also name keep.txt or s.txt as an output, so that a run which
  // opened it too early would show up as a changed file. The LongName row fails only in its
  // numbered form: 255 bytes plus the nine of "-00000001" make 264.
  const ExitCase cases[] = {
      {{}, 2, "--frames K is required"},
      {{"--frames", "x"}, 2, "--frames \"x\" is not a whole number of at least 0."},
      {{"--frames", "-1"}, 2, "--frames \"-1\" is not a whole number of at least 0."},
      {{"--frames=-1"}, 2, "--frames \"-1\" is not a whole number of at least 0."},
      {{"--frames", "5", "--bogus", "1"}, 2, "unknown option --bogus"},
      {{"--frames", "5", "--bogus=1"}, 2, "unknown option --bogus"},
      {{"--frames", "5", "-x"}, 2, "unknown option -x"},
      {{"--frames", "5", "stray"}, 2, "unexpected argument \"stray\""},
      {{"--frames", "5", "--stars"}, 2, "option --stars needs a value"},
      {{"--frames", "5", "--stars="}, 2, "option --stars needs a value"},
      {{"--stars", "--frames", "5"}, 2, "option --stars needs a value, not the option --frames"},
      {{"--frames", "5", "--frames", "6"}, 2, "option --frames is given more than once"},
      {{"--frames", "5", "--no-cull=yes"}, 2, "option --no-cull takes no value"},
      {{"--frames", "5", "--stars", "abc", "--log", "keep.txt"}, 2, "--stars \"abc\" is not a number."},
      {{"--frames", "5", "--stars=abc", "--save", "s.txt"}, 2, "--stars \"abc\" is not a number."},
      {{"--frames", "5", "--stars", "20000"}, 2,
       "--stars \"20000\" is more stars than a galaxy holds (at most 10000)."},
      {{"--frames", "5", "--stars", "3", "--stats", "", "--save", "y.txt"}, 2,
       "option --stats needs a file name, not an empty one"},
      {{"--frames", "5", "--stats=", "--save", "y.txt"}, 2, "option --stats needs a file name, not an empty one"},
      {{"--frames", "5", "--video", "", "--log", "keep.txt"}, 2, "option --video needs a file name, not an empty one"},
      {{"--frames", "5", "--stars", ""}, 2, "option --stars needs a value, not an empty one"},
      {{"--frames", "5", "--open", "s.txt", "--stars", "3", "--spread", "9"}, 2,
       "--stars cannot be used with --open (a snapshot brings its own stars)"},
      {{"--frames", "5", "--stars", "-5"}, 2, "--stars \"-5\" is not a whole number from 0 to 10000."},
      {{"--frames", "5", "--stars", "2.5", "--log", "keep.txt"}, 2,
       "--stars \"2.5\" is not a whole number from 0 to 10000."},
      {{"--frames", "5", "--gravity", "1e999"}, 2,
       "--gravity \"1e999\" is a number too large to compute with."},
      {{"--frames", "5", "--log-every", "often", "--log", "keep.txt"}, 2,
       "--log-every \"often\" is not a number."},
      {{"--frames", "5", "--open", "s.txt", "--hours", "soon"}, 2, "--hours \"soon\" is not a number."},
      {{"--frames", "5", "--hours", "3"}, 2, "--hours requires --open"},
      {{"--frames", "5", "--open", "s.txt", "--stars", "3"}, 2, "cannot be used with"},
      {{"--frames", "5", "--seed", "-4"}, 2, "--seed \"-4\" is not a whole number from 0 to"},
      {{"--frames", "5", "--threads", "-1"}, 2, "--threads \"-1\" is not a whole number from 0 to 256."},
      {{"--frames", "5", "--kernel", "fastest"}, 2, "--kernel \"fastest\" is not one of auto|"},
      {{"--frames", "5", "--threads", "100000"}, 2, "--threads \"100000\" is not a whole number from 0 to 256."},
      {{"--frames", "5", "--open", "missing.txt", "--log", "keep.txt"}, 2, "Cannot find file missing.txt"},
      {{"--frames", "5", "--open", "bad.txt", "--log", "keep.txt"}, 2, "field z holds \"x\""},
      {{"--frames", "1", "--open", "s.txt", "--log", "s.txt"}, 2, "--open and --log name the same file"},
      {{"--frames", "1", "--open", "s.txt", "--log", "./s.txt"}, 2, "--open and --log name the same file"},
      {{"--frames", "1", "--save", "keep.txt", "--log", "keep.txt"}, 2, "--save and --log name the same file"},
      {{"--frames", "1", "--save", "new.txt", "--log", "folder/../new.txt"}, 2,
       "--save and --log name the same file"},
      {{"--frames", "5", "--save-every", "2"}, 2, "--save-every requires --save"},
      {{"--frames", "5", "--save", "new.txt", "--save-every", "0"}, 2,
       "--save-every \"0\" is not a whole number of at least 1."},
      {{"--frames", "5", "--stats-every", "2"}, 2, "--stats-every requires --stats"},
      {{"--frames", "5", "--stats", "new.txt", "--stats-every", "x"}, 2,
       "--stats-every \"x\" is not a whole number of at least 1."},
      {{"--frames", "5", "--pictures-every", "2"}, 2, "--pictures-every needs --picture or --video."},
      {{"--frames", "5", "--view", "plan"}, 2, "--view needs --picture or --video."},
      {{"--frames", "5", "--picture", "p.png", "--view", "side"}, 2,
       "--view \"side\" is neither plan nor perspective."},
      {{"--frames", "5", "--picture", "p.png", "--picture-size", "0"}, 2,
       "--picture-size \"0\" is not a whole number from 1 to 8192."},
      {{"--frames", "5", "--picture", "p.jpg"}, 2, "--picture \"p.jpg\" is not a name ending in .png."},
      {{"--frames", "5", "--video", "v.avi", "--log", "keep.txt"}, 2, "must end in .mp4, .webm or .mkv"},
      {{"--frames", "1", "--stats", "keep.txt", "--log", "keep.txt"}, 2,
       "--log and --stats name the same file"},
      {{"--frames", "1", "--stats", "link.csv", "--log", "target.txt"}, 2,
       "--log and --stats name the same file"},
      {{"--frames", "1", "--stats", "link2.csv", "--save", "target.txt"}, 2,
       "--save and --stats name the same file"},
      {{"--frames", "1", "--stats", "link3.csv", "--log", "link.csv"}, 2,
       "--log and --stats name the same file"},
      {{"--frames", "1", "--open", "s.txt", "--stats", "s.txt"}, 2,
       "--open and --stats name the same file"},
      {{"--frames", "1", "--save", "new.txt", "--picture", "./new.txt"}, 2,
       "--save and --picture name the same file"},
      {{"--frames", "20", "--picture", "p.png", "--pictures-every", "10", "--stats", "p-00000010.png"}, 2,
       "--stats \"p-00000010.png\" is the file --pictures-every writes as \"p-00000010.png\""},
      {{"--frames", "20", "--picture", "p.png", "--pictures-every", "10", "--log", "./p-00000020.png"}, 2,
       "--log \"./p-00000020.png\" is the file --pictures-every writes as \"p-00000020.png\""},
      {{"--frames", "10", "--save", "run.txt", "--save-every", "5", "--stats", "folder/../run-00000005.txt"}, 2,
       "is the file --save-every writes as \"run-00000005.txt\""},
      {{"--frames", "10", "--save", "run.txt", "--save-every", "5", "--stats", "numbered.csv"}, 2,
       "is the file --save-every writes as \"run-00000010.txt\""},
      {{"--frames", "5", "--save", LongName, "--save-every", "1", "--log", "keep.txt"}, 1,
       "(--save-every): File name too long."},
      // A stop writes the checkpoint of the frame it comes after, on the cadence or not.
      {{"--frames", "10", "--save", "run.txt", "--save-every", "5", "--stats", "run-00000007.txt"}, 2,
       "is the file --save-every writes as \"run-00000007.txt\""},
      {{"--frames", "10", "--save", "run.txt", "--save-every", "5", "--log", "./run.txt.state"}, 2,
       "--log \"./run.txt.state\" is the state file that --save-every keeps beside the checkpoints"},
      {{"--frames", "10", "--save", "run.txt", "--save-every", "5", "--stats", "run.txt.state", "--resume"}, 2,
       "--stats \"run.txt.state\" is the state file"},
      {{"--frames", "5", "--save", "into-nowhere.txt", "--log", "keep.txt"}, 1,
       "Cannot save the galaxy to \"into-nowhere.txt\": No such file or directory."},
      {{"--frames", "5", "--picture", "into-nowhere.png", "--log", "keep.txt"}, 1,
       "Cannot write the picture to \"into-nowhere.png\": No such file or directory."},
      {{"--frames", "5", "--stats", "nowhere/s.csv", "--log", "keep.txt"}, 1,
       "Cannot write the figures to \"nowhere/s.csv\": No such file or directory."},
      {{"--frames", "5", "--save", "nowhere/x.txt", "--log", "keep.txt"}, 1, "Cannot save the galaxy"},
      {{"--frames", "5", "--save", "folder", "--log", "keep.txt"}, 1, "it is a folder"},
      {{"--frames", "5", "--log", "nowhere/x.log"}, 1, "Cannot create the log file"},
      {{"--frames", "5", "--log", "/dev/full", "--log-every", "1"}, 1, "No space left on device"},
  };
  for (const ExitCase& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    // Read again for every row, so that damage done by one row is reported there and not by all
    // the rows after it.
    const std::string kept = ReadFile("keep.txt"), snapshot = ReadFile("s.txt");
    BatchRun r = Batch(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" box"), std::string::npos) << r.err;  // never a window's words
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(ReadFile("keep.txt"), kept);
    EXPECT_EQ(ReadFile("s.txt"), snapshot);
    // target.txt is where the links lead, so its appearance would mean that an output had been
    // created through a link before the clash was found.
    EXPECT_FALSE(std::filesystem::exists("new.txt"));
    EXPECT_FALSE(std::filesystem::exists("target.txt"));
    EXPECT_EQ(r.err.find("The galaxy was not changed"), std::string::npos) << r.err;  // windows' words
    // These are the outputs the refused rows would have made, numbered pictures, checkpoints and
    // the state file among them. A row that names a new output should have it added here.
    for (const char* name : {"y.txt", "--save=y.txt", "run-00000005.txt", "p-00000010.png", "p.png",
                             "run.txt.state", "run-00000007.txt"})
      EXPECT_FALSE(std::filesystem::exists(name)) << name;
  }
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> FolderContents() {
  // Keyed by file name, so two listings compare equal whatever order the folder is read in. Only
  // regular files directly in the current folder count: a change inside a subfolder goes unseen,
  // and a pipe is skipped rather than read.
  std::map<std::string, std::string> files;
  for (const auto& f : std::filesystem::directory_iterator("."))
    if (f.is_regular_file()) files[f.path().filename().string()] = ReadFile(f.path().string());
  return files;
}

// --check answers as the run would, from the same checks, and stops before anything is written:
// no snapshot, log, figures, picture or default log appears and no file changes. Of a --resume
// it answers what carrying the run on would do, and neither cuts back the log a killed run wrote
// past its checkpoint nor removes the half-made save it left.
TEST_F(BatchTest, CheckAnswersAsTheRunWouldAndWritesNothing) {
  WriteFile("s.txt", "1/2/3/4/5/6/\r\n");
  WriteFile("bad.txt", "1/2/x/4/5/6/");
  // Builds the command line of a checkpointed run whose stars, seed and log stay the same, so that
  // rows differ only in the save name, the number of frames and the cadence. These must fit the
  // first run of "r" for a resume to be accepted.
  auto series = [](const char* save, const char* frames, const char* every) {
    return std::vector<std::string>{"--frames", frames, "--stars", "7", "--seed", "3", "--save",
                                    save, "--save-every", every, "--log", "r.log", "--log-every", "1"};
  };
  // Takes the list by value, so adding an option leaves the caller's list alone.
  auto with = [](std::vector<std::string> args, const char* more) {
    args.push_back(more);
    return args;
  };
  // "r" has checkpoints at 2 and 4, and a log and a hidden save a killed run left after them;
  // the one checkpoint of "u" was cut by hand.
  ASSERT_EQ(Batch(series("r.txt", "4", "2")).status, 0);
  {
    // Opened to append in binary, so the checkpointed part of the log stays as it was and the line
    // end is written as it stands. The block closes the stream, which puts the line on disk before
    // any run reads the file.
    std::ofstream log("r.log", std::ios::binary | std::ios::app);
    log << "a line written after the last checkpoint\r\n";
  }
  WriteFile(".r.txt.abcdef.saving~", "1/2/");
  ASSERT_EQ(Batch({"--frames", "2", "--stars", "7", "--seed", "3", "--save", "u.txt", "--save-every", "2"}).status, 0);
  // One star in place of the seven the run was started with. It is the series' only checkpoint, so
  // there is no earlier one to fall back on.
  WriteFile("u-00000002.txt", "1/2/3/4/5/6/\r\n");
  // The order matters for the rows on "r" and "u", because each row is also run for real and these
  // files stay between rows. The row that goes on to frame 6 has to be the last: after it, the
  // series would no longer end at frame 4.
  const std::vector<std::vector<std::string>> cases = {
      // accepted
      {"--frames", "5", "--stars", "7", "--seed", "3", "--save", "new.txt", "--save-every", "2",
       "--log", "new.log", "--stats", "new.csv", "--no-cull", "--json"},
      {"--frames", "5", "--open", "s.txt", "--hours", "2", "--save", "new.txt", "--log", "new.log"},
      {"--frames", "0", "--gravity", "-2", "--spread", "1e3"},
      // refused, each at a different stage of the checks
      {"--frames", "5", "--bogus", "1"},
      {"--frames", "5", "--stars", "abc", "--save", "new.txt"},
      {"--frames", "5", "--seed", "-4"},
      {"--frames", "5", "--open", "s.txt", "--gravity", "1e999"},
      {"--frames", "5", "--open", "missing.txt", "--save", "new.txt"},
      {"--frames", "5", "--open", "bad.txt", "--save", "new.txt"},
      {"--frames", "1", "--save", "new.txt", "--stats", "./new.txt"},
      {"--frames", "5", "--save", "nowhere/x.txt"},
      // the life cycle's refusals: a numbered file without --resume, an option the series was
      // not given, fewer frames than it has, no checkpoint that can be read
      series("r.txt", "4", "2"),
      with(series("r.txt", "6", "3"), "--resume"),
      with(series("r.txt", "3", "2"), "--resume"),
      {"--frames", "4", "--stars", "7", "--seed", "3", "--save", "u.txt", "--save-every", "2", "--resume"},
      // complete already; then carried on from frame 4, which the last row's run really does
      with(series("r.txt", "4", "2"), "--resume"),
      with(series("r.txt", "6", "2"), "--resume"),
  };
  // For each row, the --check run goes first and must leave the folder byte for byte as it was;
  // the real run follows and must end with the same status. The other way round, the check would
  // meet the files the run had just made.
  for (const auto& args : cases) {
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    std::vector<std::string> checked = args;
    checked.push_back("--check");
    const auto before = FolderContents();
    const BatchRun check = Batch(checked);
    // Holds even for the row with --json: a check prints no summary, and its answer is the status
    // and stderr.
    EXPECT_TRUE(check.out.empty());
    EXPECT_EQ(FolderContents(), before);
    for (const char* name : {"new.txt", "new-00000002.txt", "new.log", "new.csv", "galaxy.txt"})
      EXPECT_FALSE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(ReadFile("s.txt"), "1/2/3/4/5/6/\r\n");
    const BatchRun run = Batch(args);
    EXPECT_EQ(check.status, run.status);
    // Only a refusal has to be worded alike; for accepted rows the status alone is compared.
    if (run.status != 0) {
      EXPECT_EQ(check.err, run.err);
    }
    // Clears what an accepted row wrote, so the next check again starts without these files. With
    // 5 frames saved every 2 the numbered ones are 2 and 4. The "r" and "u" series are left out on
    // purpose, since later rows carry them on.
    for (const char* name : {"new.txt", "new-00000002.txt", "new-00000004.txt", "new.log", "new.csv",
                             "galaxy.txt"})
      std::filesystem::remove(name);
  }
  // The runs did what their checks answered: the last carried "r" on, cutting the killed run's
  // line and removing its half-made save, which its check had left.
  EXPECT_TRUE(std::filesystem::exists("r-00000006.txt"));
  EXPECT_FALSE(std::filesystem::exists(".r.txt.abcdef.saving~"));
  EXPECT_EQ(ReadFile("r.log").find("after the last checkpoint"), std::string::npos);
}

// Runs the same options in both spellings and compares the saved galaxies. The value -.5 begins
// with a dash, so it must be read as a number and not as an option, joined or apart. The count of
// 7 proves that --stars took effect, because the default run ends with 20.
TEST_F(BatchTest, ValuesJoinedWithEqualsReadAsSeparateOnes) {
  ASSERT_EQ(Batch({"--frames=3", "--stars=7", "--gravity=-.5", "--seed=4", "--save=a.txt"}).status, 0);
  ASSERT_EQ(Batch({"--frames", "3", "--stars", "7", "--gravity", "-.5", "--seed", "4", "--save",
                   "b.txt"}).status, 0);
  EXPECT_EQ(ReadFile("a.txt"), ReadFile("b.txt"));
  EXPECT_EQ(ReadStars(ReadFile("a.txt")).size(), 7u);
}

// The help names the kernels as one option line that reads as it is typed, every kernel this
// build offers in it, auto first.
TEST(BatchUsageTest, TheHelpListsEveryKernelThisBuildOffers) {
  // The line end belongs to the text searched for: without it, a help line with further words
  // after the kernels would match too. The loop then checks that each kernel built in is part of
  // the list.
  const std::string help = BatchUsage();
  const std::string line = "--kernel " + KernelNames() + "\n";
  EXPECT_NE(help.find(line), std::string::npos) << help;
  EXPECT_EQ(KernelNames().rfind("auto|", 0), 0u);
  for (galaxy::PairKernel k : galaxy::BuiltPairKernels())
    EXPECT_NE(KernelNames().find(galaxy::PairKernelName(k)), std::string::npos);
}

// Quiet silences the summary but not the errors. JSON replaces the summary with one object on a
// single line, which the count of one newline and the first and last characters pin down without a
// parser.
TEST_F(BatchTest, QuietSaysNothingAndJsonSaysItAllInOneObject) {
  BatchRun quiet = Batch({"--frames", "2", "--quiet", "--save", "q.txt"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  EXPECT_TRUE(std::filesystem::exists("q.txt"));
  BatchRun bad = Batch({"--frames", "2", "--quiet", "--stars", "x"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--stars \"x\" is not a number."), std::string::npos);  // errors still told

  // The quote in the file name has to come out escaped in the summary, while the file itself is
  // saved under the plain name.
  BatchRun json = Batch({"--frames", "4", "--stars", "9", "--seed", "2", "--json", "--save",
                       "quo\"te.txt", "--log", "j.log"});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::string& o = json.out;
  EXPECT_EQ(o.front(), '{');
  EXPECT_EQ(o.substr(o.size() - 2), "}\n");
  EXPECT_EQ(std::count(o.begin(), o.end(), '\n'), 1);
  EXPECT_NE(o.find("\"frames\": 4,"), std::string::npos) << o;
  EXPECT_NE(o.find("\"stars\": 9,"), std::string::npos) << o;
  EXPECT_NE(o.find("\"seconds\": "), std::string::npos) << o;
  EXPECT_NE(o.find("\"frames_per_second\": "), std::string::npos) << o;
  // Checks the whole object, so the order of its keys counts and no file beyond the two asked for
  // may be listed.
  EXPECT_NE(o.find("\"files\": {\"saved\": \"quo\\\"te.txt\", \"log\": \"j.log\"}"), std::string::npos) << o;
}

}  // namespace
}  // namespace galaxy::testing

namespace galaxy::testing {
namespace {

// Batch mode treats a pipe as a shell does: it waits for the other end, then reads or writes it.
TEST_F(BatchTest, APipeIsReadAndWrittenAsAShellWould) {
  const Deadline deadline(60);
  // Both pipes must exist before the threads start, or opening these names would find no pipe to
  // wait on.
  ASSERT_EQ(::mkfifo("in.fifo", 0600), 0);
  ASSERT_EQ(::mkfifo("log.fifo", 0600), 0);
  // Opening a pipe blocks until the other end is opened too, so both partners need threads of
  // their own, started before Batch takes over this one.
  std::thread writer([] { WriteFile("in.fifo", "1/2/3/0/0/0/4/5/6/0/0/0/\r\n"); });
  std::string logged;
  std::thread reader([&] { logged = ReadFile("log.fifo"); });
  const BatchRun r = Batch({"--open", "in.fifo", "--frames", "3", "--log", "log.fifo",
                            "--log-every", "1", "--save", "out.txt"});
  // Both joins come before any check: logged belongs to the reader thread until it ends, and a
  // thread destroyed without a join would end the whole program. They return only when the run has
  // opened its end of each pipe, and the reader also waits for the log to be closed.
  writer.join();
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '='), 3);
  EXPECT_EQ(ReadStars(ReadFile("out.txt")).size(), 2u);
}

}  // namespace
}  // namespace galaxy::testing

namespace galaxy::testing {
namespace {

// Splits at CR LF and leaves the line ends out. Text after the last line end is dropped, so a row
// that was cut off is missing from the result and shows in the count.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(text.substr(start, end - start));
  return out;
}

// The columns of a figures row from px to vmax: what the frame's stars alone decide.
std::string StarFigures(const std::string& row) {
  // Skips frame, stars and hours, then stops before the last comma, which leaves out seconds, a
  // time that differs between runs. The row "6,40,0,1,2,0.5" would give "1,2". The row needs at
  // least four commas: find's answer for a missing one would wrap round to 0.
  size_t from = 0;
  for (int comma = 0; comma < 3; ++comma) from = row.find(',', from) + 1;
  return row.substr(from, row.rfind(',') - from);
}

// Shows that a snapshot holds all that the next frame depends on: carried on from frame 10 or from
// frame 20, the run ends in the same bytes as the one that never stopped. It also pins that the
// last checkpoint equals the final save.
TEST_F(BatchTest, PeriodicSnapshotsCarryOnAsTheUninterruptedRun) {
  ASSERT_EQ(Batch({"--frames", "30", "--stars", "60", "--spread", "80", "--seed", "3", "--save",
                   "run.txt", "--save-every", "10"}).status, 0);
  for (const char* name : {"run-00000010.txt", "run-00000020.txt", "run-00000030.txt", "run.txt"})
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  EXPECT_EQ(ReadFile("run-00000030.txt"), ReadFile("run.txt"));
  // Continued from frame 10 for the 20 frames left, the run ends where the whole run ended.
  ASSERT_EQ(Batch({"--open", "run-00000010.txt", "--frames", "20", "--save", "on.txt"}).status, 0);
  EXPECT_EQ(ReadFile("on.txt"), ReadFile("run.txt"));
  ASSERT_EQ(Batch({"--open", "run-00000020.txt", "--frames", "10", "--save", "on.txt"}).status, 0);
  EXPECT_EQ(ReadFile("on.txt"), ReadFile("run.txt"));
}

// Ties the figures to the stars in two ways: the last row must match figures measured here from
// the saved galaxy, and a run that writes every third frame must give the same rows as one that
// writes them all.
TEST_F(BatchTest, FiguresFollowEveryFrameAndComeFromTheSameStars) {
  ASSERT_EQ(Batch({"--frames", "6", "--stars", "40", "--seed", "8", "--stats", "all.csv",
                   "--save", "end.txt"}).status, 0);
  const std::vector<std::string> all = Lines(ReadFile("all.csv"));
  ASSERT_EQ(all.size(), 8u);  // the header, frame 0 as the galaxy starts, frames 1 to 6
  EXPECT_EQ(all[0], "frame,stars,hours,px,py,pz,cx,cy,cz,kinetic,vmax,seconds");
  for (size_t k = 1; k < all.size(); ++k)
    EXPECT_EQ(all[k].substr(0, all[k].find(',')), std::to_string(k - 1));
  // The last row is the saved galaxy's: the figures of those very stars.
  const Result<Snapshot> end = ParseSnapshot(ReadFile("end.txt"));
  ASSERT_TRUE(end.has_value());
  auto stars = std::make_unique<StarTable>();
  PutStars(*end, *stars);
  // Only the frame number is filled in. StarFigures cuts off the columns for frame and hours, so
  // the rest of the run's state does not have to match the real run.
  RunState run;
  run.FrameNo = 6;
  EXPECT_EQ(StarFigures(all.back()), StarFigures(FiguresRow(MeasureFrame(*stars, run), 0)));

  ASSERT_EQ(Batch({"--frames", "6", "--stars", "40", "--seed", "8", "--stats", "some.csv",
                   "--stats-every", "3"}).status, 0);
  const std::vector<std::string> some = Lines(ReadFile("some.csv"));
  ASSERT_EQ(some.size(), 4u);  // frames 0, 3 and 6
  // In all.csv frame f is at index f + 1, and in some.csv index k holds frame 3 * (k - 1). So
  // some[2] is frame 3 and matches all[4], and some[3] is frame 6 and matches all[7].
  EXPECT_EQ(StarFigures(some[2]), StarFigures(all[4]));
  EXPECT_EQ(StarFigures(some[3]), StarFigures(all[7]));
}

// Turns on every kind of recording and expects the same final galaxy as a bare run. The cadences
// of 5, 2 and 4 give frames with no checkpoint, log entry or picture, frames with one of them and
// frames with two, such as frame 4 with a log entry and a picture.
TEST_F(BatchTest, RecordingNeverChangesTheRun) {
  ASSERT_EQ(Batch({"--frames", "12", "--stars", "50", "--seed", "4", "--save", "plain.txt"}).status, 0);
  const BatchRun r = Batch({"--frames", "12", "--stars", "50", "--seed", "4", "--save", "rec.txt",
                            "--save-every", "5", "--stats", "rec.csv", "--log", "rec.log",
                            "--log-every", "2", "--picture", "rec.png", "--pictures-every", "4",
                            "--video", "rec.mkv", "--view", "perspective", "--picture-size", "64"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("rec.txt"), ReadFile("plain.txt"));
}

TEST_F(BatchTest, AVideoWithoutFfmpegIsRefusedBeforeTheFirstFrame) {
  WriteFile("keep.log", "older lines=\r\n");
  // Copied into a string before the change, since the pointer getenv returns may no longer be
  // valid after setenv. PATH belongs to the whole process, so it is put back right after the run
  // and before the checks.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  const BatchRun r = Batch({"--frames", "5", "--video", "v.mp4", "--save", "s.txt", "--log",
                            "keep.log", "--stats", "s.csv"});
  ::setenv("PATH", path.c_str(), 1);
  // A missing ffmpeg counts as a refused command line, status 2. One that is found but cannot be
  // started gives 1, as a later test shows.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("ffmpeg, which is not on the PATH. Install ffmpeg"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile("keep.log"), "older lines=\r\n");
  for (const char* name : {"v.mp4", "s.txt", "s.csv"}) EXPECT_FALSE(std::filesystem::exists(name));
}

// Tests the list of output names without a run. EachOutputName walks the fixed names first and
// then each numbered series in frame order, while NumberedNameOf goes the other way and tells
// which series would write a given path.
TEST_F(BatchTest, EveryNameARunWritesIsListedAndItsNumberedNamesKnown) {
  OutputPlan plan;
  plan.fixed = {{"--save", "run.txt", "Cannot save the galaxy to"}, {"--stats", "f.csv", "Cannot write the figures to"}};
  plan.numbered = {{"--save-every", "run.txt", 5, "Cannot save the galaxy to"},
                   {"--pictures-every", "out/p.png", 4, "Cannot write the picture to"}};
  // Both ends count. Between 3 and 12 the multiples of 5 are 5 and 10, and those of 4 are 4, 8 and
  // 12, which gives the five numbered names expected below.
  plan.firstFrame = 3;
  plan.lastFrame = 12;
  std::vector<std::string> names;
  EachOutputName(plan, [&](const OutputName& n) {
    names.push_back(n.option + " " + n.name + (n.derived ? " (numbered)" : ""));
    return true;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"--save run.txt", "--stats f.csv",
                                             "--save-every run-00000005.txt (numbered)",
                                             "--save-every run-00000010.txt (numbered)",
                                             "--pictures-every out/p-00000004.png (numbered)",
                                             "--pictures-every out/p-00000008.png (numbered)",
                                             "--pictures-every out/p-00000012.png (numbered)"}));
  // The callback returns false on its third call, and the walk has to end there although the plan
  // holds seven names.
  size_t seen = 0;
  EachOutputName(plan, [&](const OutputName&) { return ++seen < 3; });
  EXPECT_EQ(seen, 3u);  // stops when asked

  std::filesystem::create_directory("out");
  struct Case {
    const char* name;
    const char* numbered;  // nullptr: none
  };
  const Case cases[] = {
      {"run-00000010.txt", "run-00000010.txt"},   {"./run-00000005.txt", "run-00000005.txt"},
      {"out/../run-00000010.txt", "run-00000010.txt"}, {"out/p-00000008.png", "out/p-00000008.png"},
      {"run-00000015.txt", nullptr},              // after the last frame
      {"run-00000000.txt", nullptr},              // before the first
      {"run-00000007.txt", nullptr},              // not a frame it saves at
      {"run-0000010.txt", nullptr},               // not the name's form
      {"run-000000010.txt", nullptr},
      {"p-00000008.png", nullptr},                // another folder
      {"run-00000010.csv", nullptr},
  };
  // Paths are matched by the file they lead to, not by their spelling, and the answer is the name
  // as the plan would write it: ./run-00000005.txt gives run-00000005.txt. Error messages quote
  // that form.
  for (const Case& c : cases) {
    const auto hit = NumberedNameOf(plan, c.name);
    if (c.numbered) {
      // Ends the test before hit is used when there is no match.
      ASSERT_TRUE(hit) << c.name;
      EXPECT_EQ(hit->second, c.numbered) << c.name;
    } else {
      // The message reads hit only when the check fails, and then hit holds a value.
      EXPECT_FALSE(hit) << c.name << " is " << hit->second;
    }
  }
  // The eight digits are a minimum width. Frame 100000000 is a multiple of 5 and needs nine, so
  // its name is accepted, while run-000000010.txt above is refused for having a zero too many.
  plan.lastFrame = 100000000;
  EXPECT_TRUE(NumberedNameOf(plan, "run-100000000.txt"));  // nine digits once eight do not do

  // Checkpoints: a stop may come after any frame of the run, and writes that frame's.
  plan.lastFrame = 12;
  // Lifts the cadence for checkpoints but not the range: 7 is now a possible name, 3 and 12 are
  // the outermost ones, and 2 and 13 stay outside.
  plan.numbered[0].anyFrame = true;
  for (const char* stop : {"run-00000007.txt", "run-00000003.txt", "run-00000012.txt"}) {
    const auto hit = NumberedNameOf(plan, stop);
    ASSERT_TRUE(hit) << stop;
    EXPECT_EQ(hit->first, "--save-every");
  }
  for (const char* outside : {"run-00000002.txt", "run-00000013.txt"})
    EXPECT_FALSE(NumberedNameOf(plan, outside)) << outside;
  EXPECT_FALSE(NumberedNameOf(plan, "out/p-00000007.png"));  // pictures keep their cadence
}

// Makes one output fail as it starts while the log, the figures and the save are asked for as
// well. Older files must keep their bytes and no new one may appear, so outputs cannot be emptied
// one by one as they are opened.
TEST_F(BatchTest, AnOutputThatFailsToStartLeavesEveryFileAsItWas) {
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::filesystem::create_directory("bad");
  // The file is executable, but the interpreter it names does not exist, so the search of the PATH
  // succeeds and starting it fails.
  WriteFile("bad/ffmpeg", "#!/nonexistent\n");  // found on the PATH, cannot be started
  std::filesystem::permissions("bad/ffmpeg", std::filesystem::perms::owner_all);
  std::string lines;
  // Nearly 4 kB of distinct lines, so that a file emptied, shortened or appended to cannot pass
  // for the old one.
  for (int i = 1; i <= 1000; ++i) lines += std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool brokenFfmpeg;
    const char* says;
  };
  const Case cases[] = {
      {"ffmpeg cannot start", {"--video", "v.mp4"}, true, "Cannot start ffmpeg for the video \"v.mp4\""},
      {"the figures on a full disk", {"--stats", "/dev/full"}, false, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("st.csv", lines);
    WriteFile("l.txt", lines);
    std::vector<std::string> args = {"--frames", "100", "--stars", "10", "--log", "l.txt", "--save", "s.txt"};
    // Added only when the case does not bring its own --stats, because an option given twice is
    // refused with status 2 before any output is started.
    if (c.args[0] != "--stats") args.insert(args.end(), {"--stats", "st.csv"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The PATH becomes this one folder, so no working ffmpeg further along can be found instead.
    if (c.brokenFfmpeg) ::setenv("PATH", (std::filesystem::current_path() / "bad").c_str(), 1);
    const BatchRun r = Batch(args);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile("l.txt"), lines);
    EXPECT_EQ(ReadFile("st.csv"), lines);
    for (const char* name : {"s.txt", "v.mp4"}) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  }
}

// Sets the file system's append-only flag on a figures file that would have to be written anew.
// The run must notice this before its first frame and leave both the figures and the log as they
// were.
TEST_F(BatchTest, AnAppendOnlyTargetIsRefusedBeforeTheRun) {
  WriteFile("a.csv", "kept\n");
  WriteFile("l.txt", "older lines=\r\n");
  {
    const Fd fd(::open("a.csv", O_RDONLY));
    int flags = 0;
    // Not every file system keeps such flags, and setting this one takes a privilege that an
    // ordinary user lacks. Either way the test is skipped rather than failed.
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no file flags here";
    // Adds one bit to the flags just read, so the others the file carries are kept.
    flags |= FS_APPEND_FL;
    if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0) GTEST_SKIP() << "cannot make a file append-only";
  }
  const BatchRun r = Batch({"--frames", "5", "--stars", "3", "--stats", "a.csv", "--log", "l.txt"});
  {
    // The flag is taken off before any check, because an append-only file can be neither removed
    // nor renamed and would hinder clearing the folder.
    const Fd fd(::open("a.csv", O_RDONLY));
    int flags = 0;
    ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags);
    flags &= ~FS_APPEND_FL;
    ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write the figures to \"a.csv\": it can only be appended to"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile("a.csv"), "kept\n");
  EXPECT_EQ(ReadFile("l.txt"), "older lines=\r\n");
}

// File names on Linux are plain bytes and need not be UTF-8, yet the summary must stay valid JSON
// and still tell names apart. Well-formed UTF-8 passes through unchanged, quotes, backslashes and
// control characters are escaped, and each byte that fits no letter becomes an escape of its own.
TEST_F(BatchTest, TheJsonSummaryIsJsonWhateverTheFileNames) {
  EXPECT_EQ(JsonString("plain.txt"), "\"plain.txt\"");
  EXPECT_EQ(JsonString("quo\"te\\back"), "\"quo\\\"te\\\\back\"");
  EXPECT_EQ(JsonString("tab\tdel\x7f"), "\"tab\\u0009del\\u007f\"");
  EXPECT_EQ(JsonString("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8c"), "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8c\"");
  // A byte that is no part of a letter is the lone surrogate U+DC00 + byte, never a letter:
  // "caf\xe9" and "café" are told apart.
  EXPECT_EQ(JsonString("bad\xff\xfe.txt"), "\"bad\\udcff\\udcfe.txt\"");
  // A lead byte with nothing after it: 0xDC00 + 0xC3 gives U+DCC3.
  EXPECT_EQ(JsonString("cut\xc3"), "\"cut\\udcc3\"");
  // C0 AF is a two-byte spelling of the slash, which UTF-8 forbids, so both bytes are escaped and
  // never read as a slash.
  EXPECT_EQ(JsonString("overlong\xc0\xaf"), "\"overlong\\udcc0\\udcaf\"");
  // These three bytes would spell the surrogate U+D800, which UTF-8 does not allow either, so the
  // result is three escapes and not one.
  EXPECT_EQ(JsonString("half\xed\xa0\x80"), "\"half\\udced\\udca0\\udc80\"");
  EXPECT_EQ(JsonString("caf\xe9.txt"), "\"caf\\udce9.txt\"");
  EXPECT_NE(JsonString("caf\xe9.txt"), JsonString("caf\xc3\xa9.txt"));

  const BatchRun r = Batch({"--frames", "2", "--stars", "3", "--json", "--save", "bad\xff\xfe.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"saved\": \"bad\\udcff\\udcfe.txt\""), std::string::npos) << r.out;
  // The cast matters: where char is signed, bytes from 0x80 up are negative and would pass the
  // comparison unnoticed.
  for (const char c : r.out) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  // The escapes are for the summary alone; on disk the file has the raw bytes.
  EXPECT_TRUE(std::filesystem::exists("bad\xff\xfe.txt"));

  // The life cycle's own strings too: the written checkpoint and state file, and the notes of a
  // run carried on that is complete already.
  const std::vector<std::string> series = {"--frames", "4", "--stars", "3", "--seed", "2", "--json",
                                           "--save", "r\xff.txt", "--save-every", "2"};
  const BatchRun first = Batch(series);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("\"checkpoint\": \"r\\udcff-00000004.txt\""), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("\"state\": \"r\\udcff.txt.state\""), std::string::npos) << first.out;
  std::vector<std::string> again = series;
  // The series has all of its 4 frames already, so resuming it succeeds with a note instead of a
  // refusal. That note quotes the file name and needs the same escaping.
  again.push_back("--resume");
  const BatchRun done = Batch(again);
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_NE(done.out.find("the run is complete already: its 4 frames were computed and r\\udcff.txt"),
            std::string::npos)
      << done.out;
  for (const std::string& out : {first.out, done.out})
    for (const char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

// Opens the examples from the source tree, asks for no --save and moves them 2 frames. The count
// is taken from the example file and not from the run's result, so stars lost to culling do not
// affect it.
TEST_F(BatchTest, TheExamplesLoadAndRun) {
  for (const char* name : {"disc.txt", "collision.txt", "pair.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(GALAXY_SOURCE_DIR) + "/examples/" + name;
    const BatchRun r = Batch({"--open", path, "--frames", "2", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    const Result<Snapshot> read = ParseSnapshot(ReadFile(path));
    ASSERT_TRUE(read.has_value());
    EXPECT_GT(read->stars, 100);
  }
}

}  // namespace
}  // namespace galaxy::testing
