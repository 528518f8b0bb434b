// File faults, one row each, through the session and through batch mode. Rows about permissions
// need an ordinary user (root may write anywhere); CTest runs this program as "nobody" when it is
// started as root, and the rows skip themselves when they still run as root.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <sstream>

#include "app/batch.h"
#include "files/snapshot.h"
#include "session_fixture.h"

namespace galaxy::testing {
namespace {

// Runs one table of file faults twice, once through the session's own operations and once through
// RunBatch with command line arguments. A row's prepare sets up its files first, then its Op picks
// the operation that is given the target. Where says has text, the operation must fail with that
// text, in the session as a single message; where it is empty, the operation must succeed and then
// pass the row's check. Around the operation the tests also compare what a fault must leave alone:
// the session's state for saves and opens, and the snapshot in the folder "ro".
enum class Op { SaveState, NewGalaxyLog, SetFilename, OpenState };

// Rows are filled by position, so a new field belongs at the end with a default, or every row
// shifts. The target is a bare pointer, so its text must outlive the table, as literals and the
// global LongName do.
struct FaultRow {
  const char* name;
  Op op;
  const char* target;  // the file name given
  std::function<void()> prepare;
  const char* says;    // what the message says; empty: the operation succeeds
  // The status RunBatch must return: in the table 0 goes with success, 1 with a failed save or
  // log, and 2 with a snapshot that cannot be opened.
  int batchStatus;
  // -1 leaves the number unchecked, while 0 is a real expectation: a file without a slash loads no
  // star.
  int starsLoaded = -1;  // for loads that succeed
  bool needsUser = false;
  std::function<void()> check = [] {};  // after an operation that succeeds
};

// GoogleTest finds this by argument type when it prints a parameter; otherwise it would dump the
// bytes of the struct.
void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

// Gives n stars of six fields each, counting up and starting over after 96, so StarsText(3) is 0/
// to 17/ and a line end.
std::string StarsText(int n) {
  std::string s;
  for (int i = 0; i < 6 * n; ++i) s += std::to_string(i % 97) + "/";
  return s + "\r\n";
}

// Names of 255 bytes, the longest a folder entry can have.
const std::string LongName = std::string(251, 'n') + ".txt";

// Matches ".saving" anywhere in the name, which covers numbered leftovers and hidden ones alike;
// each match adds 1 to the sum.
size_t SavingFiles() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("."))
    n += e.path().filename().string().find(".saving") != std::string::npos;
  return n;
}

// The first link dangles until the second exists; from then on resolving either name goes round
// until the system gives up.
void SymlinkLoop() {
  std::filesystem::create_symlink("loop2", "loop1");
  std::filesystem::create_symlink("loop1", "loop2");
}

// The snapshot has to be written before the write permission goes. Read and exec remain, so the
// tests can still find and read it, but no entry can be created, renamed or removed in the folder.
void ReadOnlyFolderWithSnapshot() {
  std::filesystem::create_directory("ro");
  WriteFile("ro/snapshot.txt", "1/2/3/4/5/6/\r\n");
  std::filesystem::permissions("ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
}

const FaultRow Rows[] = {
    {"save: missing folder", Op::SaveState, "nowhere/snapshot.txt", [] {}, "No such file or directory", 1},
    {"save: read-only folder", Op::SaveState, "ro/snapshot.txt", ReadOnlyFolderWithSnapshot, "Permission denied", 1, -1, true},
    {"save: read-only file", Op::SaveState, "ro/snapshot.txt",
     [] {
       ReadOnlyFolderWithSnapshot();
       // The folder is made writable again so that only the file's own mode can cause the refusal.
       // Replacing a file by a rename asks for no write permission on the file itself, so this row
       // holds a save to respecting that mode.
       std::filesystem::permissions("ro", std::filesystem::perms::owner_all);
       std::filesystem::permissions("ro/snapshot.txt", std::filesystem::perms::owner_read);
     },
     "Permission denied", 1, -1, true},
    {"save: a folder", Op::SaveState, "folder", [] { std::filesystem::create_directory("folder"); }, "it is a folder", 1},
    {"save: full disk", Op::SaveState, "/dev/full", [] {}, "No space left on device", 1},
    {"log: missing folder", Op::NewGalaxyLog, "nowhere/galaxy.txt", [] {}, "No such file or directory", 1},
    {"log: read-only folder", Op::NewGalaxyLog, "ro/galaxy.txt", ReadOnlyFolderWithSnapshot, "Permission denied", 1, -1, true},
    {"log: an existing log in a read-only folder", Op::NewGalaxyLog, "ro/galaxy.txt",
     [] {
       std::filesystem::create_directory("ro");
       WriteFile("ro/galaxy.txt", "older lines=\r\n");
       // Only the folder is locked; the log keeps its own write permission. Writing it in place
       // therefore works, though no new file could be made beside it.
       std::filesystem::permissions("ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
     },
     "", 0, -1, true, [] { EXPECT_NE(ReadFile("ro/galaxy.txt"), "older lines=\r\n"); }},
    {"log: a folder", Op::NewGalaxyLog, "folder", [] { std::filesystem::create_directory("folder"); }, "it is a folder", 1},
    {"log: full disk", Op::NewGalaxyLog, "/dev/full", [] {}, "No space left on device", 1},
    {"set filename: missing folder", Op::SetFilename, "nowhere/galaxy.txt", [] {}, "No such file or directory", 1},
    {"set filename: read-only folder", Op::SetFilename, "ro/galaxy.txt", ReadOnlyFolderWithSnapshot, "Permission denied", 1, -1, true},
    {"set filename: a folder", Op::SetFilename, "folder", [] { std::filesystem::create_directory("folder"); }, "it is a folder", 1},
    {"set filename: full disk", Op::SetFilename, "/dev/full", [] {}, "No space left on device", 1},
    {"open: a folder", Op::OpenState, "folder", [] { std::filesystem::create_directory("folder"); }, "it is a folder", 2},
    {"open: unreadable", Op::OpenState, "secret.txt",
     [] {
       WriteFile("secret.txt", "1/2/3/4/5/6/\r\n");
       std::filesystem::permissions("secret.txt", std::filesystem::perms::none);
     },
     "Permission denied", 2, -1, true},
    {"open: binary garbage", Op::OpenState, "garbage.bin",
     [] { WriteFile("garbage.bin", std::string("\x7f\x45\x4c\x46\x02\x01\x00\xff/\x00\x01/", 12) + StarsText(3)); },
     "which is not a number", 2},
    {"open: 10001 stars", Op::OpenState, "big.txt", [] { WriteFile("big.txt", StarsText(10001)); },
     "it holds more than 10000 stars", 2},
    {"open: spread over lines", Op::OpenState, "lines.txt",
     [] { WriteFile("lines.txt", "1\r\n/ 2\n/3 /\r\n4/\t5/6\r\n/7/8/9/10/11/12/\r\n"); }, "", 0, 2},
    {"open: 50 MB without a slash", Op::OpenState, "noslash.txt",
     [] { WriteFile("noslash.txt", std::string(50u << 20, '7')); }, "", 0, 0},
    {"save: leftovers of killed saves", Op::SaveState, "snapshot.txt",
     [] {
       WriteFile("snapshot.txt", "1/2/3/4/5/6/\r\n");
       // i = 0 gives the name without a number, "snapshot.txt.saving~", and the rest run from
       // saving1~ to saving99~. These 100 and the hidden one below make the 101 that the check
       // expects.
       for (int i = 0; i <= 99; ++i)
         WriteFile("snapshot.txt.saving" + (i ? std::to_string(i) : std::string()) + "~", "");
       WriteFile(".snapshot.txt.Xy12Zq.saving~", "");
     },
     "", 0, -1, false,
     [] {
       EXPECT_EQ(SavingFiles(), 101u);  // the others' kept, none of its own left
       EXPECT_NE(ReadFile("snapshot.txt"), "1/2/3/4/5/6/\r\n");
     }},
    {"save: a name of 255 bytes", Op::SaveState, LongName.c_str(), [] {}, "", 0, -1, false,
     [] {
       EXPECT_EQ(ReadFile(LongName).substr(ReadFile(LongName).size() - 3), "/\r\n");
       // A name of 255 bytes leaves no room for a suffix, so a working file cannot simply be named
       // by appending to it.
       EXPECT_EQ(SavingFiles(), 0u);
     }},
    {"save: a symlink loop", Op::SaveState, "loop1", SymlinkLoop, "Too many levels of symbolic links", 1, -1,
     false, [] {}},
    {"open: a symlink loop", Op::OpenState, "loop1", SymlinkLoop, "Too many levels of symbolic links", 2},
    {"open: an input without end", Op::OpenState, "/dev/zero", [] {}, "it is larger than 64 MiB", 2},
    {"open: a sparse file of 5 GB", Op::OpenState, "sparse.txt",
     [] {
       WriteFile("sparse.txt", "");
       // Extends the file without writing its data. The ull matters: 5 * 2^30 is 5368709120,
       // beyond 32 bits.
       std::filesystem::resize_file("sparse.txt", 5ull << 30);
     },
     "it is larger than 64 MiB", 2},
    {"open: a field beyond the double range", Op::OpenState, "huge.txt",
     [] { WriteFile("huge.txt", "1/2/1e400/4/5/6/\r\n"); }, "a number too large to compute with", 2},
    {"open: a field of 5 MB of digits", Op::OpenState, "digits.txt",
     [] { WriteFile("digits.txt", "1/2/3/" + std::string(5u << 20, '4') + "/5/6/\r\n"); },
     "a number too large to compute with", 2},
};

class FaultTest : public SessionTest, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(FaultTest, ThroughTheSession) {
  const FaultRow& row = GetParam();
  if (row.needsUser && geteuid() == 0) GTEST_SKIP() << "needs an ordinary user";
  row.prepare();
  entries.logEvery = "1";
  NewGalaxy();
  Ticks(2);
  const SessionState before = State();
  // Taken after prepare and before the operation; it stays empty for rows without this file, which
  // turns the comparison at the end off.
  const std::string oldSnapshot = std::filesystem::exists("ro/snapshot.txt") ? ReadFile("ro/snapshot.txt") : "";
  switch (row.op) {
    case Op::SaveState:
      snapshotName = row.target;
      SaveState();
      break;
    case Op::NewGalaxyLog:
      Logging(true);
      entries.logFile = row.target;
      Note(session->NewGalaxy(*ReadGalaxyEntries(entries), answers));
      // With a log line due every frame, these ticks would bring out a fault that is reported
      // again each time, and the count of one message below would fail.
      Ticks(3);
      break;
    case Op::SetFilename:
      Logging(true);
      entries.logFile = row.target;
      SetLogFile();
      Ticks(3);
      break;
    case Op::OpenState:
      snapshotName = row.target;
      OpenState();
      break;
  }
  if (*row.says == '\0') {
    // The streamed messages[0] is evaluated only when the expectation fails, so an empty list is
    // never indexed.
    EXPECT_TRUE(messages.empty()) << messages[0];
    if (row.starsLoaded >= 0) {
      // lastStar is an index: 2 stars loaded means 1, and none means -1.
      EXPECT_EQ(session->Stars().lastStar, row.starsLoaded - 1);
    }
    row.check();
    return;
  }
  // ASSERT rather than EXPECT, because the next line reads messages[0].
  ASSERT_EQ(messages.size(), 1u) << "one clear message, once";
  EXPECT_NE(messages[0].find(row.says), std::string::npos) << messages[0];
  // The log operations are left out since their ticks, or the new galaxy, change the state in any
  // case.
  if (row.op == Op::SaveState || row.op == Op::OpenState) {
    EXPECT_TRUE(State() == before);
  }
  if (row.op == Op::NewGalaxyLog) {
    EXPECT_TRUE(session->FramesOn());  // the galaxy starts anyway
  }
  if (!oldSnapshot.empty()) {
    EXPECT_EQ(ReadFile("ro/snapshot.txt"), oldSnapshot);
  }
}

// Runs the same rows as arguments for two frames. A log set on a running galaxy has its
// counterpart in opening ok.txt together with --log, whereas the new galaxy row passes --log
// alone.
TEST_P(FaultTest, ThroughBatchMode) {
  const FaultRow& row = GetParam();
  if (row.needsUser && geteuid() == 0) GTEST_SKIP() << "needs an ordinary user";
  row.prepare();
  WriteFile("ok.txt", "1/2/3/4/5/6/\r\n");
  std::vector<std::string> args = {"--batch", "--frames", "2"};
  switch (row.op) {
    case Op::SaveState: args.insert(args.end(), {"--save", row.target}); break;
    case Op::NewGalaxyLog: args.insert(args.end(), {"--log", row.target, "--log-every", "1"}); break;
    case Op::SetFilename: args.insert(args.end(), {"--open", "ok.txt", "--log", row.target, "--log-every", "1"}); break;
    case Op::OpenState: args.insert(args.end(), {"--open", row.target}); break;
  }
  const std::string oldSnapshot = std::filesystem::exists("ro/snapshot.txt") ? ReadFile("ro/snapshot.txt") : "";
  std::ostringstream out, err;
  EXPECT_EQ(RunBatch(args, out, err), row.batchStatus) << err.str();
  // An empty says is found at position 0 of any text, so this line demands nothing of rows that
  // succeed; their status and output are checked instead.
  EXPECT_NE(err.str().find(row.says), std::string::npos) << err.str();
  if (row.batchStatus == 0) {
    const std::string stars = row.starsLoaded >= 0 ? std::to_string(row.starsLoaded) + " stars left" : "";
    // rfind from position 0 tests for a prefix: "2 frames, 2 stars left" for a row that loads 2
    // stars, just "2 frames, " where the number is unchecked.
    EXPECT_EQ(out.str().rfind("2 frames, " + stars, 0), 0u) << out.str();
    row.check();
  }
  if (!oldSnapshot.empty()) {
    EXPECT_EQ(ReadFile("ro/snapshot.txt"), oldSnapshot);
  }
}

// GoogleTest accepts only letters, digits and underscores here, so "save: a folder" becomes
// save__a_folder. Row names must stay distinct after this replacement, since duplicate test names
// are refused.
std::string RowName(const ::testing::TestParamInfo<FaultRow>& info) {
  std::string n;
  // The cast keeps isalnum defined for bytes that are negative as plain char.
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTest, ::testing::ValuesIn(Rows), RowName);

}  // namespace
}  // namespace galaxy::testing
