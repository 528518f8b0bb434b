// The video through ffmpeg: the containers, the frame count ffprobe reads, the frames themselves
// (lossless .mkv), and every way ffmpeg can be missing or fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "session_fixture.h"
#include "record/video.h"

namespace galaxy::testing {
namespace {

namespace fs = std::filesystem;

// The output of a command line made of plain names (the tests' own, without blanks).
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Frame k of a run: black, one white point moving along the diagonal.
std::vector<std::uint8_t> Frame(int k, int width, int height, int bytesPerLine) {
  std::vector<std::uint8_t> f(static_cast<size_t>(bytesPerLine * height), 0);
  f[static_cast<size_t>((k % height) * bytesPerLine + k % width)] = 255;
  return f;
}

std::optional<std::string> MakeVideo(VideoEncoder& video, const std::string& name, int width,
                                     int height, int frames, int padding = 0) {
  if (auto err = Said(video.Start(name, width, height))) return err;
  for (int k = 0; k < frames; ++k) {
    const auto f = Frame(k, width, height, width + padding);
    if (auto err = Said(video.WriteFrame(f.data(), width + padding))) return err;
  }
  return Said(video.Finish());
}

class Video : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (const char* p = std::getenv("PATH")) path_ = p;
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    SessionTest::TearDown();
  }
  // PATH holds only a folder with this script as "ffmpeg".
  void FakeFfmpeg(const std::string& script) {
    fs::create_directory("fake");
    WriteFile("fake/ffmpeg", "#!/bin/sh\n" + script + "\n");
    fs::permissions("fake/ffmpeg", fs::perms::owner_all);
    setenv("PATH", (fs::current_path() / "fake").c_str(), 1);
  }
  // No child left behind: every ffmpeg started was waited for.
  static bool NoChildren() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

  std::string path_;
};

TEST_F(Video, ThirtyFramesInEachContainer) {
  struct Case {
    const char* name;
    int side, encoded;
  };
  // .mp4 pads an odd side to even; the others keep it.
  const Case cases[] = {{"run.mp4", 161, 162}, {"run.webm", 161, 161}, {"run.mkv", 161, 161},
                        {"even.MP4", 160, 160}};
  for (const Case& c : cases) {
    VideoEncoder video;
    ASSERT_FALSE(MakeVideo(video, c.name, c.side, c.side, 30)) << c.name;
    EXPECT_EQ(video.FramesWritten(), 30);
    EXPECT_FALSE(fs::exists(std::string(c.name) + ".saving~"));
    const std::string probe = Output(std::string("ffprobe -v error -count_frames -select_streams v:0 "
                                                 "-show_entries stream=nb_read_frames,width,height "
                                                 "-of csv=p=0 ") + c.name);
    const std::string side = std::to_string(c.encoded);
    EXPECT_EQ(probe, side + "," + side + ",30\n") << c.name;
  }
  EXPECT_TRUE(NoChildren());
}

TEST_F(Video, LosslessFramesComeBackExactly) {
  // Rows 5 bytes apart in memory beyond their width: the encoder packs them.
  const int w = 37, h = 23, frames = 12;
  VideoEncoder video;
  ASSERT_FALSE(MakeVideo(video, "exact.mkv", w, h, frames, 5));
  const std::string decoded = Output("ffmpeg -v error -i exact.mkv -f rawvideo -pix_fmt gray -");
  std::string sent;
  for (int k = 0; k < frames; ++k) {
    const auto f = Frame(k, w, h, w);
    sent.append(f.begin(), f.end());
  }
  EXPECT_TRUE(decoded == sent) << decoded.size() << " bytes back, " << sent.size() << " sent";
}

TEST_F(Video, NameGoesToFfmpegAsOneArgument) {
  // Blanks, quotes, a semicolon, "$(...)" and a leading "-" would all mislead a shell or ffmpeg.
  const std::string names[] = {"a b'; touch hacked; $(touch hacked2).mkv", "-y.mkv", "http:x.mkv"};
  for (const std::string& name : names) {
    VideoEncoder video;
    EXPECT_FALSE(MakeVideo(video, name, 16, 16, 3)) << name;
    EXPECT_TRUE(fs::is_regular_file(name)) << name;
    EXPECT_GT(fs::file_size(name), 0u) << name;
  }
  EXPECT_FALSE(fs::exists("hacked"));
  EXPECT_FALSE(fs::exists("hacked2"));
}

TEST_F(Video, RefusedBeforeTheFirstFrame) {
  fs::create_directory("folder.mp4");
  struct Case {
    const char* name;
    const char* says;
  };
  const Case cases[] = {
      {"run.avi", "Cannot make the video \"run.avi\": its name must end in .mp4, .webm or .mkv."},
      {"mp4", "Cannot make the video \"mp4\": its name must end in .mp4, .webm or .mkv."},
      {"folder.mp4", "Cannot make the video \"folder.mp4\": it is a folder."},
      {"missing/run.mp4", "Cannot make the video \"missing/run.mp4\": its folder does not exist."},
      {".mkv", "Cannot make the video \".mkv\": it needs a name before .mkv (as in run.mkv)."},
      {"out/.MP4", "Cannot make the video \"out/.MP4\": it needs a name before .MP4 (as in run.MP4)."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Said(VideoProblem(c.name)).value_or("none"), c.says);
    VideoEncoder video;
    EXPECT_EQ(Said(video.Start(c.name, 8, 8)).value_or("none"), c.says);
    EXPECT_FALSE(video.Running());
  }
  EXPECT_TRUE(VideoProblem("fine.webm").ok());

  fs::create_directory("empty");
  setenv("PATH", (fs::current_path() / "empty").c_str(), 1);
  const std::string noFfmpeg = Said(VideoProblem("run.mp4")).value_or("none");
  EXPECT_NE(noFfmpeg.find("ffmpeg, which is not on the PATH"), std::string::npos) << noFfmpeg;
  EXPECT_NE(noFfmpeg.find("apt-get install ffmpeg"), std::string::npos) << noFfmpeg;
  VideoEncoder video;
  EXPECT_EQ(Said(video.Start("run.mp4", 8, 8)).value_or("none"), noFfmpeg);
}

TEST_F(Video, FindOnPath) {
  fs::create_directories("bin/sub");
  WriteFile("bin/tool", "#!/bin/sh\n");
  fs::permissions("bin/tool", fs::perms::owner_all);
  WriteFile("bin/plain", "not a program\n");
  fs::create_directory("bin/folder");
  WriteFile("here", "#!/bin/sh\n");
  fs::permissions("here", fs::perms::owner_all);
  const std::string bin = (fs::current_path() / "bin").string();
  EXPECT_EQ(FindOnPath("tool", "/nowhere:" + bin).value_or("none"), bin + "/tool");
  EXPECT_FALSE(FindOnPath("plain", bin));   // not executable
  EXPECT_FALSE(FindOnPath("folder", bin));  // not a file
  EXPECT_FALSE(FindOnPath("tool", "/nowhere"));
  EXPECT_EQ(FindOnPath("here", bin + "::/nowhere").value_or("none"), "./here");  // "" is "."
  EXPECT_FALSE(FindOnPath("here", bin));
}

TEST_F(Video, FfmpegStoppingEarlyIsReportedNotASignal) {
  // If the write raised SIGPIPE, its default action would end this test program.
  WriteFile("old.mp4", "an older video");
  FakeFfmpeg("echo 'no encoder here' >&2; exit 3");
  VideoEncoder video;
  ASSERT_TRUE(video.Start("old.mp4", 1000, 1000).ok());
  std::optional<std::string> err;
  // One frame is larger than a pipe holds, so a write meets the closed end at the latest.
  for (int k = 0; k < 5 && !err; ++k) {
    const auto f = Frame(k, 1000, 1000, 1000);
    err = Said(video.WriteFrame(f.data(), 1000));
  }
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "ffmpeg stopped before the video \"old.mp4\" was complete: it ended with exit "
                  "status 3 after saying \"no encoder here\".");
  EXPECT_FALSE(video.Running());
  EXPECT_EQ(ReadFile("old.mp4"), "an older video");
  EXPECT_FALSE(fs::exists("old.mp4.saving~"));
  EXPECT_TRUE(NoChildren());
}

TEST_F(Video, FfmpegFailingAtTheEnd) {
  struct Case {
    const char* script;
    const char* says;
  };
  const Case cases[] = {
      {"/bin/cat >/dev/null; echo 'disk full' >&2; echo 'giving up' >&2; exit 5",
       "ffmpeg could not make the video \"run.mp4\": it ended with exit status 5 after saying "
       "\"disk full giving up\"."},
      {"/bin/cat >/dev/null; kill -9 $$",
       "ffmpeg could not make the video \"run.mp4\": it was stopped by signal 9 (Killed)."},
  };
  for (const Case& c : cases) {
    WriteFile("run.mp4", "kept");
    FakeFfmpeg(c.script);
    VideoEncoder video;
    EXPECT_EQ(MakeVideo(video, "run.mp4", 10, 10, 4).value_or("none"), c.says);
    EXPECT_EQ(ReadFile("run.mp4"), "kept");
  }
  EXPECT_TRUE(NoChildren());
}

TEST_F(Video, OnlyItsOwnHiddenFileIsWrittenWhateverLiesInTheFolder) {
  // The names an earlier program used, a link planted where ffmpeg might write, a file of
  // someone else's: none is followed, written, or removed.
  WriteFile("victim.txt", "not a video");
  fs::create_symlink("victim.txt", "run.mkv.saving~");
  WriteFile(".run.mkv.saving~", "someone's");
  VideoEncoder video;
  ASSERT_EQ(MakeVideo(video, "run.mkv", 16, 16, 3).value_or("made"), "made");
  EXPECT_GT(fs::file_size("run.mkv"), 0u);
  EXPECT_EQ(ReadFile("victim.txt"), "not a video");
  EXPECT_TRUE(fs::is_symlink("run.mkv.saving~"));
  EXPECT_EQ(ReadFile(".run.mkv.saving~"), "someone's");
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(".")) entries += e.path().filename() != "fake";
  EXPECT_EQ(entries, 4u);  // nothing of its own left behind

  // A name of the longest length a folder entry may have is made, its hidden file shortened.
  const std::string longest = std::string(251, 'v') + ".mkv";
  VideoEncoder longVideo;
  EXPECT_EQ(MakeVideo(longVideo, longest, 16, 16, 2).value_or("made"), "made");
  EXPECT_GT(fs::file_size(longest), 0u);
  EXPECT_TRUE(NoChildren());
}

TEST_F(Video, AReplacedVideoKeepsItsModeAndLinks) {
  WriteFile("run.mkv", "an older video");
  fs::permissions("run.mkv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_hard_link("run.mkv", "alias.mkv");
  WriteFile("plain.mkv", "older");
  fs::permissions("plain.mkv", fs::perms::owner_read | fs::perms::owner_write);
  for (const char* name : {"run.mkv", "plain.mkv"}) {
    VideoEncoder video;
    ASSERT_EQ(MakeVideo(video, name, 16, 16, 3).value_or("made"), "made") << name;
  }
  EXPECT_GT(fs::file_size("run.mkv"), 100u);
  EXPECT_EQ(ReadFile("alias.mkv"), ReadFile("run.mkv"));  // one file still
  EXPECT_EQ(fs::hard_link_count("run.mkv"), 2u);
  EXPECT_EQ(fs::status("run.mkv").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::status("plain.mkv").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_GT(fs::file_size("plain.mkv"), 100u);
}

TEST_F(Video, NeedsNoFolderForTemporaryFiles) {
  // ffmpeg's messages are kept in memory, so an unwritable TMPDIR stops nothing.
  const char* old = std::getenv("TMPDIR");
  const std::string kept = old ? old : "";
  setenv("TMPDIR", "/proc", 1);  // a folder no one can create files in, root included
  VideoEncoder video;
  const std::optional<std::string> err = MakeVideo(video, "run.mkv", 8, 8, 2);
  if (old) setenv("TMPDIR", kept.c_str(), 1); else unsetenv("TMPDIR");
  EXPECT_EQ(err.value_or("made"), "made");
  EXPECT_GT(fs::file_size("run.mkv"), 0u);
}

TEST_F(Video, AnUnwritableFolderIsFoundBeforeTheFirstFrame) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  fs::create_directory("ro");
  fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
  VideoEncoder video;
  EXPECT_EQ(Said(video.Start("ro/run.mkv", 8, 8)).value_or("started"),
            "Cannot write the video to \"ro/run.mkv\": Permission denied.");
  EXPECT_FALSE(video.Running());
  fs::permissions("ro", fs::perms::owner_all);
}

TEST_F(Video, FfmpegsWordsReachTheMessageAsPrintableTextOnly) {
  struct Case {
    std::string raw;
    const char* shown;
  };
  const Case cases[] = {
      {"plain words", "plain words"},
      {"\x1b[2J\x1b[Hcleared", "cleared"},
      {"\x1b]0;a window title\x07" "after", "after"},
      {"\x1b]2;title\x1b\\after", "after"},
      {std::string("nul\0byte", 8), "nul?byte"},
      {"tab\there\r\nline", "tab here line"},
      {"bad \xff\xfe bytes", "bad ?? bytes"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"c1 \xc2\x9b" " control", "c1 ?? control"},
      {"cut \xe2\x82", "cut ??"},
      {std::string(400, 'x'), nullptr},
  };
  for (const Case& c : cases) {
    const std::string got = PrintableText(c.raw, 300);
    if (c.shown) {
      EXPECT_EQ(got, c.shown) << c.raw;
    } else {
      EXPECT_EQ(got, std::string(300, 'x') + "...");
    }
  }

  // Through a failing ffmpeg: escape sequences, NUL, random bytes and a long line.
  FakeFfmpeg("/bin/cat >/dev/null; printf '\\033[2J\\033]0;owned\\007\\000\\377' >&2; "
             "head -c 5000 /dev/zero | tr '\\0' 'y' >&2; echo ' the end' >&2; exit 1");
  VideoEncoder video;
  const std::string said = MakeVideo(video, "run.mkv", 8, 8, 2).value_or("made");
  EXPECT_EQ(said.find('\x1b'), std::string::npos);
  EXPECT_EQ(said.find('\0'), std::string::npos);
  EXPECT_EQ(said.find('\xff'), std::string::npos);
  EXPECT_NE(said.find("the end"), std::string::npos) << said;
  EXPECT_LT(said.size(), 400u) << said;
}

TEST_F(Video, FfmpegEndingWellWithoutAVideoIsSaidSo) {
  WriteFile("run.mkv", "kept");
  FakeFfmpeg("/bin/cat >/dev/null; exit 0");
  VideoEncoder video;
  EXPECT_EQ(MakeVideo(video, "run.mkv", 8, 8, 2).value_or("made"),
            "ffmpeg could not make the video \"run.mkv\": it ended without an error but wrote nothing.");
  EXPECT_EQ(ReadFile("run.mkv"), "kept");
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(".")) entries += e.path().filename() != "fake";
  EXPECT_EQ(entries, 1u);
}

TEST_F(Video, AnUnfinishedVideoIsAbandoned) {
  {
    VideoEncoder video;
    ASSERT_TRUE(video.Start("never.mkv", 32, 32).ok());
    const auto f = Frame(0, 32, 32, 32);
    ASSERT_TRUE(video.WriteFrame(f.data(), 32).ok());
  }
  EXPECT_FALSE(fs::exists("never.mkv"));
  EXPECT_FALSE(fs::exists("never.mkv.saving~"));
  EXPECT_TRUE(NoChildren());
  VideoEncoder empty;
  EXPECT_EQ(MakeVideo(empty, "empty.mp4", 8, 8, 0).value_or("none"),
            "Cannot make the video \"empty.mp4\": it has no frames.");
  EXPECT_FALSE(fs::exists("empty.mp4"));
  EXPECT_FALSE(fs::exists("empty.mp4.saving~"));
  EXPECT_TRUE(NoChildren());
  VideoEncoder idle;
  EXPECT_FALSE(idle.Finish().ok());
  const std::uint8_t pixel = 0;
  EXPECT_FALSE(idle.WriteFrame(&pixel, 1).ok());
}

// An encoder that stops reading while nobody asked the run to stop: the frame's write waits a
// bounded time, then ffmpeg is stopped, the video abandoned and the old file left as it was.
TEST_F(Video, AnEncoderThatStopsReadingIsGivenUpAfterABoundedWait) {
  WriteFile("old.mp4", "an older video");
  FakeFfmpeg("exec /bin/sleep 1000");
  VideoEncoder video;
  video.SetStuckLimit(std::chrono::milliseconds(1500));
  ASSERT_TRUE(video.Start("old.mp4", 1000, 1000).ok());
  std::optional<std::string> err;
  const auto start = std::chrono::steady_clock::now();
  // One frame is larger than a pipe holds, so the first write already waits.
  for (int k = 0; k < 3 && !err; ++k) {
    const auto f = Frame(k, 1000, 1000, 1000);
    err = Said(video.WriteFrame(f.data(), 1000));
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "ffmpeg took no part of a frame for 1.5 seconds (it no longer reads), so it was "
                  "stopped and the video \"old.mp4\" abandoned; the run goes on without it.");
  EXPECT_GE(took, 1.5);
  EXPECT_LT(took, 5);
  EXPECT_FALSE(video.Running());
  EXPECT_EQ(ReadFile("old.mp4"), "an older video");
  EXPECT_TRUE(NoChildren());
  EXPECT_EQ(VideoEncoder::StuckSeconds, 30);
}

// What a killed run leaves of a video's pieces: its claim, an empty file. Those no run holds
// go; a piece with frames, an empty one a running run holds, and other names stay.
TEST_F(Video, OnlyEmptyPiecesThatNoRunHoldsAreRemoved) {
  for (const char* name : {"v.mkv", "v-00000010.mkv", "v-00000030.mkv", "v-x.mkv", "w-00000010.mkv"})
    WriteFile(name, "");
  WriteFile("v-00000020.mkv", "frames");
  fs::create_directory("v-00000040.mkv");
  // Another open file description of the claim holds it, as a running run's does.
  const int held = ::open("v-00000010.mkv", O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::vector<std::string> removed = RemoveEmptyPieces("v.mkv");
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"v-00000030.mkv", "v.mkv"}));
  for (const char* kept : {"v-00000010.mkv", "v-00000020.mkv", "v-00000040.mkv", "v-x.mkv", "w-00000010.mkv"})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  ::close(held);
  EXPECT_EQ(RemoveEmptyPieces("v.mkv"), (std::vector<std::string>{"v-00000010.mkv"}));
}

}  // namespace
}  // namespace galaxy::testing
