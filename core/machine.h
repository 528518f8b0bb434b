#pragma once
// What the physics needs of the machine it runs on: the cores it may use, the floating-point
// environment its bits assume, and an MPFR that threads may share.
#include <string>
#include <string_view>
#include <vector>

namespace galaxy {

/// The cores this process may keep busy: those of its affinity mask (taskset, a container's
/// cpuset), no more than a cgroup's CPU quota grants (cpu.max, or cpu.cfs_quota_us under cgroup
/// v1), at least 1.
int UsableCores();

/// Whole CPUs a cgroup's quota grants to the process whose /proc/self/cgroup reads
/// `procSelfCgroup`, with the cgroup file systems mounted under `cgroupRoot` (/sys/fs/cgroup):
/// the smallest over its cgroup and every parent, rounded down but at least 1; 0 without a quota.
/// Rounded down, since a team larger than its quota is stopped for the rest of every period in
/// which it has used the quota up, and then each thread waits on the one stopped.
int CgroupCpuLimit(std::string_view procSelfCgroup, const std::string& cgroupRoot);

/// A cgroup folder whose CPU quota bounds the process, with the files that hold it.
struct QuotaFile {
  bool v2;             ///< cpu.max, else cgroup v1's cpu.cfs_quota_us over cpu.cfs_period_us
  std::string folder;
  std::string quota, period;
};
/// The folders CgroupCpuLimit looks at: the process's cgroups and every parent.
std::vector<QuotaFile> CgroupQuotaFiles(std::string_view procSelfCgroup,
                                        const std::string& cgroupRoot);
/// The tightest quota of `files` as they read now, as CgroupCpuLimit counts it. It allocates
/// nothing, so the team may look at it again inside its frames.
int QuotaLimit(const std::vector<QuotaFile>& files);

/// Puts the floating-point environment the pair formula's bits assume in place on this thread:
/// rounding to nearest, subnormals neither flushed to zero nor read as zero (and on arm64 NaNs
/// that keep their payload). A host program (an interpreter, a library built with fast-math
/// start-up code) may have changed it, and threads inherit it from whoever made them.
void UseExactFloatEnvironment();

/// UseExactFloatEnvironment for as long as it lives; the thread's own environment comes back
/// afterwards, so that the caller's computations go on as it had them.
class ExactFloatEnvironment {
 public:
  ExactFloatEnvironment();
  ~ExactFloatEnvironment();
  ExactFloatEnvironment(const ExactFloatEnvironment&) = delete;
  ExactFloatEnvironment& operator=(const ExactFloatEnvironment&) = delete;

 private:
  unsigned long long saved_;
};

/// Whether this thread's floating-point environment is the one UseExactFloatEnvironment sets.
bool FloatEnvironmentIsExact();

/// Why the physics cannot run with this MPFR, or empty: the threads of the step call MPFR at
/// once, which only an MPFR built thread-safe (mpfr_buildopt_tls_p) allows.
std::string MpfrRefusal();
/// The refusal for an MPFR built `threadSafe` or not.
std::string MpfrRefusal(bool threadSafe);

}  // namespace galaxy
