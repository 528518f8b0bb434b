// The files layer on hostile ground: saves that fail or are killed half way, other programs'
// leftovers, names at the length limit, files of other owners and with several links, power cuts,
// endless inputs, pipes and sockets, and logs continued after a killed run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <cerrno>
#include <regex>
#include <thread>

#include "session_fixture.h"
#include "files/snapshot.h"
#include "files/text_file.h"
#include "system_spy.h"

namespace galaxy::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;
const std::string Text = "1/2/3/4/5/6/\r\n";

std::vector<std::string> Names(const std::string& folder = ".") {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct stat Stat(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
  return st;
}

// The hidden name a save writes beside NAME: ".NAME.XXXXXX.saving~", NAME perhaps shortened.
const std::regex TemporaryName(R"(^\..*\.[A-Za-z0-9]{6}\.saving~$)");

bool IsTemporary(const std::string& path) {
  return std::regex_match(fs::path(path).filename().string(), TemporaryName);
}

// The error number behind a file operation's problem, 0 when it went well.
template <class T>
int ErrorOf(const Result<T>& result) {
  return result.problems().empty() ? 0 : result.First().error;
}

// What kind of problem stopped a file operation, none when it went well.
template <class T>
std::optional<Trouble> TroubleOf(const Result<T>& result) {
  if (result.problems().empty()) return std::nullopt;
  return result.First().trouble;
}

class SafeFileTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    spy::Reset();
  }
  void TearDown() override {
    spy::Reset();
    SessionTest::TearDown();
  }
};

TEST_F(SafeFileTest, OthersLeftoversNeverStopASaveAndNoneIsTouched) {
  WriteFile("snapshot.txt", "old");
  WriteFile("snapshot.txt.saving~", "the first writes of a killed save");
  for (int i = 1; i <= 99; ++i) WriteFile("snapshot.txt.saving" + std::to_string(i) + "~", "");
  WriteFile(".snapshot.txt.AbC123.saving~", "another program's save in progress");
  const std::vector<std::string> before = Names();
  for (const std::string& name : {std::string("snapshot.txt"), std::string("new.txt")}) {
    const std::optional<std::string> err = Said(ReplaceFile(name, Text, PipePolicy::Refuse));
    EXPECT_FALSE(err) << *err;
    EXPECT_EQ(ReadFile(name), Text);
  }
  std::vector<std::string> expected = before;
  expected.push_back("new.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);  // nothing of others removed, nothing of its own left
  EXPECT_EQ(ReadFile("snapshot.txt.saving~"), "the first writes of a killed save");
  EXPECT_EQ(ReadFile(".snapshot.txt.AbC123.saving~"), "another program's save in progress");
}

TEST_F(SafeFileTest, NamesUpToTheLengthLimitSaveWithAShortenedTemporaryName) {
  // 127 two-byte letters and one byte: 255 bytes, to be cut only between whole letters.
  std::string accented;
  for (int i = 0; i < 127; ++i) accented += "\xc3\xa9";
  accented += "x";
  const std::string names[] = {std::string(244, 'n') + ".txt", std::string(251, 'n') + ".txt",
                               accented};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    for (bool existing : {false, true}) {
      if (existing) WriteFile(name, "old");
      spy::Reset();
      const std::optional<std::string> err = Said(ReplaceFile(name, Text, PipePolicy::Refuse));
      EXPECT_FALSE(err) << *err;
      EXPECT_EQ(ReadFile(name), Text);
      EXPECT_EQ(Names(), std::vector<std::string>{name});
      const std::vector<spy::Call> calls = spy::Calls();
      ASSERT_FALSE(calls.empty());
      const std::string temp = fs::path(calls[0].path).filename().string();
      EXPECT_TRUE(IsTemporary(temp)) << temp;
      EXPECT_LE(temp.size(), 255u);
      EXPECT_EQ(temp.substr(1, 20), name.substr(0, 20));  // recognisably NAME's
      // Cut between letters, never inside one: no byte 0xc3 without its second byte.
      const std::string kept = temp.substr(1, temp.size() - 16);
      EXPECT_NE(kept.back(), '\xc3');
    }
    fs::remove(name);
  }
}

struct BrokenCall {
  const char* call;
  int error;
  bool existingOnly;  // the call is made only when a file is replaced
};

TEST_F(SafeFileTest, EveryFailedSaveRemovesItsOwnFileAndLeavesTheOldOneAsItWas) {
  const BrokenCall rows[] = {
      {"write", ENOSPC, false},
      {"fsync", EIO, false},
      {"rename", EBUSY, false},
      {"fchmod", EPERM, true},
  };
  for (const BrokenCall& row : rows) {
    for (bool existing : {false, true}) {
      if (row.existingOnly && !existing) continue;
      SCOPED_TRACE(std::string(row.call) + (existing ? ", replacing" : ", creating"));
      if (existing) WriteFile("s.txt", "old");
      const std::vector<std::string> before = Names();
      spy::Fail(row.call, 1, row.error);
      const Result<> saved = ReplaceFile("s.txt", Text, PipePolicy::Refuse);
      const std::optional<std::string> err = Said(saved);
      ASSERT_TRUE(err);
      EXPECT_EQ(*err, std::strerror(row.error));
      EXPECT_EQ(ErrorOf(saved), row.error);
      EXPECT_EQ(Names(), before);
      if (existing) {
        EXPECT_EQ(ReadFile("s.txt"), "old");
      }
      fs::remove("s.txt");
      spy::Reset();
    }
  }
}

TEST_F(SafeFileTest, TheFileIsOnDiskBeforeTheRenameAndTheRenameAfterIt) {
  const std::string folder = fs::current_path().string();
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replacing" : "creating");
    if (existing) WriteFile("s.txt", "old");
    spy::Reset();
    EXPECT_FALSE(Said(ReplaceFile("s.txt", Text, PipePolicy::Refuse)));
    std::vector<spy::Call> calls = spy::Calls();
    std::erase_if(calls, [](const spy::Call& c) { return c.name != "fsync" && c.name != "rename"; });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "fsync");
    EXPECT_TRUE(IsTemporary(calls[0].path)) << calls[0].path;
    EXPECT_EQ(calls[1].name, "rename");
    EXPECT_EQ(calls[1].path, calls[0].path);
    EXPECT_EQ(calls[1].to, folder + "/s.txt");
    EXPECT_EQ(calls[2].name, "fsync");
    EXPECT_EQ(calls[2].path, folder);
  }
}

TEST_F(SafeFileTest, AReplacedFileKeepsItsModeAndEveryLinkSeesTheNewText) {
  WriteFile("mode.txt", "old");
  ::chmod("mode.txt", 0604);
  EXPECT_FALSE(Said(ReplaceFile("mode.txt", Text, PipePolicy::Refuse)));
  EXPECT_EQ(Stat("mode.txt").st_mode & 07777, 0604u);

  // Hard links: rewritten in place, after the whole text was on disk beside it.
  WriteFile("a.txt", "old");
  ASSERT_EQ(::link("a.txt", "b.txt"), 0);
  ::chmod("a.txt", 0640);
  const ino_t inode = Stat("a.txt").st_ino;
  spy::Reset();
  EXPECT_FALSE(Said(ReplaceFile("a.txt", Text, PipePolicy::Refuse)));
  EXPECT_EQ(ReadFile("b.txt"), Text);
  EXPECT_EQ(Stat("a.txt").st_ino, inode);
  EXPECT_EQ(Stat("a.txt").st_nlink, 2u);
  EXPECT_EQ(Stat("a.txt").st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "mode.txt"}));
  std::vector<spy::Call> calls = spy::Calls();
  std::erase_if(calls, [](const spy::Call& c) { return c.name != "fsync" && c.name != "rename"; });
  ASSERT_GE(calls.size(), 2u);
  EXPECT_TRUE(IsTemporary(calls[0].path)) << calls[0].path;  // the safe copy first
  EXPECT_EQ(fs::path(calls[1].path).filename(), "a.txt");    // then the file itself
  for (const spy::Call& c : calls) EXPECT_NE(c.name, "rename");

  // A shorter text leaves nothing of the longer one behind.
  EXPECT_FALSE(Said(ReplaceFile("b.txt", "1/\r\n", PipePolicy::Refuse)));
  EXPECT_EQ(ReadFile("a.txt"), "1/\r\n");

  // Should the rewrite fail part way, the name still ends up holding the complete text.
  spy::Fail("pwrite", 1, EIO);
  const std::optional<std::string> err = Said(ReplaceFile("a.txt", Text, PipePolicy::Refuse));
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "it could not be rewritten in place (Input/output error), so a new file with "
                  "the complete text took its name; its other hard links keep the old file, which "
                  "may be damaged");
  EXPECT_EQ(ReadFile("a.txt"), Text);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "mode.txt"}));
}

TEST_F(SafeFileTest, AReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to others";
  // As root: a file of nobody stays nobody's.
  WriteFile("theirs.txt", "old");
  ASSERT_EQ(::chown("theirs.txt", Nobody, NoGroup), 0);
  EXPECT_FALSE(Said(ReplaceFile("theirs.txt", Text, PipePolicy::Refuse)));
  EXPECT_EQ(Stat("theirs.txt").st_uid, Nobody);
  EXPECT_EQ(Stat("theirs.txt").st_gid, NoGroup);
  EXPECT_EQ(ReadFile("theirs.txt"), Text);

  // As an ordinary user, in a folder open to all, a file of root's that all may write: the new
  // file could not be given to root, so the text goes into the old file and root keeps it.
  fs::create_directory("shared");
  ::chmod("shared", 0777);
  WriteFile("shared/root.txt", "old");
  ::chmod("shared/root.txt", 0666);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setresgid(NoGroup, NoGroup, NoGroup) != 0 || ::setresuid(Nobody, Nobody, Nobody) != 0)
      ::_exit(2);
    ::_exit(Said(ReplaceFile("shared/root.txt", Text, PipePolicy::Refuse)) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Stat("shared/root.txt").st_uid, 0u);
  EXPECT_EQ(Stat("shared/root.txt").st_gid, 0u);
  EXPECT_EQ(Stat("shared/root.txt").st_mode & 07777, 0666u);
  EXPECT_EQ(ReadFile("shared/root.txt"), Text);
  EXPECT_EQ(Names("shared"), std::vector<std::string>{"root.txt"});
}

TEST_F(SafeFileTest, SymbolicLinksAreFollowedAndALoopIsRefused) {
  WriteFile("real.txt", "old");
  fs::create_symlink("real.txt", "link.txt");
  EXPECT_FALSE(Said(ReplaceFile("link.txt", Text, PipePolicy::Refuse)));
  EXPECT_TRUE(fs::is_symlink("link.txt"));
  EXPECT_EQ(ReadFile("real.txt"), Text);

  fs::create_symlink("later.txt", "dangling.txt");  // names a file not yet there
  EXPECT_FALSE(Said(ReplaceFile("dangling.txt", Text, PipePolicy::Refuse)));
  EXPECT_TRUE(fs::is_symlink("dangling.txt"));
  EXPECT_EQ(ReadFile("later.txt"), Text);

  fs::create_symlink("loop2", "loop1");
  fs::create_symlink("loop1", "loop2");
  fs::create_symlink("self", "self");
  for (const char* name : {"loop1", "self"}) {
    EXPECT_EQ(Said(ReplaceFile(name, Text, PipePolicy::Refuse)), std::string(std::strerror(ELOOP))) << name;
    EXPECT_TRUE(fs::is_symlink(name)) << name;
  }
  EXPECT_EQ(Said(LoadSnapshot("loop1", PipePolicy::Refuse)), std::strerror(ELOOP));
  LineFile log;
  EXPECT_EQ(Said(log.Open("self", true, PipePolicy::Refuse)), std::string(std::strerror(ELOOP)));
  EXPECT_EQ(Names(), (std::vector<std::string>{"dangling.txt", "later.txt", "link.txt", "loop1",
                                               "loop2", "real.txt", "self"}));
}

// The error number beside each reason, for a caller that reports files by it: what the system
// said, EISDIR for a folder the program refuses itself, ENOENT for no name, 0 where all went well.
struct ErrorCase {
  const char* name;
  std::string file;
  int save;    // ReplaceFile's
  int read;    // ReadPieces's
  int log;     // LineFile::Open's
};

TEST_F(SafeFileTest, EveryFailureGivesTheSystemsErrorNumber) {
  WriteFile("plain.txt", "1/2/3/4/5/6/");
  fs::create_directory("folder");
  fs::create_symlink("loop", "loop");
  const ErrorCase cases[] = {
      {"a plain file", "plain.txt", 0, 0, 0},
      {"a file not there", "new.txt", 0, ENOENT, 0},
      {"a folder not there", "no/x.txt", ENOENT, ENOENT, ENOENT},
      {"under a plain file", "plain.txt/x", ENOTDIR, ENOTDIR, ENOTDIR},
      {"a folder", "folder", EISDIR, EISDIR, EISDIR},
      {"a link to itself", "loop", ELOOP, ELOOP, ELOOP},
      {"no name", "", ENOENT, ENOENT, ENOENT},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<> read =
        ReadPieces(c.file, PipePolicy::Refuse, 1 << 20, [](std::string_view) { return true; });
    EXPECT_EQ(ErrorOf(read), c.read) << Said(read).value_or("read");
    EXPECT_EQ(ErrorOf(LoadSnapshot(c.file, PipePolicy::Refuse)), c.read);
    const Result<> save = ReplaceFile(c.file, Text, PipePolicy::Refuse);
    const std::optional<std::string> saved = Said(save);
    EXPECT_EQ(ErrorOf(save), c.save) << saved.value_or("saved");
    EXPECT_EQ(saved.has_value(), c.save != 0);
    LineFile log;
    const Result<> open = log.Open(c.file, true, PipePolicy::Refuse);
    const std::optional<std::string> opened = Said(open);
    EXPECT_EQ(ErrorOf(open), c.log) << opened.value_or("opened");
    EXPECT_EQ(opened.has_value(), c.log != 0);
    fs::remove("new.txt");
  }
  // A device that takes nothing: the save and the log's line say so by number too.
  const Result<> save = ReplaceFile("/dev/full", Text, PipePolicy::Refuse);
  EXPECT_TRUE(Said(save));
  EXPECT_EQ(ErrorOf(save), ENOSPC);
  LineFile log;
  ASSERT_FALSE(Said(log.Open("/dev/full", true, PipePolicy::Refuse)));
  const Result<> line = log.WriteLine("line\r\n");
  EXPECT_TRUE(Said(line));
  EXPECT_EQ(ErrorOf(line), ENOSPC);
  // The log opens again after a failure, with no error number left over.
  const Result<> again = log.Open("plain.txt", true, PipePolicy::Refuse);
  EXPECT_FALSE(Said(again));
  EXPECT_EQ(ErrorOf(again), 0);
}

// Files whose reading must end however much they hold.
struct BoundCase {
  const char* name;
  std::function<std::string()> prepare;  // gives the file name
  std::optional<Trouble> trouble;  // none: it loads
  const char* reason;
};

TEST_F(SafeFileTest, AnInputBeyondTheLimitOrWithoutEndIsRefused) {
  const BoundCase cases[] = {
      {"endless", [] { return std::string("/dev/zero"); }, Trouble::BadInput,
       "it is larger than 64 MiB"},
      {"5 GB, sparse",
       [] {
         WriteFile("sparse.txt", "");
         fs::resize_file("sparse.txt", 5ull << 30);
         return std::string("sparse.txt");
       },
       Trouble::BadInput, "it is larger than 64 MiB"},
      {"one byte too many",
       [] {
         WriteFile("over.txt", "");
         fs::resize_file("over.txt", SnapshotSizeLimit + 1);
         return std::string("over.txt");
       },
       Trouble::BadInput, "it is larger than 64 MiB"},
      {"exactly the limit, no slash",
       [] {
         WriteFile("limit.txt", "");
         fs::resize_file("limit.txt", SnapshotSizeLimit);
         return std::string("limit.txt");
       },
       std::nullopt, ""},
      {"nothing at all", [] { return std::string("/dev/null"); }, Trouble::BadInput,
       "it is empty"},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.prepare();
    for (PipePolicy pipes : {PipePolicy::Refuse, PipePolicy::Wait}) {
      const Result<Snapshot> load = LoadSnapshot(name, pipes);
      EXPECT_EQ(TroubleOf(load), c.trouble);
      EXPECT_EQ(Said(load).value_or(""), c.reason);
      if (!c.trouble) {
        ASSERT_TRUE(load.has_value());
        EXPECT_EQ(load->stars, 0);
      }
    }
  }
}

// What a read that cannot go on tells its caller, who words it for what the file was for.
TEST_F(SafeFileTest, AReadThatStopsSaysWhatKindOfTroubleAndWhy) {
  WriteFile("four.txt", "1234");
  fs::create_directory("folder");
  struct Case {
    const char* file;
    std::uint64_t limit;
    std::optional<Trouble> trouble;
    std::string phrase;
    int error;
  };
  const Case cases[] = {
      {"four.txt", 4, std::nullopt, "", 0},
      {"four.txt", 3, Trouble::FileTooLarge, "it is larger than 3 bytes", 0},
      {"new.txt", 4, Trouble::FileMissing, "it does not exist", ENOENT},
      {"no/new.txt", 4, Trouble::FileNotRead, "its folder does not exist", ENOENT},
      {"folder", 4, Trouble::FileNotRead, "it is a folder", EISDIR},
      {"", 4, Trouble::FileNotRead, "no file name given", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" at most ") + std::to_string(c.limit));
    std::string got;
    const Result<> read = ReadPieces(c.file, PipePolicy::Refuse, c.limit, [&](std::string_view piece) {
      got += piece;
      return true;
    });
    EXPECT_EQ(TroubleOf(read), c.trouble);
    EXPECT_EQ(Said(read).value_or(""), c.phrase);
    EXPECT_EQ(ErrorOf(read), c.error);
    EXPECT_EQ(read.has_value(), !c.trouble);
    if (!c.trouble) {
      EXPECT_EQ(got, "1234");
    }
  }
  // A taker that has seen enough ends the read without a problem.
  int pieces = 0;
  EXPECT_TRUE(ReadPieces("four.txt", PipePolicy::Refuse, 4, [&](std::string_view) {
                ++pieces;
                return false;
              }).ok());
  EXPECT_EQ(pieces, 1);
}

TEST_F(SafeFileTest, AFileChangedWhileItIsReadIsRefused) {
  const std::string stars = "1/2/3/4/5/6/\r\n";
  std::string big;
  for (int i = 0; i < 9000; ++i) big += stars;  // two pieces of 64 KiB
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
  };
  const Case cases[] = {
      {"grown",
       [] {
         std::ofstream more("s.txt", std::ios::app | std::ios::binary);
         more << "7/8/9/";
       }},
      {"cut short", [] { fs::resize_file("s.txt", 1000); }},
      {"rewritten in place, same size",
       [] {
         // As a copy over it would: the same bytes, a later modification time.
         const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 100, 0}};
         utimensat(AT_FDCWD, "s.txt", later, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("s.txt", big);
    int pieces = 0;
    const Result<> read = ReadPieces("s.txt", PipePolicy::Refuse, SnapshotSizeLimit,
                                     [&](std::string_view) {
                                       if (++pieces == 1) c.meanwhile();
                                       return true;
                                     });
    EXPECT_EQ(TroubleOf(read), Trouble::FileChanged);
  }
  // Untouched, the same file reads; a replacement by rename (our own saves) leaves the file
  // being read as it was.
  WriteFile("s.txt", big);
  EXPECT_EQ(TroubleOf(LoadSnapshot("s.txt", PipePolicy::Refuse)), std::nullopt);
  int pieces = 0;
  const Result<> replaced = ReadPieces("s.txt", PipePolicy::Refuse, SnapshotSizeLimit,
                                       [&](std::string_view) {
                                         if (++pieces == 1) {
                                           EXPECT_FALSE(Said(ReplaceFile("s.txt", stars, PipePolicy::Refuse)));
                                         }
                                         return true;
                                       });
  EXPECT_EQ(TroubleOf(replaced), std::nullopt);
}

long StatusKiB(const std::string& key) {
  std::istringstream in(ReadFile("/proc/self/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

TEST_F(SafeFileTest, ReadingTakesBoundedMemoryWhateverTheInput) {
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // the peak resident size starts again from the present one
    if (!reset.flush()) GTEST_SKIP() << "the peak memory cannot be reset here";
  }
  const long before = StatusKiB("VmRSS:");
  const Result<Snapshot> load = LoadSnapshot("/dev/zero", PipePolicy::Refuse);
  const long peak = StatusKiB("VmHWM:");
  EXPECT_EQ(Said(load), "it is larger than 64 MiB");
  // The limit's 64 MiB, doubled by copying while the field grows, and the sanitizers' share.
  EXPECT_LT(peak - before, 512 * 1024) << "KiB";
}

// A pipe refused by the windows' calls, promptly, whether or not a program is at its other end.
TEST_F(SafeFileTest, APipeOrSocketIsRefusedAtOnceWhenWaitingIsNotAllowed) {
  const Deadline deadline(30);
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "socket");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(sock, 1), 0);
  struct Target {
    const char* name;
    const char* reason;
  } const targets[] = {{"fifo", "it is a pipe (FIFO)"}, {"socket", "it is a socket"}};
  for (bool peer : {false, true}) {
    // The test itself at the far end, without waiting: both ends open at once.
    const int far = peer ? ::open("fifo", O_RDWR | O_NONBLOCK) : -1;
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(t.name) + (peer ? ", with a program at the other end" : ""));
      EXPECT_EQ(Said(ReplaceFile(t.name, Text, PipePolicy::Refuse)), std::string(t.reason));
      const Result<Snapshot> load = LoadSnapshot(t.name, PipePolicy::Refuse);
      EXPECT_EQ(TroubleOf(load), Trouble::FileNotRead);
      EXPECT_EQ(Said(load), t.reason);
      for (bool append : {false, true}) {
        LineFile log;
        EXPECT_EQ(Said(log.Open(t.name, append, PipePolicy::Refuse)), std::string(t.reason));
        EXPECT_FALSE(log.IsOpen());
      }
    }
    if (far >= 0) ::close(far);
  }
  ::close(sock);
  EXPECT_TRUE(fs::is_fifo("fifo"));
}

// Reads everything from the FIFO as a program at its other end would.
std::string ReadAll(const char* name) {
  const int fd = ::open(name, O_RDONLY);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

TEST_F(SafeFileTest, APipeIsWaitedForWhenWaitingIsAllowed) {
  const Deadline deadline(60);
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  std::string got;
  std::thread reader([&] { got = ReadAll("fifo"); });
  EXPECT_FALSE(Said(ReplaceFile("fifo", Text, PipePolicy::Wait)));
  reader.join();
  EXPECT_EQ(got, Text);

  reader = std::thread([&] { got = ReadAll("fifo"); });
  {
    LineFile log;
    EXPECT_FALSE(Said(log.Open("fifo", /*append=*/true, PipePolicy::Wait)));
    EXPECT_FALSE(Said(log.WriteLine("1/=\r\n")));
    EXPECT_FALSE(Said(log.WriteLine("2/=\r\n")));
  }
  reader.join();
  EXPECT_EQ(got, "1/=\r\n2/=\r\n");

  std::thread writer([] {
    const int fd = ::open("fifo", O_WRONLY);
    EXPECT_EQ(::write(fd, Text.data(), Text.size()), static_cast<ssize_t>(Text.size()));
    ::close(fd);
  });
  const Result<Snapshot> load = LoadSnapshot("fifo", PipePolicy::Wait);
  writer.join();
  ASSERT_TRUE(load.has_value()) << Said(load).value_or("");
  EXPECT_EQ(load->values, (std::vector<double>{1, 2, 3, 4, 5, 6}));

  // A writer that never stops is cut off at the limit.
  ::sighandler_t old = ::signal(SIGPIPE, SIG_IGN);
  writer = std::thread([] {
    const int fd = ::open("fifo", O_WRONLY);
    const std::string block(1 << 16, '7');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  });
  EXPECT_EQ(Said(LoadSnapshot("fifo", PipePolicy::Wait)), "it is larger than 64 MiB");
  writer.join();
  ::signal(SIGPIPE, old);
}

struct ContinueCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file yet
  bool append;
  std::string after;
};

TEST_F(SafeFileTest, AContinuedLogNeverGluesALineOntoAnother) {
  const std::string line = "169/1/2/3/4/5/=\r\n";
  const ContinueCase cases[] = {
      {"a line cut off by a kill", std::string("1.5/-2"), true, "1.5/-2\r\n" + line},
      {"cut between CR and LF", std::string("1/=\r"), true, "1/=\r\n" + line},
      {"complete lines", std::string("1/=\r\n"), true, "1/=\r\n" + line},
      {"an empty file", std::string(), true, line},
      {"no file yet", std::nullopt, true, line},
      {"started anew", std::string("1.5/-2"), false, line},
  };
  for (const ContinueCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("galaxy.txt");
    if (c.before) WriteFile("galaxy.txt", *c.before);
    LineFile log;
    const std::optional<std::string> err = Said(log.Open("galaxy.txt", c.append, PipePolicy::Refuse));
    EXPECT_FALSE(err) << *err;
    EXPECT_FALSE(Said(log.WriteLine(line)));
    log.Close();
    EXPECT_EQ(ReadFile("galaxy.txt"), c.after);
  }
}

TEST_F(SafeFileTest, ALogKnowsItsFileUnderEveryName) {
  fs::create_directory("sub");
  LineFile log;
  EXPECT_FALSE(log.Holds("galaxy.txt"));  // not open
  ASSERT_FALSE(Said(log.Open("galaxy.txt", false, PipePolicy::Refuse)));
  fs::create_symlink("galaxy.txt", "link.txt");
  fs::create_hard_link("galaxy.txt", "hard.txt");
  WriteFile("other.txt", "");
  for (const char* name : {"galaxy.txt", "./galaxy.txt", "sub/../galaxy.txt", "link.txt", "hard.txt"})
    EXPECT_TRUE(log.Holds(name)) << name;
  for (const char* name : {"other.txt", "missing.txt", "sub", ""}) EXPECT_FALSE(log.Holds(name)) << name;
}

// A child process that holds `name` as a log, a replacement or a claimed video name until told
// to let go: another run, as far as this process can tell.
class OtherRun {
 public:
  OtherRun(const std::string& name, bool log) {
    int ready[2], go[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(go), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      {
        LineFile file;
        Replacement replacement;
        const bool held = log ? !Said(file.Open(name, false, PipePolicy::Refuse))
                              : !Said(replacement.Begin(name, /*claim=*/true));
        if (held && log) (void)file.WriteLine("its line=\r\n");
        char c = held ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(go[0], &c, 1);
      }  // as a run that ends: its files closed, an unfinished replacement abandoned
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    close(ready[0]);
  }
  ~OtherRun() {
    close(go_);
    waitpid(pid_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

TEST_F(SafeFileTest, AFileAnotherRunWritesIsRefusedUntouched) {
  const std::string held =
      "it is being written by another galaxy run (process ";
  {
    WriteFile("log.txt", "");
    OtherRun other("log.txt", true);
    const std::string says = held + std::to_string(other.Pid()) + ")";
    LineFile log;
    EXPECT_EQ(Said(log.Open("log.txt", false, PipePolicy::Refuse)).value_or("opened"), says);
    const Result<> continued = log.Open("log.txt", true, PipePolicy::Refuse);
    EXPECT_EQ(Said(continued).value_or("opened"), says);
    EXPECT_EQ(ErrorOf(continued), EWOULDBLOCK);  // the error number a caller (the module) is given
    EXPECT_EQ(TroubleOf(continued), Trouble::FileHeld);
    const Result<> saved = ReplaceFile("log.txt", "a snapshot", PipePolicy::Refuse);
    EXPECT_EQ(Said(saved).value_or("saved"), says);
    EXPECT_EQ(ErrorOf(saved), EWOULDBLOCK);
    Replacement video;
    const Result<> begun = video.Begin("log.txt", true);
    EXPECT_EQ(Said(begun).value_or("begun"), says);
    EXPECT_EQ(ErrorOf(begun), EWOULDBLOCK);
    EXPECT_EQ(ReadFile("log.txt"), "its line=\r\n");  // not emptied, nothing added
  }
  {
    // A name claimed before it exists (a video being made) is held as well.
    OtherRun other("new.mkv", false);
    const std::string says = held + std::to_string(other.Pid()) + ")";
    LineFile log;
    EXPECT_EQ(Said(log.Open("new.mkv", false, PipePolicy::Refuse)).value_or("opened"), says);
    Replacement video;
    EXPECT_EQ(Said(video.Begin("new.mkv", true)).value_or("begun"), says);
    EXPECT_TRUE(fs::exists("new.mkv"));
  }
  // Let go (the other run ended without making its video): its empty claim is gone, and the
  // file is free again.
  EXPECT_FALSE(fs::exists("new.mkv"));
  LineFile log;
  EXPECT_FALSE(Said(log.Open("log.txt", true, PipePolicy::Refuse)));
  // This process's own second descriptor on a file it holds is no other run.
  LineFile again;
  EXPECT_FALSE(Said(again.Open("log.txt", true, PipePolicy::Refuse)));
  EXPECT_FALSE(Said(ReplaceFile("other.txt", "text", PipePolicy::Refuse)));
}

}  // namespace
}  // namespace galaxy::testing
