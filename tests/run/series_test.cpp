// Replay: a frame reached from a recorded series equals byte for byte the snapshot of the run
// saved at that frame, through the series reader and through batch mode; what a damaged series
// can and cannot give; the cache that makes going back free; cancelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "run/pictures.h"
#include "record/checkpoints.h"
#include "record/file_names.h"
#include "run/replay.h"
#include "run/series.h"
#include "session_fixture.h"
#include "tests/app/batch_run.h"

namespace galaxy::testing {
namespace {

namespace fs = std::filesystem;

using ReplayTest = SessionTest;

// A snapshot whose fields are not written as the program writes them: an opened snapshot's
// frame 0 keeps them.
std::string HandWrittenSnapshot() {
  // The fourteen rows keep forms a number written afresh could lose: trailing zeros, a negative
  // zero and CRLF line ends. Frame 0 is compared as text, so a reader that rewrote the rows would
  // be caught.
  std::string text;
  // Row 0 is "-40.0/0.50/0/0.010/-0.0/ /" and row 13 is "51.0/3.50/0/0.010/-0.0/ /". The first
  // field climbs by 7, so no two stars share a position.
  for (int i = 0; i < 14; ++i)
    text += std::to_string(i * 7 - 40) + ".0/" + std::to_string(i % 5) + ".50/0/0.010/-0.0/ /\r\n";
  return text;
}

// One way of making a series. The test of the front ends asks for frame 2 * every + 13, so a new
// case needs at least that many frames: with every = 50, at least 113.
struct SeriesCase {
  const char* name;
  // Given to the recording and, but for --log and its file, to the reference run. Anything here
  // that changes the stars therefore changes both sides of the comparison alike.
  std::vector<std::string> galaxy;  // what makes frame 0
  std::int64_t frames, every;
  bool resumed;         // computed in two starts, the second carrying the first on
  bool sweepFolder;     // made as galaxy-sweep makes a run, opened by its folder
};

// The culled and not-culled rows differ in --no-cull alone. In some rows the last frame is no
// multiple of the cadence (230 with 50), in others it is (300 with 60), so the end of a run is met
// both on and off a checkpoint.
const SeriesCase Cases[] = {
    {"made", {"--stars", "40", "--seed", "7"}, 230, 50, false, false},
    {"opened", {"--open", "start.txt", "--gravity", "3"}, 180, 40, false, false},
    {"culled", {"--stars", "30", "--spread", "100", "--gravity", "50", "--seed", "2"}, 300, 60, false, false},
    {"not-culled", {"--stars", "30", "--spread", "100", "--gravity", "50", "--seed", "2", "--no-cull"}, 300, 60,
     false, false},
    {"resumed", {"--stars", "25", "--seed", "11", "--log", "l.txt", "--log-every", "7"}, 260, 50, true, false},
    {"sweep", {"--stars", "35", "--seed", "5"}, 200, 20, false, true},
};

// Takes the first list by value, so the caller's own stays as it was and calls can be nested. The
// second list follows the first, which keeps each option next to its value.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records the case's series and returns the name it is opened by.
std::string Record(const SeriesCase& c) {
  // Written for each case, though the "opened" case is the one that names it in its options.
  WriteFile("start.txt", HandWrittenSnapshot());
  const std::string every = std::to_string(c.every);
  if (c.sweepFolder) {
    // Exactly the line galaxy-sweep runs in DIR/NAME (docs/ensembles.md).
    fs::create_directories("sweep/run-1");
    // The current folder belongs to the whole process. It is put back before the status is
    // checked, because the names used afterwards are relative to the test's own folder.
    const fs::path here = fs::current_path();
    fs::current_path("sweep/run-1");
    const BatchRun r = Batch(Join({"--frames", std::to_string(c.frames)},
                                  Join(c.galaxy, {"--save", "snapshot.txt", "--save-every", every, "--json",
                                                  "--threads", "1", "--resume"})));
    fs::current_path(here);
    // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value, which a function
    // returning a string cannot do.
    EXPECT_EQ(r.status, 0) << r.err;
    return "sweep/run-1";
  }
  const std::vector<std::string> series = Join(c.galaxy, {"--save", "run.txt", "--save-every", every, "--quiet"});
  if (c.resumed) {
    // The first start ends off the cadence: 260 / 2 + 3 = 133 lies between the checkpoints of
    // frames 100 and 150, so the second start does not begin from a tidy boundary.
    const BatchRun first = Batch(Join({"--frames", std::to_string(c.frames / 2 + 3)}, series));
    EXPECT_EQ(first.status, 0) << first.err;
  }
  // --resume is passed even when no first start was made, so a run with nothing to carry on has to
  // accept it and start from frame 0.
  const BatchRun r = Batch(Join({"--frames", std::to_string(c.frames)}, Join(series, {"--resume"})));
  EXPECT_EQ(r.status, 0) << r.err;
  return "run.txt";
}

// The run never interrupted, saved at `frame`.
std::string Uninterrupted(const SeriesCase& c, std::int64_t frame) {
  std::vector<std::string> galaxy;
  for (size_t i = 0; i < c.galaxy.size(); ++i) {
    if (c.galaxy[i] == "--log") {  // the log is no part of the stars
      // Steps over the file name, and the loop's own step then moves on to the next option. The
      // match is exact, so "--log-every" and its "7" still reach the reference run.
      ++i;
      continue;
    }
    galaxy.push_back(c.galaxy[i]);
  }
  // No --save-every here: the reference takes no checkpoints and is computed from frame 0 in one
  // go. Each call replaces ref.txt, so the text is returned and not the name.
  const BatchRun r = Batch(Join({"--frames", std::to_string(frame)}, Join(galaxy, {"--save", "ref.txt", "--quiet"})));
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadFile("ref.txt");
}

// Each frame is had three ways: from a run that stops there, from one Series object kept open for
// the whole case, and from a --replay run that opens the series from its files. All three must
// agree to the byte.
TEST_F(ReplayTest, EveryFrontEndGivesTheUninterruptedRunsFrameExactly) {
  for (const SeriesCase& c : Cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("sweep");
    // The cases share the name run.txt and record with --resume, so a series left by the case
    // before could be carried on instead of a new one being made.
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    const std::string name = Record(c);
    Result<std::unique_ptr<Series>> opened = Series::Open(name);
    ASSERT_TRUE(opened.ok()) << Said(opened).value_or("");
    Series& series = **opened;
    EXPECT_EQ(series.LastFrame(), c.frames);
    // Notes tell of checkpoints passed over; a series just recorded must have none.
    EXPECT_TRUE(series.Notes().empty());
    ASSERT_FALSE(series.Checkpoints().empty());
    EXPECT_EQ(series.Checkpoints().front(), c.every);
    // Frame 0, a checkpoint's frame, frames between, the last; forwards, then back.
    for (const std::int64_t f : {std::int64_t{0}, c.every, c.every + 1, 2 * c.every + 13, c.frames, c.every - 1,
                                 2 * c.every + 12}) {
      SCOPED_TRACE("frame " + std::to_string(f));
      // For the "made" case the frames asked are 0, 50, 51, 113, 230, 49 and 112. The last two go
      // back, so what the series kept from earlier requests must not change the answer.
      const std::string expected = Uninterrupted(c, f);
      Result<std::shared_ptr<const ReplayFrame>> got = series.At(f);
      ASSERT_TRUE(got.ok()) << Said(got).value_or("");
      EXPECT_EQ((*got)->Snapshot(), expected);
      const BatchRun batch = Batch({"--replay", name, "--at", std::to_string(f), "--save", "replayed.txt", "--quiet"});
      ASSERT_EQ(batch.status, 0) << batch.err;
      EXPECT_EQ(ReadFile("replayed.txt"), expected);
    }
  }
}

// The output file, a numbered checkpoint, the state file and the folder itself all lead to the
// same series, and Save() gives the run's own file name whichever was used.
TEST_F(ReplayTest, AnyNameOfTheSeriesOpensIt) {
  ASSERT_EQ(Batch({"--frames", "90", "--stars", "10", "--seed", "1", "--save", "r.txt", "--save-every", "30",
                   "--quiet"}).status, 0);
  for (const char* name : {"r.txt", "r-00000030.txt", "r-00000090.txt", "r.txt.state", "."}) {
    SCOPED_TRACE(name);
    Result<std::unique_ptr<Series>> s = Series::Open(name);
    ASSERT_TRUE(s.ok()) << Said(s).value_or("");
    EXPECT_EQ(fs::path((*s)->Save()).filename(), "r.txt");
    // Frame 90 is both the run's last frame and a multiple of 30, and it is listed once.
    EXPECT_EQ((*s)->Checkpoints(), (std::vector<std::int64_t>{30, 60, 90}));
    EXPECT_EQ((*s)->FinalSnapshot().has_value(), true);
  }
  const Result<std::unique_ptr<Series>> none = Series::Open("nothing.txt");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(*Said(none), "\"nothing.txt\" is no recorded run: there is no state file \"nothing.txt.state\" beside "
                         "it (a run records one with --save FILE --save-every F).");
}

// A damaged series: what is passed over with a note, and what is refused with nothing written.
TEST_F(ReplayTest, ADamagedSeriesIsBridgedOrRefused) {
  // Starts each case from an empty folder, with checkpoints at frames 40, 80 and 120. The ASSERT
  // inside ends this lambda and not the test, so after a failed recording the case still goes on
  // and reports further failures.
  auto record = [](const std::vector<std::string>& galaxy) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    WriteFile("start.txt", HandWrittenSnapshot());
    ASSERT_EQ(Batch(Join({"--frames", "120", "--save", "run.txt", "--save-every", "40", "--quiet"}, galaxy)).status, 0);
  };
  const std::vector<std::string> made = {"--stars", "20", "--seed", "3"};
  const std::vector<std::string> opened = {"--open", "start.txt"};
  // An empty refusal marks a case whose frame must still be reached. Then the note must be told;
  // otherwise the message is checked and the note is not read.
  struct Case {
    const char* name;
    std::vector<std::string> galaxy;
    std::function<void()> damage;
    std::int64_t frame;
    std::string note;     // told when the frame is still had
    std::string refusal;  // the message when it is not
  };
  // The absolute paths in the messages are worked out while this table is built, before start.txt
  // exists. That works because fs::absolute needs no file, and because the current folder stays
  // the same until the cases run.
  const Case cases[] = {
      {"checkpoint cut short", made,
       [] { fs::resize_file("run-00000080.txt", fs::file_size("run-00000080.txt") - 50); }, 100,
       "The checkpoint run-00000080.txt is passed over: it holds ", ""},
      {"the one checkpoint left cut short", made,
       [] {
         // With the later checkpoints removed and this one cut to 300 bytes, no checkpoint can
         // serve frame 100. It has to be computed from frame 0, which the star count and seed can
         // make again.
         fs::resize_file("run-00000040.txt", 300);
         fs::remove("run-00000080.txt");
         fs::remove("run-00000120.txt");
       },
       100, "The checkpoint run-00000040.txt is passed over: it holds 300 bytes, not the ", ""},
      // One digit changed, the length kept: it still reads as a snapshot, and only its checksum
      // tells it is not the run's.
      {"checkpoint altered, its length kept", made,
       [] {
         std::string text = ReadFile("run-00000080.txt");
         // The digit 9 is left out of the search because adding one to it gives ':', which would
         // no longer read as a number. A '3' becomes '4' and the length stays the same.
         const size_t at = text.find_first_of("12345678");
         ASSERT_NE(at, std::string::npos);
         ++text[at];
         WriteFile("run-00000080.txt", text);
       },
       100,
       "The checkpoint run-00000080.txt is passed over: it is not as it was written (its checksum differs); its "
       "frames are computed from the one before.",
       ""},
      {"checkpoint missing", made, [] { fs::remove("run-00000080.txt"); }, 100,
       "The checkpoint run-00000080.txt is missing; its frames are computed from the one before.", ""},
      {"first checkpoint cut short, no frame 0", opened,
       [] {
         // Both ways to frame 50 are closed: the checkpoint at 40 is cut short and the snapshot
         // that frame 0 came from is gone. The later checkpoints are no help, as frames are
         // computed forwards.
         fs::resize_file("run-00000040.txt", 100);
         fs::remove("start.txt");
       },
       50, "",
       "--replay: Frame 50 cannot be reached: the run started from the snapshot \"" +
           fs::absolute("start.txt").lexically_normal().string() + "\", which cannot be used: Cannot find file " +
           fs::absolute("start.txt").lexically_normal().string() + ", and no checkpoint before it can be opened."},
      {"frame 0 source missing", opened, [] { fs::remove("start.txt"); }, 30, "",
       "--replay: Frame 30 cannot be reached: the run started from the snapshot \"" +
           fs::absolute("start.txt").lexically_normal().string() + "\", which cannot be used: Cannot find file " +
           fs::absolute("start.txt").lexically_normal().string() + ", and no checkpoint before it can be opened."},
      {"state file of another series", made,
       [] {
         // The other run has the same length and cadence but 30 stars instead of 20. Its state
         // file lists the same frame numbers, and the lengths it gives are what betray it.
         ASSERT_EQ(Batch({"--frames", "120", "--stars", "30", "--seed", "4", "--save", "other.txt", "--save-every",
                          "40", "--quiet"}).status, 0);
         // Without overwrite_existing the copy would fail, since recording has already written
         // run.txt.state.
         fs::copy_file("other.txt.state", "run.txt.state", fs::copy_options::overwrite_existing);
       },
       50, "",
       "--replay: The state file \"run.txt.state\" is not that of the checkpoints beside it: no checkpoint it "
       "lists is as long as it says, such as run-00000040.txt (it holds "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record(c.galaxy);
    c.damage();
    const BatchRun r = Batch({"--replay", "run.txt", "--at", std::to_string(c.frame), "--save", "f.txt", "--quiet"});
    if (c.refusal.empty()) {
      ASSERT_EQ(r.status, 0) << r.err;
      // Looked for anywhere in the error output, as some notes are given here only up to a byte
      // count that depends on the snapshot.
      EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
      // The same galaxy run straight to the frame: bridging a damaged checkpoint may cost time but
      // must not change a byte.
      const BatchRun ref = Batch(Join({"--frames", std::to_string(c.frame), "--save", "ref.txt", "--quiet"}, c.galaxy));
      ASSERT_EQ(ref.status, 0) << ref.err;
      EXPECT_EQ(ReadFile("f.txt"), ReadFile("ref.txt"));
    } else {
      EXPECT_EQ(r.status, 2);
      // rfind with position 0 tests for a prefix, so a refusal in the table may stop before the
      // sizes that end the real message.
      EXPECT_EQ(r.err.rfind("galaxy: " + c.refusal, 0), 0u) << r.err;
      EXPECT_FALSE(fs::exists("f.txt"));
    }
  }
}

// Work is measured by counting progress calls, not by timing, so the expected figures are exact on
// a machine of any speed.
TEST_F(ReplayTest, GoingBackInsideAStretchComputesNothingAndTheCacheKeepsItsBound) {
  ASSERT_EQ(Batch({"--frames", "200", "--stars", "50", "--seed", "9", "--save", "run.txt", "--save-every", "100",
                   "--quiet"}).status, 0);
  Result<std::unique_ptr<Series>> s = Series::Open("run.txt");
  ASSERT_TRUE(s.ok());
  Series& series = **s;
  std::int64_t computed = 0;
  const ReplayProgress count = [&computed](std::int64_t done, std::int64_t total) {
    // The call with done equal to total announces the end and is left out, so the count equals the
    // frames computed: frame 160 from the checkpoint at 100 gives 60.
    if (done < total) ++computed;
    return true;
  };
  ASSERT_TRUE(series.At(160, count).ok());
  EXPECT_EQ(computed, 60);
  computed = 0;
  // Each frame from 159 down to 100 was passed on the way to 160 and must come from the cache.
  for (std::int64_t f = 159; f >= 100; --f) ASSERT_TRUE(series.At(f, count).ok());
  EXPECT_EQ(computed, 0);
  // Forwards from where the last computation stopped, not from the checkpoint again.
  ASSERT_TRUE(series.At(170, count).ok());
  EXPECT_EQ(computed, 10);

  // The size is measured from a real frame, so the limit of five frames holds whatever a frame
  // takes in memory.
  const std::size_t frameBytes = (*series.At(170))->Bytes();
  series.SetCacheLimit(5 * frameBytes);
  // Lowering the limit must drop frames at once, not at the next request.
  EXPECT_LE(series.Cache().Bytes(), 5 * frameBytes);
  computed = 0;
  ASSERT_TRUE(series.At(199, count).ok());
  EXPECT_LE(series.Cache().Bytes(), 5 * frameBytes);
  // The frame just asked for stays, while one from the earlier stretch has given way to it.
  EXPECT_TRUE(series.Cache().Holds(199));
  EXPECT_FALSE(series.Cache().Holds(150));
}

// A frame after one kept goes on from that one, not from its checkpoint, and comes out the same
// bits: for a galaxy that loses stars too (the kept frame's star count and its fraction), and
// with no cache at all.
TEST_F(ReplayTest, AFrameIsComputedFromTheNearestKeptOne) {
  const std::vector<std::string> galaxies[] = {{"--stars", "40", "--seed", "6"},
                                               {"--stars", "30", "--spread", "100", "--gravity", "50", "--seed", "2"}};
  for (const auto& galaxy : galaxies) {
    // The second word is the star count, which tells the two galaxies apart in a failure.
    SCOPED_TRACE(galaxy[1]);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    ASSERT_EQ(Batch(Join({"--frames", "200", "--save", "run.txt", "--save-every", "50", "--quiet"}, galaxy)).status, 0);
    Result<std::unique_ptr<Series>> s = Series::Open("run.txt");
    ASSERT_TRUE(s.ok());
    Series& series = **s;
    // Starts at a value no request can report, so a first request that made no progress call would
    // fail the check. Each later call replaces it with the length of the stretch then being
    // computed.
    std::int64_t total = -1;
    const ReplayProgress told = [&total](std::int64_t, std::int64_t t) {
      total = t;
      return true;
    };
    ASSERT_TRUE(series.At(140, told).ok());
    EXPECT_EQ(total, 40);
    ASSERT_TRUE(series.At(190, told).ok());
    // The nearest start for frame 190 is the checkpoint at 150, 40 frames away. Going on from
    // frame 140, still in the cache, would take 50.
    EXPECT_EQ(total, 40);
    const auto back = series.At(145, told);
    ASSERT_TRUE(back.ok());
    // Frame 140 is kept from the first request, so 5 frames are enough; from the checkpoint at 100
    // it would be 45.
    EXPECT_EQ(total, 5);
    ASSERT_EQ(Batch(Join({"--frames", "145", "--save", "ref.txt", "--quiet"}, galaxy)).status, 0);
    EXPECT_EQ((*back)->Snapshot(), ReadFile("ref.txt"));

    series.SetCacheLimit(0);
    const auto uncached = series.At(163, told);
    ASSERT_TRUE(uncached.ok());
    // A cache limit of 0 still yields the frame: the caller's shared pointer keeps it alive though
    // the cache holds nothing.
    EXPECT_EQ(series.Cache().Bytes(), 0u);
    ASSERT_EQ(Batch(Join({"--frames", "163", "--save", "ref.txt", "--quiet"}, galaxy)).status, 0);
    EXPECT_EQ((*uncached)->Snapshot(), ReadFile("ref.txt"));
  }
}

// A request given up halfway must leave nothing behind that spoils a later one, so a frame from
// the same stretch is asked for next and compared with a separate run.
TEST_F(ReplayTest, ACancelledFrameLeavesTheSeriesSound) {
  ASSERT_EQ(Batch({"--frames", "100", "--stars", "40", "--seed", "2", "--save", "run.txt", "--save-every", "50",
                   "--quiet"}).status, 0);
  ASSERT_EQ(Batch({"--frames", "90", "--stars", "40", "--seed", "2", "--save", "ref90.txt", "--quiet"}).status, 0);
  Result<std::unique_ptr<Series>> s = Series::Open("run.txt");
  ASSERT_TRUE(s.ok());
  ReplayCancel cancel;
  const Result<std::shared_ptr<const ReplayFrame>> stopped =
      (*s)->At(95, [&cancel](std::int64_t done, std::int64_t) {
        // Frame 95 starts from the checkpoint at 50, so this stops it around frame 70 of 45
        // frames' work. The callback still returns true, which leaves the cancel object as the
        // sole cause of the stop.
        if (done == 20) cancel.Cancel();
        return true;
      }, &cancel);
  EXPECT_TRUE(stopped.declined());
  EXPECT_FALSE(stopped.has_value());
  // Frame 90 lies beyond the point of the stop, so this request has to take up or redo the stretch
  // that was abandoned.
  EXPECT_EQ((*(*s)->At(90))->Snapshot(), ReadFile("ref90.txt"));
  // A refusal by the progress itself cancels as well.
  (*s)->SetCacheLimit(0);
  // The limit of 0 matters: with frame 60 still in the cache there might be nothing to compute,
  // and so no progress call to refuse.
  EXPECT_TRUE((*s)->At(60, [](std::int64_t, std::int64_t) { return false; }).declined());
}

TEST_F(ReplayTest, TheBitsDoNotDependOnTheThreads) {
  ASSERT_EQ(Batch({"--frames", "100", "--stars", "300", "--seed", "8", "--save", "run.txt", "--save-every", "50",
                   "--quiet"}).status, 0);
  std::string first;
  for (const int threads : {1, 3, 0}) {
    // A new Series for each thread count; a shared one could answer from its cache without
    // computing anything on the new threads.
    Result<std::unique_ptr<Series>> s = Series::Open("run.txt");
    ASSERT_TRUE(s.ok());
    (*s)->SetThreads(threads);
    const std::string got = (*(*s)->At(87))->Snapshot();
    // The result with one thread is the reference for the other two.
    if (first.empty()) first = got;
    EXPECT_EQ(got, first) << threads << " threads";
  }
}

// A stretch's recording is what the run recorded: the same figures but their clock, the same
// numbered pictures.
TEST_F(ReplayTest, AStretchIsRecordedAsTheRunRecordedIt) {
  ASSERT_EQ(Batch({"--frames", "120", "--stars", "60", "--seed", "6", "--save", "run.txt", "--save-every", "40",
                   "--stats", "all.csv", "--picture", "p.png", "--pictures-every", "10", "--picture-size", "64",
                   "--quiet"}).status, 0);
  // A folder of its own keeps the stretch's pictures from replacing the run's, which have the same
  // names.
  fs::create_directory("out");
  const BatchRun r = Batch({"--replay", "run.txt", "--from", "50", "--to", "90", "--stats", "out/s.csv",
                            "--picture", "out/p.png", "--save", "out/f.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "frames 50 to 90 of run.txt, 60 stars left\n");
  for (int f = 60; f <= 90; f += 10)
    EXPECT_EQ(ReadFile(NumberedName("out/p.png", f)), ReadFile(NumberedName("p.png", f))) << f;
  // The stretch's first frame gets no numbered picture although 50 is a multiple of 10; the
  // pictures begin after it, at 60.
  EXPECT_FALSE(fs::exists(NumberedName("out/p.png", 50)));
  // The picture without a number shows the last frame of the stretch.
  EXPECT_EQ(ReadFile("out/p.png"), ReadFile(NumberedName("p.png", 90)));
  // Rows 50 to 90 of the run's figures, each without its clock columns.
  auto rows = [](const std::string& text, std::int64_t from, std::int64_t to) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    // The header is taken out before the loop because std::stoll throws on a line that does not
    // begin with a number.
    std::getline(in, line);  // the header
    out.push_back(line);
    while (std::getline(in, line)) {
      const std::int64_t frame = std::stoll(line.substr(0, line.find(',')));
      if (frame < from || frame > to) continue;
      // Without the hours (the third column) and the seconds (the last).
      const size_t hours = line.find(',', line.find(',') + 1);
      const size_t after = line.find(',', hours + 1);
      out.push_back(line.substr(0, hours) + line.substr(after, line.rfind(',') - after));
    }
    return out;
  };
  // The wide range on the left takes in every row the replay should have written and any it should
  // not, so a row outside 50 to 90 makes the lists differ.
  EXPECT_EQ(rows(ReadFile("out/s.csv"), 0, 1000), rows(ReadFile("all.csv"), 50, 90));

  // The video holds the frames after the stretch's first, at the run's cadence.
  ReplayDef def;
  def.series = "run.txt";
  // Calls the replay layer directly. With a picture at each frame, frames 51 to 90 make 40 video
  // frames; no picture file is named, so the count of pictures stays 0.
  def.from = 50;
  def.to = 90;
  def.video = "out/v.mkv";
  def.picturesEvery = 1;
  const auto drawer = MakePictureDrawer();
  const Result<ReplayDone> done = RunReplay(def, drawer.get());
  ASSERT_TRUE(done.ok()) << Said(done).value_or("");
  EXPECT_EQ(done->recorded.videoFrames, 40);
  EXPECT_EQ(done->recorded.pictures, 0);
  EXPECT_TRUE(fs::exists("out/v.mkv"));
}

TEST_F(ReplayTest, TheCommandLineIsCheckedBeforeAnythingIsWritten) {
  ASSERT_EQ(Batch({"--frames", "40", "--stars", "10", "--seed", "1", "--save", "run.txt", "--save-every", "20",
                   "--quiet"}).status, 0);
  // Kept to show at the end that none of the refused commands touched the recorded series.
  const std::string state = ReadFile("run.txt.state");
  // The last row opens the series while the table is being built, to get its path as the series
  // spells it, so the run above must have been recorded first.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--replay", "run.txt", "--save", "f.txt"}, "--replay needs --at F, or --from A and --to B"},
      {{"--replay", "run.txt", "--at", "3"}, "--replay needs something to write: --save, --picture, --video or --stats"},
      {{"--replay", "run.txt", "--at", "-1", "--save", "f.txt"}, "--at \"-1\" is not a whole number of at least 0."},
      {{"--replay", "run.txt", "--from", "9", "--to", "3", "--save", "f.txt"}, "--from 9 comes after --to 3."},
      {{"--replay", "run.txt", "--at", "3", "--to", "5", "--save", "f.txt"}, "--at cannot be used with --from or --to"},
      {{"--replay", "run.txt", "--at", "3", "--frames", "5", "--save", "f.txt"}, "--replay cannot be used with --frames"},
      {{"--replay", "run.txt", "--at", "3", "--video", "f.mp4"}, "--video needs a stretch: --from A --to B"},
      {{"--replay", "run.txt", "--at", "41", "--save", "f.txt"},
       "--replay: Frame 41 is not in the run, which holds frames 0 to 40."},
      {{"--at", "3", "--frames", "5", "--save", "f.txt"}, "--at requires --replay"},
      {{"--replay", "run.txt", "--at", "3", "--cache-mb", "-1", "--save", "f.txt"},
       "--cache-mb \"-1\" is not a whole number of megabytes from 0 to 1099511627776."},
      {{"--replay", "run.txt", "--at", "3", "--view", "plan", "--save", "f.txt"}, "--view needs --picture or --video."},
      {{"--replay", "run.txt", "--at", "3", "--save", "f.txt", "--replay", "run.txt"},
       "option --replay is given more than once"},
      {{"--replay", "run.txt", "--at", "3", "--save", "run-00000020.txt"},
       "--save \"run-00000020.txt\" is " + NumberedName((*Series::Open("run.txt"))->Save(), 20) +
           " of the run being replayed; it would replace it."},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    const BatchRun r = Batch(args);
    EXPECT_EQ(r.status, 2);
    // The first line must match whole, not just begin alike; anything printed after it is not
    // compared.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "galaxy: " + message);
    EXPECT_FALSE(fs::exists("f.txt"));
    EXPECT_FALSE(fs::exists("f.mp4"));
  }
  EXPECT_EQ(ReadFile("run.txt.state"), state);
}

// --json: one object on standard output whether the replay wrote its frame or was refused once
// its options were accepted; a bad option has none.
TEST_F(ReplayTest, TheJsonSummaryIsOneObjectForEveryEndingAfterTheOptions) {
  ASSERT_EQ(Batch({"--frames", "40", "--stars", "10", "--seed", "1", "--save", "run.txt", "--save-every", "20",
                   "--quiet"}).status, 0);
  const BatchRun done = Batch({"--replay", "run.txt", "--at", "33", "--save", "f.txt", "--json", "--cache-mb", "0",
                               "--threads", "2"});
  ASSERT_EQ(done.status, 0) << done.err;
  // Frame 33 is computed from the checkpoint at 20, which is what started_from reports.
  EXPECT_EQ(done.out.rfind("{\"status\": \"complete\", \"exit_status\": 0, \"replay\": \"run.txt\", "
                           "\"first_frame\": 33, \"frames\": 33, \"started_from\": 20, \"stars\": 10, ", 0),
            0u)
      << done.out;
  EXPECT_NE(done.out.find("\"snapshots\": 1, "), std::string::npos) << done.out;
  EXPECT_NE(done.out.find("\"files\": {\"saved\": \"f.txt\"}"), std::string::npos) << done.out;
  EXPECT_NE(done.out.find("\"threads\": 2, \"cache_mb\": 0, \"frames\": 0}"), std::string::npos) << done.out;
  EXPECT_NE(done.out.find("\"problems\": [], \"notes\": []}\n"), std::string::npos) << done.out;
  // A single newline in the whole output means that the object stands on one line and nothing else
  // was printed with it.
  EXPECT_EQ(std::count(done.out.begin(), done.out.end(), '\n'), 1);

  // 41 is a valid number, so the options pass; it is refused once the run is known to end at frame
  // 40. That is late enough for a summary, with null for what was never reached.
  const BatchRun refused = Batch({"--replay", "run.txt", "--at", "41", "--save", "g.txt", "--json"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out.rfind("{\"status\": \"failed\", \"exit_status\": 2, ", 0), 0u) << refused.out;
  EXPECT_NE(refused.out.find("\"started_from\": null, \"stars\": null"), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("\"problems\": [\"--replay: Frame 41 is not in the run, which holds frames 0 to 40.\"]"),
            std::string::npos)
      << refused.out;
  EXPECT_FALSE(fs::exists("g.txt"));

  // "x" fails as an option value, before any replay begins, so standard output stays empty even
  // though --json was given.
  const BatchRun bad = Batch({"--replay", "run.txt", "--at", "x", "--save", "g.txt", "--json"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
}

}  // namespace
}  // namespace galaxy::testing
