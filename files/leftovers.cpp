#include "files/leftovers.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace galaxy {
namespace {

struct Marked {
  std::mutex mutex;
  std::vector<std::string> files;
  std::vector<pid_t> helpers;
};

// Never destroyed: EndAtOnce may run while static objects are being torn down.
Marked& Marks() {
  static Marked* marks = new Marked;
  return *marks;
}

}  // namespace

void MarkTemporary(const std::string& name) {
  Marked& m = Marks();
  const std::lock_guard lock(m.mutex);
  m.files.push_back(name);
}

void UnmarkTemporary(const std::string& name) {
  Marked& m = Marks();
  const std::lock_guard lock(m.mutex);
  const auto it = std::find(m.files.begin(), m.files.end(), name);
  if (it != m.files.end()) m.files.erase(it);
}

void MarkHelper(pid_t pid) {
  Marked& m = Marks();
  const std::lock_guard lock(m.mutex);
  m.helpers.push_back(pid);
}

void UnmarkHelper(pid_t pid) {
  Marked& m = Marks();
  const std::lock_guard lock(m.mutex);
  const auto it = std::find(m.helpers.begin(), m.helpers.end(), pid);
  if (it != m.helpers.end()) m.helpers.erase(it);
}

void EndAtOnce(int status) {
  Marked& m = Marks();
  // Held until the end: a save that is about to create its hidden file waits here for good.
  m.mutex.lock();
  for (const pid_t pid : m.helpers) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  for (const std::string& name : m.files) ::unlink(name.c_str());
  ::_exit(status);
}

}  // namespace galaxy
