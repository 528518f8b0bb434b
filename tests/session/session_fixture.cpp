/*
 * Gives each session test a folder of its own as the working directory and takes the copies that
 * "nothing changed" checks compare. SetUp enters the folder before it makes the session, and
 * TearDown destroys the session before it leaves and removes the folder.
 */
#include "session_fixture.h"

#include "files/snapshot.h"

namespace galaxy::testing {

bool SessionState::operator==(const SessionState& o) const {
  // Bytes are compared, so a NaN equals a NaN with the same bits, which == would deny, and 0
  // differs from -0.
  return std::memcmp(&stars->cols, &o.stars->cols, sizeof stars->cols) == 0 &&
         std::memcmp(&stars->lastStar, &o.stars->lastStar, sizeof(double)) == 0 &&
         run.Gravity == o.run.Gravity && run.Hours == o.run.Hours &&
         run.LastTick == o.run.LastTick && run.Zoom == o.run.Zoom && run.ViewX == o.run.ViewX &&
         run.ViewY == o.run.ViewY && run.Status == o.run.Status && run.FrameNo == o.run.FrameNo &&
         run.DefFile == o.run.DefFile && run.SaveFreq == o.run.SaveFreq &&
         run.SaveCountdown == o.run.SaveCountdown && framesOn == o.framesOn &&
         snapshotText == o.snapshotText;
}

void SessionTest::SetUp() {
  old_ = std::filesystem::current_path();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterised tests have a "/" in their names: one folder per test, not a tree.
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  // The process id keeps test programs running at the same time out of each other's folders.
  dir_ = std::filesystem::temp_directory_path() /
         ("galaxy-test-" + std::to_string(getpid()) + "-" + name);
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  std::filesystem::current_path(dir_);
  // The session calls back for the time, so a test moves time by assigning to clock.
  session = std::make_unique<Session>([this] { return clock; });
}

void SessionTest::TearDown() {
  session.reset();
  std::filesystem::current_path(old_);
  // Tests may leave read-only folders and unreadable files behind; open them up to remove them.
  std::error_code ec;
  // Links are passed over because permissions() follows them and would change a target outside the
  // folder.
  for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ec);
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(dir_, ec);
}

SessionState SessionTest::State() const {
  SessionState s;
  s.stars = std::make_unique<StarTable>(session->Stars());
  s.run = session->Run();
  s.framesOn = session->FramesOn();
  s.snapshotText = SnapshotText(session->Stars());
  return s;
}

}  // namespace galaxy::testing
