#include "files/lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace galaxy {
namespace {

// The process holding a whole-file lock on the file (device, inode), from the system's table of
// locks: lines such as "3: FLOCK  ADVISORY  WRITE 4711 08:01:1234 0 EOF".
pid_t LockHolder(dev_t dev, ino_t ino) {
  std::ifstream locks("/proc/locks");
  char where[64];
  const int n = std::snprintf(where, sizeof where, "%02x:%02x:%llu", major(dev), minor(dev),
                              static_cast<unsigned long long>(ino));
  const std::string file(where, static_cast<size_t>(n > 0 ? n : 0));
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, kind, mode, access, pid, at;
    if (!(words >> number >> kind)) continue;
    if (kind == "->") words >> kind;  // a waiter, listed under the holder
    if (!(words >> mode >> access >> pid >> at) || kind != "FLOCK" || at != file) continue;
    pid_t value = 0;
    std::from_chars(pid.data(), pid.data() + pid.size(), value);
    if (value > 0 && line.find("->") == std::string::npos) return value;
  }
  return 0;
}

Problem Held(pid_t holder) {
  std::string out = "it is being written by another galaxy run";
  if (holder > 0) out += " (process " + std::to_string(holder) + ")";
  return FileProblem(Trouble::FileHeld, std::move(out), EWOULDBLOCK);
}

}  // namespace

Result<> TakeLock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return {};  // no locks here (some network file systems)
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Held(0);
    const pid_t holder = LockHolder(st.st_dev, st.st_ino);
    // This process claimed the file already through another descriptor.
    if (holder == ::getpid()) return {};
    return Held(holder);
  }
  return {};
}

}  // namespace galaxy
