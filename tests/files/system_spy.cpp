#include "system_spy.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>

namespace galaxy::testing::spy {
namespace {

struct Plan {
  std::string name;
  int nth = 0;
  int error = 0;
};

std::mutex lock;
std::vector<Call> calls;
std::vector<Plan> plans;

std::string FdPath(int fd) {
  char link[64], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  return n < 0 ? std::string() : std::string(path, static_cast<size_t>(n));
}

std::string Absolute(const char* path) {
  if (path[0] == '/') return path;
  char cwd[PATH_MAX];
  return std::string(::getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + path;
}

// Records the call (unless `quiet`) and returns the error planned for it, or 0.
int Enter(const char* name, std::string path, std::string to = {}, bool quiet = false) {
  std::lock_guard<std::mutex> hold(lock);
  if (!quiet) calls.push_back({name, std::move(path), std::move(to)});
  for (auto it = plans.begin(); it != plans.end(); ++it) {
    if (it->name != name || --it->nth > 0) continue;
    const int error = it->error;
    plans.erase(it);
    return error;
  }
  return 0;
}

template <typename F>
F* Real(const char* name) {
  return reinterpret_cast<F*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void Reset() {
  std::lock_guard<std::mutex> hold(lock);
  calls.clear();
  plans.clear();
}

std::vector<Call> Calls() {
  std::lock_guard<std::mutex> hold(lock);
  return calls;
}

void Fail(const std::string& name, int nth, int error) {
  std::lock_guard<std::mutex> hold(lock);
  plans.push_back({name, nth, error});
}

}  // namespace galaxy::testing::spy

using galaxy::testing::spy::Absolute;
using galaxy::testing::spy::Enter;
using galaxy::testing::spy::FdPath;
using galaxy::testing::spy::Real;

// Only the calls whose planned failure is tested need their paths; write and pwrite are counted
// quietly, since gtest's own output goes through the C library, not through these.
extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  static auto* real = Real<ssize_t(int, const void*, size_t)>("write");
  if (fd > 2) {
    if (const int error = Enter("write", {}, {}, true)) {
      errno = error;
      return -1;
    }
  }
  return real(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static auto* real = Real<ssize_t(int, const void*, size_t, off_t)>("pwrite");
  if (const int error = Enter("pwrite", {}, {}, true)) {
    errno = error;
    return -1;
  }
  return real(fd, data, size, offset);
}

int fsync(int fd) {
  static auto* real = Real<int(int)>("fsync");
  if (const int error = Enter("fsync", FdPath(fd))) {
    errno = error;
    return -1;
  }
  return real(fd);
}

int rename(const char* from, const char* to) {
  static auto* real = Real<int(const char*, const char*)>("rename");
  if (const int error = Enter("rename", Absolute(from), Absolute(to))) {
    errno = error;
    return -1;
  }
  return real(from, to);
}

int fchown(int fd, uid_t owner, gid_t group) {
  static auto* real = Real<int(int, uid_t, gid_t)>("fchown");
  if (const int error = Enter("fchown", FdPath(fd))) {
    errno = error;
    return -1;
  }
  return real(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
  static auto* real = Real<int(int, mode_t)>("fchmod");
  if (const int error = Enter("fchmod", FdPath(fd))) {
    errno = error;
    return -1;
  }
  return real(fd, mode);
}

}  // extern "C"
