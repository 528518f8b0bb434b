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

enum class Op { SaveState, NewGalaxyLog, SetFilename, OpenState };

struct FaultRow {
  const char* name;
  Op op;
  const char* target;  // the file name given
  std::function<void()> prepare;
  const char* says;    // what the message says; empty: the operation succeeds
  int batchStatus;
  int starsLoaded = -1;  // for loads that succeed
  bool needsUser = false;
};

void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

std::string StarsText(int n) {
  std::string s;
  for (int i = 0; i < 6 * n; ++i) s += std::to_string(i % 97) + "/";
  return s + "\r\n";
}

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
       std::filesystem::permissions("ro", std::filesystem::perms::owner_all);
       std::filesystem::permissions("ro/snapshot.txt", std::filesystem::perms::owner_read);
     },
     "Permission denied", 1, -1, true},
    {"save: a folder", Op::SaveState, "folder", [] { std::filesystem::create_directory("folder"); }, "it is a folder", 1},
    {"save: full disk", Op::SaveState, "/dev/full", [] {}, "No space left on device", 1},
    {"log: missing folder", Op::NewGalaxyLog, "nowhere/galaxy.txt", [] {}, "No such file or directory", 1},
    {"log: read-only folder", Op::NewGalaxyLog, "ro/galaxy.txt", ReadOnlyFolderWithSnapshot, "Permission denied", 1, -1, true},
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
  const std::string oldSnapshot = std::filesystem::exists("ro/snapshot.txt") ? ReadFile("ro/snapshot.txt") : "";
  switch (row.op) {
    case Op::SaveState:
      snapshotName = row.target;
      SaveState();
      break;
    case Op::NewGalaxyLog:
      Logging(true);
      entries.logFile = row.target;
      Note(session->NewGalaxy(entries, answers));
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
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(session->Stars().lastStar, row.starsLoaded - 1);
    return;
  }
  ASSERT_EQ(messages.size(), 1u) << "one clear message, once";
  EXPECT_NE(messages[0].find(row.says), std::string::npos) << messages[0];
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
  EXPECT_NE(err.str().find(row.says), std::string::npos) << err.str();
  if (row.batchStatus == 0) {
    EXPECT_EQ(out.str().rfind("2 frames, " + std::to_string(row.starsLoaded) + " stars left", 0), 0u)
        << out.str();
  }
  if (!oldSnapshot.empty()) {
    EXPECT_EQ(ReadFile("ro/snapshot.txt"), oldSnapshot);
  }
}

std::string RowName(const ::testing::TestParamInfo<FaultRow>& info) {
  std::string n;
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTest, ::testing::ValuesIn(Rows), RowName);

}  // namespace
}  // namespace galaxy::testing
