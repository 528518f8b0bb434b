#include "core/machine.h"

#include <mpfr.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#if defined(__linux__)
#include <sched.h>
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

// The limit of the cgroup at `dir` and of each parent up to `mount`, with `limitAt` reading one.
template <class LimitAt>
int WalkUp(const std::string& mount, std::string_view path, LimitAt limitAt) {
  int limit = 0;
  std::string p(path);
  while (!p.empty() && p.back() == '/') p.pop_back();
  for (;;) {
    limit = Tighter(limit, limitAt(mount + p));
    if (p.empty()) return limit;
    p.erase(p.rfind('/'));
  }
}

// cgroup v2: "max 100000" or "QUOTA PERIOD".
int LimitV2(const std::string& dir) {
  const std::optional<std::string> text = ReadFile(dir + "/cpu.max");
  if (!text || text->rfind("max", 0) == 0) return 0;
  const size_t space = text->find(' ');
  if (space == std::string::npos) return 0;
  return Cpus(Number(*text), Number(std::string_view(*text).substr(space + 1)));
}

// cgroup v1: cpu.cfs_quota_us (-1: none) over cpu.cfs_period_us.
int LimitV1(const std::string& dir) {
  const std::optional<std::string> quota = ReadFile(dir + "/cpu.cfs_quota_us");
  const std::optional<std::string> period = ReadFile(dir + "/cpu.cfs_period_us");
  if (!quota || !period) return 0;
  return Cpus(Number(*quota), Number(*period));
}

}  // namespace

int CgroupCpuLimit(std::string_view procSelfCgroup, const std::string& cgroupRoot) {
  int limit = 0;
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
      for (const char* mount : {"", "/unified"})
        limit = Tighter(limit, WalkUp(cgroupRoot + mount, path, LimitV2));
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
        limit = Tighter(limit, WalkUp(cgroupRoot + mount, path, LimitV1));
  }
  return limit;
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
  if (const std::optional<std::string> cgroup = ReadFile("/proc/self/cgroup"))
    cores = Tighter(cores, CgroupCpuLimit(*cgroup, "/sys/fs/cgroup"));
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
