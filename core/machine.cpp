#include "core/machine.h"

#include <mpfr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace galaxy {

namespace {

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The start of a small file (a quota's numbers) into `buffer`, without allocating: the team reads
// the quotas again every second, inside frames that allocate nothing.
std::optional<std::string_view> ReadSmall(const char* path, std::array<char, 64>& buffer) {
#if defined(__linux__)
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ssize_t n;
  do n = ::read(fd, buffer.data(), buffer.size());
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) return std::nullopt;
  return std::string_view(buffer.data(), static_cast<size_t>(n));
#else
  (void)path;
  (void)buffer;
  return std::nullopt;
#endif
}

std::optional<long long> Number(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  return v;
}

// Whole CPUs of quota / period, at least 1; 0 for no quota (or one that makes no sense).
int Cpus(std::optional<long long> quota, std::optional<long long> period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) return 0;
  return static_cast<int>(std::max<long long>(*quota / *period, 1));
}

// The smaller limit, 0 standing for none.
int Tighter(int a, int b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

// The folder of the cgroup at `path` below `mount`, and of each parent up to `mount`.
void WalkUp(const std::string& mount, std::string_view path, bool v2,
            std::vector<QuotaFile>& files) {
  std::string p(path);
  while (!p.empty() && p.back() == '/') p.pop_back();
  for (;;) {
    files.push_back({v2, mount + p, {}, {}});
    if (p.empty()) return;
    p.erase(p.rfind('/'));
  }
}

// cgroup v2: "max 100000" or "QUOTA PERIOD" in cpu.max.
int LimitV2(std::string_view text) {
  if (text.rfind("max", 0) == 0) return 0;
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return 0;
  return Cpus(Number(text), Number(text.substr(space + 1)));
}

}  // namespace

std::vector<QuotaFile> CgroupQuotaFiles(std::string_view procSelfCgroup,
                                        const std::string& cgroupRoot) {
  std::vector<QuotaFile> files;
  // Lines "ID:CONTROLLERS:PATH"; cgroup v2 has "0::PATH", mounted at the root (pure v2) or at
  // unified/ (hybrid); cgroup v1's cpu controller is mounted at cpu/ or cpu,cpuacct/.
  while (!procSelfCgroup.empty()) {
    const size_t eol = procSelfCgroup.find('\n');
    std::string_view line = procSelfCgroup.substr(0, eol);
    procSelfCgroup.remove_prefix(eol == std::string_view::npos ? procSelfCgroup.size() : eol + 1);
    const size_t c1 = line.find(':');
    const size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(c1 + 1, c2 - c1 - 1);
    const std::string_view path = line.substr(c2 + 1);
    if (line.substr(0, c1) == "0" && controllers.empty()) {
      for (const char* mount : {"", "/unified"}) WalkUp(cgroupRoot + mount, path, true, files);
      continue;
    }
    bool cpu = false;
    for (std::string_view rest = controllers; !rest.empty();) {
      const size_t comma = rest.find(',');
      cpu = cpu || rest.substr(0, comma) == "cpu";
      rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    }
    if (cpu)
      for (const char* mount : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"})
        WalkUp(cgroupRoot + mount, path, false, files);
  }
  for (QuotaFile& f : files) {
    f.quota = f.folder + (f.v2 ? "/cpu.max" : "/cpu.cfs_quota_us");
    if (!f.v2) f.period = f.folder + "/cpu.cfs_period_us";
  }
  return files;
}

int QuotaLimit(const std::vector<QuotaFile>& files) {
  int limit = 0;
  std::array<char, 64> a, b;
  for (const QuotaFile& f : files) {
    const std::optional<std::string_view> quota = ReadSmall(f.quota.c_str(), a);
    if (!quota) continue;
    if (f.v2) {
      limit = Tighter(limit, LimitV2(*quota));
    } else if (const std::optional<std::string_view> period = ReadSmall(f.period.c_str(), b)) {
      limit = Tighter(limit, Cpus(Number(*quota), Number(*period)));
    }
  }
  return limit;
}

int CgroupCpuLimit(std::string_view procSelfCgroup, const std::string& cgroupRoot) {
  return QuotaLimit(CgroupQuotaFiles(procSelfCgroup, cgroupRoot));
}

int UsableCores() {
  int cores = 0;
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
#endif
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  cores = std::max(cores, 1);
#if defined(__linux__)
  // Which cgroups' files hold the quotas is found once (that allocates); their numbers are read
  // at every call, without allocating.
  static const std::vector<QuotaFile> files = [] {
    const std::optional<std::string> cgroup = ReadFile("/proc/self/cgroup");
    return cgroup ? CgroupQuotaFiles(*cgroup, "/sys/fs/cgroup") : std::vector<QuotaFile>{};
  }();
  cores = Tighter(cores, QuotaLimit(files));
#endif
  return cores;
}

// x86: MXCSR's rounding control (bits 13-14, 00 to nearest), flush-to-zero (15) and
// denormals-are-zero (6). arm64: FPCR's rounding mode (22-23, 00 to nearest), flush-to-zero (24)
// and default NaN (25). The exception masks and flags stay as they are.
#if defined(__x86_64__) || defined(__i386__)
namespace {
constexpr unsigned Inexact = (3u << 13) | (1u << 15) | (1u << 6);
unsigned long long Read() { return _mm_getcsr(); }
void Write(unsigned long long v) { _mm_setcsr(static_cast<unsigned>(v)); }
unsigned long long Exact(unsigned long long v) { return v & ~static_cast<unsigned long long>(Inexact); }
}  // namespace
#elif defined(__aarch64__)
namespace {
constexpr unsigned long long Inexact = (3ull << 22) | (1ull << 24) | (1ull << 25);
unsigned long long Read() { return __builtin_aarch64_get_fpcr64(); }
void Write(unsigned long long v) { __builtin_aarch64_set_fpcr64(v); }
unsigned long long Exact(unsigned long long v) { return v & ~Inexact; }
}  // namespace
#else
namespace {
unsigned long long Read() { return 0; }
void Write(unsigned long long) {}
unsigned long long Exact(unsigned long long v) { return v; }
}  // namespace
#endif

void UseExactFloatEnvironment() {
  const unsigned long long now = Read();
  if (Exact(now) != now) Write(Exact(now));
}

bool FloatEnvironmentIsExact() { return Exact(Read()) == Read(); }

ExactFloatEnvironment::ExactFloatEnvironment() : saved_(Read()) {
  if (Exact(saved_) != saved_) Write(Exact(saved_));
}

ExactFloatEnvironment::~ExactFloatEnvironment() {
  if (Read() != saved_) Write(saved_);
}

std::string MpfrRefusal(bool threadSafe) {
  if (threadSafe) return {};
  return std::string("the MPFR library in use (") + mpfr_get_version() +
         ") was built without thread-local storage, and the gravity step's threads call it at "
         "once. Install an MPFR built thread-safe (Debian's libmpfr6 is).";
}

std::string MpfrRefusal() { return MpfrRefusal(mpfr_buildopt_tls_p() != 0); }

}  // namespace galaxy
