// The cores a team may use under a cgroup's CPU quota, and the refusal of an MPFR that threads
// may not share.
#include <gtest/gtest.h>

#include <mpfr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/machine.h"

namespace galaxy {
namespace {

namespace fs = std::filesystem;

// A cgroup file system in a temporary folder: files written under it by their paths.
class FakeCgroups : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/galaxy-cgroups-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(root_ + path).parent_path());
    std::ofstream(root_ + path) << text;
  }
  std::string root_;
};

TEST_F(FakeCgroups, TheTightestQuotaOfTheCgroupAndItsParentsInWholeCpus) {
  // cgroup v2, the process in /box/job: its own limit, a parent's, the root's.
  Write("/cpu.max", "max 100000\n");
  Write("/box/cpu.max", "250000 100000\n");
  Write("/box/job/cpu.max", "max 100000\n");
  // cgroup v1 (hybrid, like this machine): the cpu controller's quota and period.
  Write("/cpu,cpuacct/slice/cpu.cfs_quota_us", "300000\n");
  Write("/cpu,cpuacct/slice/cpu.cfs_period_us", "100000\n");
  Write("/cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
  Write("/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
  Write("/unified/tiny/cpu.max", "50000 100000\n");
  Write("/odd/cpu.max", "lots 100000\n");
  struct Case {
    const char* cgroup;
    int want;
  };
  const Case cases[] = {
      {"0::/box/job\n", 2},                           // 2.5 CPUs from the parent, rounded down
      {"0::/box\n", 2},                               // the cgroup's own
      {"0::/\n", 0},                                  // "max": no quota
      {"0::/elsewhere\n", 0},                         // no cpu.max files on the way
      {"0::/unified-less\n", 0},
      {"0::/tiny\n", 1},                              // hybrid v2 under unified/: half a CPU is 1
      {"0::/odd\n", 0},                               // a quota that is no number
      {"4:cpu,cpuacct:/slice\n0::/\n", 3},            // v1's quota
      {"4:cpu,cpuacct:/\n0::/\n", 0},                 // -1: none
      {"4:cpu,cpuacct:/slice\n0::/box\n", 2},         // both: the tighter
      {"9:name=systemd:/box\n4:memory:/box\n", 0},    // no cpu controller named
      {"", 0},
      {"garbage", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CgroupCpuLimit(c.cgroup, root_), c.want) << c.cgroup;
}

TEST(Machine, UsableCoresAreAtLeastOne) { EXPECT_GE(UsableCores(), 1); }

TEST(Machine, AnMpfrWithoutThreadLocalStorageIsRefusedInWords) {
  EXPECT_EQ(MpfrRefusal(true), "");
  const std::string refusal = MpfrRefusal(false);
  EXPECT_NE(refusal.find("without thread-local storage"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find(mpfr_get_version()), std::string::npos) << refusal;
  // The MPFR this test runs with is what the program runs with.
  EXPECT_EQ(MpfrRefusal(), MpfrRefusal(mpfr_buildopt_tls_p() != 0));
}

}  // namespace
}  // namespace galaxy
