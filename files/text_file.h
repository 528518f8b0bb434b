#pragma once
// Plain text files as the program reads and writes them: whole snapshots, and log lines appended
// one complete line at a time.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace galaxy {

/// Whether a call may wait on a pipe (FIFO): the windows must never freeze, so they refuse
/// pipes; batch mode waits for the other end, as a shell does.
enum class PipePolicy { Refuse, Wait };

enum class ReadFault { None, Missing, NotAFile, Unreadable };

struct FileContent {
  std::string text;
  ReadFault fault = ReadFault::None;
  std::string reason;  ///< for a fault: what the system said
};

/// The whole file. Missing means the name's folder exists but the file does not.
FileContent ReadWholeFile(const std::string& name);

/// Replaces the file's content with `content`, or leaves an existing file exactly as it was:
/// the text goes to a new file beside it, which is renamed over the old one once complete.
/// Devices and pipes are written directly. Returns the reason when it fails.
std::optional<std::string> ReplaceFile(const std::string& name, std::string_view content);

/// A file held open for appending complete lines.
class LineFile {
 public:
  LineFile() = default;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  ~LineFile() { Close(); }

  /// Opens `name`, emptying it (anew) or keeping what it holds (append). The reason on failure.
  std::optional<std::string> Open(const std::string& name, bool append);
  /// Writes `line` and pushes it to the system at once, so that a killed program leaves every
  /// line complete. A line that cannot be written whole is cut off again; the file is closed.
  std::optional<std::string> WriteLine(std::string_view line);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Name() const { return name_; }

 private:
  std::FILE* file_ = nullptr;
  std::string name_;
  long long goodSize_ = 0;
};

}  // namespace galaxy
