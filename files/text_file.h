#pragma once
// Plain text files as the program reads and writes them: whole snapshots, files replaced whole or
// not at all, and log lines appended one complete line at a time. Writing never waits on a pipe
// unless the caller says it may.
#include <optional>
#include <string>
#include <string_view>

namespace galaxy {

/// Whether a call may wait on a pipe (FIFO): the windows must never freeze, so they refuse
/// pipes; batch mode waits for the other end as a shell does.
enum class PipePolicy { Refuse, Wait };

/// Replaces the file's content with `content`, or leaves an existing file exactly as it was. The
/// text goes to a hidden file beside it (`.NAME.XXXXXX.saving~`), which is flushed to disk and
/// renamed over the old one once complete; the folder is flushed after the rename. The old file's
/// owner, group and mode are kept; a file with several hard links, or whose owner or group the
/// new file cannot be given, is rewritten in place once the complete text is safe beside it, so
/// every link sees the new text. A symbolic link is followed and the file it names replaced.
/// Devices are written directly; pipes as `pipes` says. Returns the reason when it fails.
std::optional<std::string> ReplaceFile(const std::string& name, std::string_view content,
                                       PipePolicy pipes);

enum class ReadFault { None, Missing, NotAFile, Unreadable };

struct FileContent {
  std::string text;
  ReadFault fault = ReadFault::None;
  std::string reason;  ///< for a fault: what the system said
};

/// The whole file. Missing means the name's folder exists but the file does not.
FileContent ReadWholeFile(const std::string& name);

/// A file held open for appending complete lines.
class LineFile {
 public:
  LineFile() = default;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  ~LineFile() { Close(); }

  /// Opens `name`, emptying it (anew) or keeping what it holds (append). A file continued that
  /// does not end with a line end gets one first, so a line cut off by a killed run stays a line
  /// of its own (without its closing "=") and the next line starts clean. The reason on failure.
  std::optional<std::string> Open(const std::string& name, bool append, PipePolicy pipes);
  /// Writes `line` and pushes it to the system at once, so that a killed program leaves every
  /// line complete. A line that cannot be written whole is cut off again; the file is closed.
  std::optional<std::string> WriteLine(std::string_view line);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

 private:
  int fd_ = -1;
  bool regular_ = false;  // only a regular file can be cut back to its last complete line
  std::string name_;
  long long goodSize_ = 0;
};

}  // namespace galaxy
