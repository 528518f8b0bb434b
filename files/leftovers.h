#pragma once
// What a program that must end at once (a second Ctrl-C) would otherwise leave behind: the
// hidden files that saves in progress write beside their names, and the helper programs (an
// encoder) that write such files. Each is marked while it exists; EndAtOnce removes them all.
#include <sys/types.h>

#include <string>

namespace galaxy {

/// Marks `name` as a file being written that is not yet the file it is meant to become. A call
/// waits while EndAtOnce runs, so no file marked afterwards is created before the program ends.
void MarkTemporary(const std::string& name);
/// The file has been renamed into place or removed.
void UnmarkTemporary(const std::string& name);

/// Marks a helper program that writes a temporary file; EndAtOnce stops it first.
void MarkHelper(pid_t pid);
void UnmarkHelper(pid_t pid);

/// Stops every marked helper (SIGKILL, and waits for it), removes every marked file and ends the
/// program with `status`, without running destructors or flushing streams: whatever the
/// other threads were doing, only whole files remain.
[[noreturn]] void EndAtOnce(int status);

/// A temporary file marked for as long as this lives.
class TemporaryMark {
 public:
  TemporaryMark() = default;
  explicit TemporaryMark(std::string name) { Mark(std::move(name)); }
  ~TemporaryMark() { Clear(); }
  TemporaryMark(const TemporaryMark&) = delete;
  TemporaryMark& operator=(const TemporaryMark&) = delete;
  void Mark(std::string name) {
    Clear();
    name_ = std::move(name);
    MarkTemporary(name_);
  }
  void Clear() {
    if (!name_.empty()) UnmarkTemporary(name_);
    name_.clear();
  }

 private:
  std::string name_;
};

}  // namespace galaxy
