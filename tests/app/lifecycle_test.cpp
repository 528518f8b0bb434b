// A batch run's life cycle with the real program as a child process: signals at random moments
// and --resume until done, each signal's ending, a second signal, a stuck encoder, signals that
// were ignored at start, and a signal before the first frame.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "session_fixture.h"

extern char** environ;

namespace galaxy::testing {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

struct Ended {
  int status = -1;  // the exit status, or 128 + the signal that killed it
  double seconds = 0;
  std::string out, err;
};

class Child {
 public:
  /// Starts `args` (args[0] the program) with standard output and error to files of its own;
  /// `path` replaces PATH when given.
  explicit Child(std::vector<std::string> args, const std::string& path = "") {
    static int count = 0;
    const std::string n = std::to_string(++count);
    out_ = "child-" + n + ".out";
    err_ = "child-" + n + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (path.empty() || std::string_view(*e).rfind("PATH=", 0) != 0) env.emplace_back(*e);
    if (!path.empty()) env.push_back("PATH=" + path);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    start_ = Steady::now();
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << args[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Signal(int s) const { ::kill(pid_, s); }
  pid_t Pid() const { return pid_; }
  /// To its process group, as timeout and other wrappers do (the child leads one: setsid).
  void SignalGroup(int s) const { ::kill(-pid_, s); }
  bool Running() {
    int status = 0;
    if (pid_ <= 0) return false;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == 0) return true;
    Reaped(status);
    return false;
  }
  /// Waits for the end, at most `limit` seconds (then it is killed and the test fails).
  Ended Wait(double limit = 120) {
    while (Running()) {
      if (std::chrono::duration<double>(Steady::now() - start_).count() > limit) {
        ADD_FAILURE() << "the program did not end within " << limit << " seconds";
        ::kill(pid_, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ended_.out = ReadFile(out_);
    ended_.err = ReadFile(err_);
    fs::remove(out_);
    fs::remove(err_);
    return ended_;
  }
  double Age() const { return std::chrono::duration<double>(Steady::now() - start_).count(); }

 private:
  void Reaped(int status) {
    ended_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ended_.seconds = Age();
    pid_ = -1;
  }
  pid_t pid_ = -1;
  Steady::time_point start_;
  std::string out_, err_;
  Ended ended_;
};

std::vector<std::string> Galaxy(std::vector<std::string> args) {
  args.insert(args.begin(), {GALAXY_EXE, "--batch"});
  return args;
}

// Lines of the file (CR LF ends), the last one without its end if it lacks one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The figures without their clock columns (hours, seconds), which no two runs share.
std::string WithoutClocks(const std::string& csv) {
  std::string out;
  for (const std::string& line : Lines(csv)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    for (std::string c; std::getline(s, c, ',');) cells.push_back(c);
    if (cells.size() != 12) return "a row of " + std::to_string(cells.size()) + " cells: " + line;
    cells.erase(cells.begin() + 11);
    cells.erase(cells.begin() + 2);
    for (const std::string& c : cells) out += c + ",";
    out += "\n";
  }
  return out;
}

// Waits until the file holds at least `lines` line ends (the run has got going).
void AwaitLines(const std::string& name, int lines, Child& child) {
  const Deadline deadline(120);
  for (;;) {
    const std::string text = ReadFile(name);
    if (std::count(text.begin(), text.end(), '\n') >= lines || !child.Running()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::vector<std::string> Leftovers(const fs::path& dir = ".") {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".saving~") != std::string::npos) found.push_back(name);
  }
  return found;
}

using LifecycleTest = SessionTest;

// The run of 200 stars on one thread takes long enough that signals land inside it, and it logs at a
// fractional frequency, whose countdown no frame number alone gives back.
const std::vector<std::string> SeriesRun = {
    "--frames", "600",   "--stars", "200",   "--seed",      "7",   "--threads", "1",
    "--save",   "s.txt", "--save-every", "50", "--log",     "l.txt", "--log-every", "2.5",
    "--stats",  "st.csv", "--stats-every", "2", "--quiet"};

TEST_F(LifecycleTest, KilledAtRandomMomentsAndResumedItComesOutAsTheUninterruptedRun) {
  fs::create_directory("whole");
  fs::create_directory("broken");
  fs::current_path("whole");
  Child whole(Galaxy(SeriesRun));
  const Ended w = whole.Wait();
  ASSERT_EQ(w.status, 0) << w.err;
  fs::current_path("../broken");

  std::vector<std::string> again = SeriesRun;
  again.push_back("--resume");
  std::mt19937 random(20261224);
  // Stopping signals and kills in turn, so that each kind meets the state the other left.
  const int signals[] = {SIGTERM, SIGKILL, SIGINT, SIGKILL, SIGHUP, SIGKILL};
  int interrupted = 0, killed = 0, runs = 0;
  // Anywhere from the start-up to well into the rest of the run, so that it takes several
  // interruptions to get through.
  std::uniform_real_distribution<double> moment(0, 0.4 * w.seconds);
  for (; runs < 60; ++runs) {
    Child child(Galaxy(again));
    const int s = signals[static_cast<size_t>(runs) % std::size(signals)];
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    child.Signal(s);
    const size_t before = Leftovers().size();
    const Ended e = child.Wait();
    if (e.status == 0) break;  // the signal came after the run's end
    // (Before the program watches for it, a signal's default action gives the same status.)
    EXPECT_EQ(e.status, 128 + s) << e.err;
    // Only a killed save leaves its hidden file behind; no later save minds it.
    if (s != SIGKILL) {
      EXPECT_LE(Leftovers().size(), before);
    }
    (s == SIGKILL ? killed : interrupted) += 1;
  }
  // Whatever state the last signal left, the same command line finishes the run.
  Child last(Galaxy(again));
  const Ended l = last.Wait();
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_GT(interrupted, 0);
  EXPECT_GT(killed, 0);
  std::cout << "interrupted " << interrupted << " times, killed " << killed
            << " times; the whole run took " << w.seconds << " s\n";

  fs::current_path("..");
  EXPECT_EQ(ReadFile("broken/s.txt"), ReadFile("whole/s.txt"));
  EXPECT_EQ(ReadFile("broken/l.txt"), ReadFile("whole/l.txt"));
  EXPECT_EQ(WithoutClocks(ReadFile("broken/st.csv")), WithoutClocks(ReadFile("whole/st.csv")));
  EXPECT_EQ(Lines(ReadFile("whole/l.txt")).size(), 600u / 3);  // a line every third frame
  for (int f = 50; f <= 600; f += 50) {
    char name[32];
    std::snprintf(name, sizeof name, "s-%08d.txt", f);
    EXPECT_EQ(ReadFile(std::string("broken/") + name), ReadFile(std::string("whole/") + name)) << name;
  }
  // Besides those, only the checkpoints of the frames where a signal stopped the run.
  for (const auto& entry : fs::directory_iterator("broken")) {
    const std::string name = entry.path().filename().string();
    if (fs::exists(fs::path("whole") / name) || name.find("child-") == 0) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(name, m, std::regex("s-0*([0-9]+)\\.txt"))) << name;
    EXPECT_NE(std::stoi(m[1]) % 50, 0) << name;
  }
}

// Every stopping signal: the frame under way is finished, then everything is kept as at the last
// frame: the snapshot, that frame's checkpoint, whole figures and log, a JSON object that says so.
TEST_F(LifecycleTest, EachSignalEndsTheRunAsItsLastFrameWouldAndSaysSo) {
  for (const auto& [s, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"},
                                std::pair{SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(name);
    for (const auto& f : fs::directory_iterator(".")) fs::remove_all(f.path());
    Child child(Galaxy({"--frames", "1000000", "--stars", "60", "--seed", "1", "--save", "s.txt",
                        "--save-every", "100000", "--log", "l.txt", "--log-every", "1", "--stats",
                        "st.csv", "--json"}));
    AwaitLines("st.csv", 20, child);
    child.Signal(s);
    const Ended e = child.Wait(60);
    EXPECT_EQ(e.status, 128 + s) << e.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(e.err, m,
                                 std::regex(std::string("galaxy: stopped by ") + name +
                                            " after frame ([0-9]+) of 1000000; the snapshot is "
                                            "in s.txt and (s-0*([0-9]+)\\.txt)\\.\n")))
        << e.err;
    const int frame = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[3]), frame);
    EXPECT_EQ(ReadFile(m[2]), ReadFile("s.txt"));
    EXPECT_EQ(ReadFile("s.txt").substr(ReadFile("s.txt").size() - 3), "/\r\n");
    // A row for frame 0 and one for each frame, the last one whole; a log line for each frame.
    const std::vector<std::string> rows = Lines(ReadFile("st.csv"));
    ASSERT_EQ(rows.size(), static_cast<size_t>(frame) + 2);
    EXPECT_EQ(rows.back().substr(0, m[1].length() + 1), std::string(m[1]) + ",");
    EXPECT_EQ(ReadFile("st.csv").substr(ReadFile("st.csv").size() - 2), "\r\n");
    const std::string log = ReadFile("l.txt");
    EXPECT_EQ(Lines(log).size(), static_cast<size_t>(frame));
    EXPECT_EQ(log.substr(log.size() - 3), "=\r\n");
    EXPECT_TRUE(Leftovers().empty());
    for (const std::string& key :
         {std::string("\"status\": \"interrupted\""), std::string("\"signal\": \"") + name + "\"",
          std::string("\"exit_status\": ") + std::to_string(128 + s), std::string("\"first_frame\": 0"),
          std::string("\"frames\": ") + std::string(m[1]) + ",", std::string("\"checkpoint\": \"") + std::string(m[2]) + "\"",
          std::string("\"problems\": []")})
      EXPECT_NE(e.out.find(key), std::string::npos) << key << " in " << e.out;
  }
}

// A stand-in for ffmpeg that creates its output, tells its process id and then reads no more.
std::string StuckEncoder() {
  fs::create_directory("bin");
  WriteFile("bin/ffmpeg",
            "#!/bin/sh\n"
            "for last; do :; done\n"
            "touch \"${last#file:}\"\n"
            "echo $$ > ffmpeg.pid\n"
            "exec sleep 1000\n");
  fs::permissions("bin/ffmpeg", fs::perms::owner_all);
  return (fs::current_path() / "bin").string() + ":/usr/bin:/bin";
}

bool Alive(const std::string& pidFile) {
  const std::string pid = ReadFile(pidFile);
  return !pid.empty() && fs::exists("/proc/" + pid.substr(0, pid.find('\n')));
}

TEST_F(LifecycleTest, AStuckEncoderKeepsASignalFromEndingTheRunOnlyAFewSeconds) {
  const std::string path = StuckEncoder();
  Child child(Galaxy({"--frames", "1000000", "--stars", "30", "--seed", "1", "--save", "s.txt",
                      "--save-every", "1000", "--video", "v.mp4", "--picture-size", "400", "--json"}),
              path);
  // The first frame's picture is more than the pipe holds, so ffmpeg has stopped reading.
  while (!fs::exists("ffmpeg.pid")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto signalled = Steady::now();
  child.Signal(SIGTERM);
  const Ended e = child.Wait(60);
  const double took = std::chrono::duration<double>(Steady::now() - signalled).count();
  EXPECT_EQ(e.status, 143) << e.err;
  EXPECT_LT(took, 10) << "seconds from the signal to the end";
  EXPECT_NE(e.err.find("ffmpeg took no frame for 3 seconds after the run was asked to stop"),
            std::string::npos)
      << e.err;
  EXPECT_NE(e.err.find("the snapshot is in s.txt and s-00000001.txt."), std::string::npos) << e.err;
  EXPECT_TRUE(fs::exists("s.txt"));
  EXPECT_FALSE(fs::exists("v.mp4"));
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(Alive("ffmpeg.pid"));
  EXPECT_NE(e.out.find("\"problems\": [\"ffmpeg took no frame"), std::string::npos) << e.out;
}

TEST_F(LifecycleTest, ASecondSignalEndsTheRunAtOnceLeavingOnlyWholeFiles) {
  const std::string path = StuckEncoder();
  Child child(Galaxy({"--frames", "1000000", "--stars", "30", "--seed", "1", "--save", "s.txt",
                      "--log", "l.txt", "--log-every", "1", "--video", "v.mp4", "--picture-size",
                      "400"}),
              path);
  while (!fs::exists("ffmpeg.pid")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  child.Signal(SIGINT);
  // Well after the first: the user's second request, not the first one sent twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const auto signalled = Steady::now();
  child.Signal(SIGINT);
  const Ended e = child.Wait(60);
  EXPECT_LT(std::chrono::duration<double>(Steady::now() - signalled).count(), 2);  // sooner than the stall
  EXPECT_EQ(e.status, 130) << e.err;
  EXPECT_NE(e.err.find("SIGINT again while stopping: ended at once"), std::string::npos) << e.err;
  // The encoder and the video it was writing are gone; the log is whole.
  EXPECT_FALSE(Alive("ffmpeg.pid"));
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(fs::exists("v.mp4"));
  EXPECT_FALSE(fs::exists("s.txt"));
  EXPECT_EQ(ReadFile("l.txt"), ReadFile("l.txt").substr(0, ReadFile("l.txt").find('=') + 3));
  EXPECT_EQ(Lines(ReadFile("l.txt")).size(), 1u);  // the line of the first frame's tick, whole
}

// A shell's background job starts with SIGINT ignored; it must stay so, while SIGTERM still stops.
TEST_F(LifecycleTest, ASignalIgnoredAtTheStartStaysIgnored) {
  std::vector<std::string> args = {"/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\"", GALAXY_EXE,
                                   "--batch", "--frames", "40", "--stars", "2000", "--threads", "1",
                                   "--seed", "1", "--save", "s.txt", "--stats", "st.csv", "--json"};
  Child child(args);
  AwaitLines("st.csv", 5, child);
  child.Signal(SIGINT);
  const Ended e = child.Wait();
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_NE(e.out.find("\"status\": \"complete\""), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("\"frames\": 40,"), std::string::npos) << e.out;
  EXPECT_EQ(Lines(ReadFile("st.csv")).size(), 42u);
}

// While the snapshot to open is still coming through a pipe, no frame has been computed: the run
// ends with the signal's status and writes nothing (no log is started, no snapshot saved).
TEST_F(LifecycleTest, ASignalBeforeTheFirstFrameWritesNothing) {
  const std::string star = "1/2/3/0/0/0/";
  std::string text;
  for (int i = 0; i < 50; ++i) text += star;
  text += "\r\n";
  ASSERT_EQ(::mkfifo("in.fifo", 0600), 0);
  Child child(Galaxy({"--open", "in.fifo", "--frames", "10", "--save", "s.txt", "--save-every", "5",
                      "--log", "l.txt", "--json"}));
  const Deadline deadline(60);
  const int fd = ::open("in.fifo", O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), 100), 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  child.Signal(SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::write(fd, text.data() + 100, text.size() - 100), static_cast<ssize_t>(text.size() - 100));
  ::close(fd);
  const Ended e = child.Wait(60);
  EXPECT_EQ(e.status, 143) << e.err;
  EXPECT_NE(e.err.find("stopped by SIGTERM before its first frame; nothing was saved."),
            std::string::npos)
      << e.err;
  for (const char* name : {"s.txt", "l.txt", "s-00000005.txt", "s.txt.state"})
    EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_NE(e.out.find("\"status\": \"interrupted\", \"signal\": \"SIGTERM\""), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("\"frames\": 0,"), std::string::npos) << e.out;
}

// A pipe that nobody ever writes to holds the run before its first frame; a signal still ends it
// within seconds, since there is nothing computed to save.
TEST_F(LifecycleTest, ASignalEndsARunWaitingOnAPipeBeforeItsFirstFrame) {
  ASSERT_EQ(::mkfifo("in.fifo", 0600), 0);
  Child child(Galaxy({"--open", "in.fifo", "--frames", "10", "--save", "s.txt", "--json"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto signalled = Steady::now();
  child.Signal(SIGHUP);
  const Ended e = child.Wait(60);
  EXPECT_LT(std::chrono::duration<double>(Steady::now() - signalled).count(), 6);
  EXPECT_EQ(e.status, 129) << e.err;
  EXPECT_EQ(e.err, "galaxy: stopped by SIGHUP before its first frame; nothing was saved.\n");
  EXPECT_FALSE(fs::exists("s.txt"));
}

// The stopped run's snapshot is there and, when `told`, its line and its JSON object.
void ExpectStoppedWhole(const Ended& e, bool told = true) {
  EXPECT_EQ(e.err.find("again while stopping"), std::string::npos) << e.err;
  EXPECT_TRUE(fs::exists("s.txt"));
  if (!told) return;
  EXPECT_NE(e.err.find("galaxy: stopped by SIGTERM after frame "), std::string::npos) << e.err;
  EXPECT_NE(e.out.find("\"status\": \"interrupted\", \"signal\": \"SIGTERM\""), std::string::npos)
      << e.out;
}

const std::vector<std::string> LongRun = {GALAXY_EXE, "--batch", "--frames", "1000000", "--stars", "60", "--threads", "1",
                                          "--seed", "1", "--save", "s.txt", "--save-every", "100000",
                                          "--stats", "st.csv", "--json"};

// coreutils' timeout sends SIGTERM to the program and then to its process group: two signals
// microseconds apart, or a few milliseconds on a busy machine. Both are one request; the run
// saves everything and tells it, every time.
TEST_F(LifecycleTest, ASignalRepeatedAtOnceIsOneRequest) {
  for (const int gapMicroseconds : {0, 0, 0, 50, 1000, 10000, 100000}) {
    SCOPED_TRACE(gapMicroseconds);
    for (const auto& f : fs::directory_iterator(".")) fs::remove_all(f.path());
    std::vector<std::string> args = LongRun;
    args.insert(args.begin(), "/usr/bin/setsid");
    Child child(args);
    AwaitLines("st.csv", 10, child);
    child.Signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds));
    child.SignalGroup(SIGTERM);
    const Ended e = child.Wait(60);
    EXPECT_EQ(e.status, 143) << e.err;
    ExpectStoppedWhole(e);
  }
}

// The wrappers that stop a run: timeout (which signals the group too), timeout --foreground (the
// program alone), a signal to the process group, and GNU parallel's --timeout with its default
// --termseq (TERM, 200 ms, TERM, 100 ms, TERM, 50 ms, KILL), whose repeats come after a frame of
// this run and its saving are done (parallel keeps no output of a job it timed out, so only the
// files tell).
TEST_F(LifecycleTest, EveryWrapperThatStopsARunGetsItsWholeEnding) {
  std::string run;
  for (const std::string& a : LongRun) run += a + " ";
  const std::vector<std::vector<std::string>> wrappers = {
      {"/bin/sh", "-c", "timeout --preserve-status 1.5 " + run},
      {"/bin/sh", "-c", "timeout --foreground --preserve-status 1.5 " + run},
      // The shell lets the signal pass and waits for the run to end.
      {"/usr/bin/setsid", "/bin/sh", "-c", "trap : TERM; " + run + "& p=$!; sleep 1.5; kill -TERM -$$; wait $p; wait $p"},
      {"/bin/sh", "-c", "parallel --will-cite --timeout 1.5 ::: '" + run + "'"}};
  for (const std::vector<std::string>& w : wrappers) {
    SCOPED_TRACE(w.back());
    for (const auto& f : fs::directory_iterator(".")) fs::remove_all(f.path());
    Child child(w);
    const Ended e = child.Wait(60);
    ExpectStoppedWhole(e, w.back().find("parallel") == std::string::npos);
    if (w.back().find("preserve-status") != std::string::npos) {
      EXPECT_EQ(e.status, 143) << e.err;
    }
  }
}

// Whether the process has a file of that name open.
bool HasOpen(pid_t pid, const std::string& name) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    if (fs::read_symlink(fd.path(), ec).filename() == name) return true;
  return false;
}

// A signal while a --resume reads its series (its checkpoint of 10000 stars, opened to be checked)
// is a stop request like any other: told, with the JSON object, never the signal's silent
// default ending. (Before the program's own first instruction, while the system loads its
// libraries, nothing of it runs that could take a signal.)
TEST_F(LifecycleTest, ASignalWhileAResumeReadsItsSeriesIsTakenAndTold) {
  std::vector<std::string> args = {"--frames", "1", "--stars", "10000", "--seed", "1", "--save", "s.txt",
                                   "--save-every", "1", "--log", "l.txt", "--json"};
  Child first(Galaxy(args));
  ASSERT_EQ(first.Wait().status, 0);
  args[1] = "100000";
  args.push_back("--resume");
  int caught = 0;  // runs signalled while they had the checkpoint open
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    Child child(Galaxy(args));
    const Deadline deadline(60);
    // On a busy machine the look may miss the moment; the signal then comes in the frames,
    // where it must be told all the same.
    bool open = false;
    while (child.Running() && !(open = HasOpen(child.Pid(), "s-00000001.txt")) && child.Age() < 10) {
    }
    caught += open;
    child.Signal(SIGTERM);
    const Ended e = child.Wait(60);
    EXPECT_EQ(e.status, 143) << e.err;
    EXPECT_NE(e.err.find("galaxy: stopped by SIGTERM"), std::string::npos) << e.err;
    EXPECT_NE(e.out.find("\"status\": \"interrupted\", \"signal\": \"SIGTERM\""), std::string::npos)
        << e.out;
  }
  EXPECT_GT(caught, 0);
}

// A file size limit is a write that fails: a message, the JSON object, status 1, and the rest of
// the run carried out; never the signal's silent end.
TEST_F(LifecycleTest, AFileSizeLimitIsAWriteFailure) {
  std::string run;
  for (const std::string& a : Galaxy({"--frames", "20", "--stars", "300", "--seed", "1", "--log", "l.txt",
                                      "--log-every", "1", "--save", "s.txt", "--json"}))
    run += a + " ";
  // 16 blocks of 512 bytes: the log's first lines fit, the snapshot of 300 stars does not.
  Child child({"/bin/sh", "-c", "ulimit -f 16; exec " + run});
  const Ended e = child.Wait(60);
  EXPECT_EQ(e.status, 1) << e.err;
  EXPECT_NE(e.err.find("File too large"), std::string::npos) << e.err;
  EXPECT_NE(e.out.find("\"status\": \"failed\""), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("\"frames\": 20,"), std::string::npos) << e.out;
}

// A log or figures file cut short (a full disk, here a file size limit) is not recorded whole:
// the state file keeps no checkpoint after it and never says complete, so that with room again
// --resume carries the run on from the last checkpoint at which every file was whole and writes
// the file again from there, and it comes out as the uninterrupted run.
TEST_F(LifecycleTest, AFileCutShortIsNotRecordedWholeAndTheResumeWritesItAgain) {
  // 20 blocks of 512 bytes: a log line of 20 stars takes some 500 bytes (the log passes the
  // limit at about frame 20), a figures row some 200 (at about 50), a checkpoint some 2500.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--log", "l.txt", "--log-every", "1"}, "l.txt"}, {{"--stats", "st.csv"}, "st.csv"}};
  for (const auto& [options, file] : cases) {
    SCOPED_TRACE(file);
    for (const auto& f : fs::directory_iterator(".")) fs::remove_all(f.path());
    std::vector<std::string> run = {"--frames", "60", "--stars", "20", "--seed", "1", "--threads", "1",
                                    "--save", "s.txt", "--save-every", "10", "--quiet"};
    run.insert(run.end(), options.begin(), options.end());
    fs::create_directory("whole");
    fs::create_directory("cut");
    fs::current_path("whole");
    ASSERT_EQ(Child(Galaxy(run)).Wait().status, 0);
    fs::current_path("../cut");
    std::string line;
    for (const std::string& a : Galaxy(run)) line += a + " ";
    const Ended limited = Child({"/bin/sh", "-c", "ulimit -f 20; exec " + line}).Wait(60);
    EXPECT_EQ(limited.status, 1) << limited.err;
    EXPECT_NE(limited.err.find("\"" + file + "\""), std::string::npos) << limited.err;
    EXPECT_NE(limited.err.find("File too large."), std::string::npos) << limited.err;
    const std::regex told("was not written whole, so the state file keeps no checkpoint after it was cut "
                          "short: --resume carries the run on from frame ([0-9]+) and writes it again");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(limited.err, m, told)) << limited.err;
    const int from = std::stoi(m[1]);
    EXPECT_GE(from, 10);
    EXPECT_LT(from, 60);
    const std::string state = ReadFile("s.txt.state");
    EXPECT_EQ(state.find("complete"), std::string::npos) << state;
    EXPECT_NE(state.find("checkpoint " + std::to_string(from) + " "), std::string::npos) << state;
    EXPECT_EQ(state.find("checkpoint " + std::to_string(from + 10) + " "), std::string::npos) << state;
    // The checkpoints after it were written all the same: only the file was cut short.
    EXPECT_TRUE(fs::exists("s-00000060.txt"));
    run.push_back("--resume");
    const Ended resumed = Child(Galaxy(run)).Wait();
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    fs::current_path("..");
    EXPECT_EQ(ReadFile("cut/s.txt"), ReadFile("whole/s.txt"));
    if (file == "l.txt")
      EXPECT_EQ(ReadFile("cut/l.txt"), ReadFile("whole/l.txt"));
    else
      EXPECT_EQ(WithoutClocks(ReadFile("cut/st.csv")), WithoutClocks(ReadFile("whole/st.csv")));
  }
}

// Waits until the file exists (the run has got going).
void AwaitFile(const std::string& name, Child& child) {
  const Deadline deadline(120);
  while (!fs::exists(name) && child.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// A series' name belongs to its run from the run's start to its end: a second run of that
// --save and --save-every started before the first checkpoint is refused, whatever its other
// options, with --resume or without, and the series stays the first run's. Once that run has
// stopped, early, the same command line without --resume is refused too, pointing to --resume:
// it would start again at frame 0 and replace the state file, the log and the figures.
TEST_F(LifecycleTest, ASecondRunOfOneSeriesIsRefusedFromTheFirstsStart) {
  const std::vector<std::string> first = {"--frames", "1000000", "--stars", "200", "--seed", "7",
                                          "--threads", "1", "--save", "s.txt", "--save-every", "500000",
                                          "--stats", "st.csv", "--quiet"};
  Child a(Galaxy(first));
  AwaitLines("st.csv", 3, a);
  ASSERT_TRUE(a.Running());
  const std::string state = ReadFile("s.txt.state");
  std::vector<std::string> resumed = first;
  resumed.push_back("--resume");
  const std::vector<std::string> other = {"--frames", "500",    "--stars",      "100",   "--seed",
                                          "2",        "--save", "s.txt",        "--save-every", "500000"};
  for (const std::vector<std::string>& args : {other, first, resumed}) {
    const Ended b = Child(Galaxy(args)).Wait(60);
    EXPECT_EQ(b.status, 1) << b.err;
    EXPECT_EQ(b.err, "galaxy: Cannot write the checkpoint series of \"s.txt\": it is being written by another "
                     "galaxy run (process " + std::to_string(a.Pid()) + "), which holds its lock \"s.txt.lock\".\n");
  }
  EXPECT_TRUE(a.Running());
  EXPECT_EQ(ReadFile("s.txt.state"), state);
  a.Signal(SIGTERM);
  ASSERT_EQ(a.Wait(60).status, 143);
  std::map<std::string, std::string> before;
  for (const auto& f : fs::directory_iterator(".")) before[f.path().string()] = ReadFile(f.path().string());
  for (const std::vector<std::string>& args : {first, other}) {
    const Ended again = Child(Galaxy(args)).Wait(60);
    EXPECT_EQ(again.status, 2) << again.err;
    EXPECT_EQ(again.err, "galaxy: s.txt.state exists already, and this run would replace it. --resume carries "
                         "on the run that wrote it; another --save name starts a separate run.\n");
  }
  std::map<std::string, std::string> after;
  for (const auto& f : fs::directory_iterator(".")) after[f.path().string()] = ReadFile(f.path().string());
  EXPECT_EQ(after, before);
}

// Two identical --resume command lines at once, after the first has replaced its state file at
// checkpoints (which dropped any lock on it): the second is refused, naming the run that holds the
// series, and the first ends as its signal asks.
TEST_F(LifecycleTest, TwoIdenticalResumesAtOnceTheSecondIsRefused) {
  const std::vector<std::string> run = {"--frames", "1000000", "--stars", "200", "--seed", "7",
                                        "--threads", "1", "--save", "s.txt", "--save-every", "20",
                                        "--quiet", "--resume"};
  Child a(Galaxy(run));
  AwaitFile("s-00000060.txt", a);
  ASSERT_TRUE(a.Running());
  const Ended b = Child(Galaxy(run)).Wait(60);
  EXPECT_EQ(b.status, 1) << b.err;
  EXPECT_EQ(b.err, "galaxy: Cannot write the checkpoint series of \"s.txt\": it is being written by another "
                   "galaxy run (process " + std::to_string(a.Pid()) + "), which holds its lock \"s.txt.lock\".\n");
  a.Signal(SIGTERM);
  const Ended e = a.Wait(60);
  EXPECT_EQ(e.status, 143) << e.err;
  EXPECT_NE(e.err.find("galaxy: stopped by SIGTERM after frame "), std::string::npos) << e.err;
}

// The output of a shell command line.
std::string Shell(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// A video's frames decoded to raw gray bytes.
std::string RawFrames(const std::string& video) {
  return Shell("ffmpeg -v error -i " + video + " -f rawvideo -pix_fmt gray - 2>/dev/null");
}

// Stopped by SIGTERM, killed by SIGKILL, stopped again and run to its end: the pieces joined by
// the recipe of docs/long-runs.md give a picture for each frame a piece holds, in the run's
// order, each the uninterrupted run's own (a lossless .mkv); the killed start's frames are the
// only ones missing, and no piece the join would take for whole is empty.
TEST_F(LifecycleTest, TheJoinedPiecesOfAResumedVideoHoldAPicturePerFrame) {
  if (Shell("command -v ffmpeg").empty()) GTEST_SKIP() << "no ffmpeg";
  const int side = 32, frames = 240;
  const std::vector<std::string> run = {"--frames", std::to_string(frames), "--stars", "200", "--seed", "7",
                                        "--threads", "1", "--save", "s.txt", "--save-every", "20",
                                        "--stats", "st.csv", "--video", "v.mkv", "--picture-size",
                                        std::to_string(side), "--quiet"};
  fs::create_directory("whole");
  fs::create_directory("broken");
  fs::current_path("whole");
  ASSERT_EQ(Child(Galaxy(run)).Wait().status, 0);
  const std::string whole = RawFrames("v.mkv");
  const size_t picture = static_cast<size_t>(side * side);
  ASSERT_EQ(whole.size(), picture * frames);
  fs::current_path("../broken");
  std::vector<std::string> again = run;
  again.push_back("--resume");
  // Each start goes some 50 frames further (past a checkpoint) before its signal.
  size_t rows = 0;
  for (const int s : {SIGTERM, SIGKILL, SIGTERM}) {
    Child child(Galaxy(again));
    AwaitLines("st.csv", static_cast<int>(rows) + 50, child);
    child.Signal(s);
    const Ended e = child.Wait();
    ASSERT_EQ(e.status, 128 + s) << e.err;
    rows = Lines(ReadFile("st.csv")).size();
  }
  ASSERT_EQ(Child(Galaxy(again)).Wait().status, 0);

  std::vector<std::pair<int, std::string>> pieces;  // start frame, name
  for (const auto& entry : fs::directory_iterator(".")) {
    std::smatch m;
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, m, std::regex("v-0*([0-9]+)\\.mkv"))) pieces.emplace_back(std::stoi(m[1]), name);
    if (name == "v.mkv") pieces.emplace_back(0, name);
  }
  std::sort(pieces.begin(), pieces.end());
  ASSERT_GE(pieces.size(), 3u);
  std::string expected;
  int end = 0;
  for (const auto& [start, name] : pieces) {
    SCOPED_TRACE(name);
    EXPECT_GT(fs::file_size(name), 0u);
    const std::string raw = RawFrames(name);
    ASSERT_GT(raw.size(), 0u);
    ASSERT_EQ(raw.size() % picture, 0u);
    // A piece holds the frames after its start, and none an earlier piece holds.
    EXPECT_GE(start, end);
    EXPECT_EQ(raw, whole.substr(static_cast<size_t>(start) * picture, raw.size()));
    end = start + static_cast<int>(raw.size() / picture);
    expected += raw;
  }
  EXPECT_EQ(end, frames);
  EXPECT_LT(expected.size(), whole.size());  // the killed start's frames are lost

  // The recipe, word for word.
  Shell("for f in v.mkv v-*.mkv; do printf \"file '%s'\\n\" \"$f\"; done > pieces.txt; "
        "ffmpeg -v error -f concat -safe 0 -i pieces.txt -c copy v-whole.mkv");
  const std::string joined = RawFrames("v-whole.mkv");
  EXPECT_EQ(joined.size() / picture, expected.size() / picture);
  EXPECT_TRUE(joined == expected) << "the joined video's pictures are not the pieces' in order";
  const std::string counted =
      Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
            "-of csv=p=0 v-whole.mkv");
  EXPECT_EQ(std::atoi(counted.c_str()), static_cast<int>(expected.size() / picture)) << counted;
}

}  // namespace
}  // namespace galaxy::testing
