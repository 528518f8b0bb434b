#pragma once
// Plain text files as the program reads and writes them: files replaced whole or not at all,
// files read a piece at a time up to a size limit, and log lines appended one complete line at a
// time. None of them ever waits on a pipe unless the caller says it may.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "core/result.h"
#include "files/fd.h"
#include "files/leftovers.h"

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
/// Devices are written directly; pipes as `pipes` says. On failure a FileNotWritten problem (or
/// FileHeld for a file another run writes) with the reason as its phrase and the system's error
/// number behind it: 0 for a pipe it may not wait on; EISDIR for a folder, ENXIO for a socket
/// and ENOENT for no name, as the system says of them.
Result<> ReplaceFile(const std::string& name, std::string_view content, PipePolicy pipes);

/// The name of the file that `name` leads to once every symbolic link in its last part is
/// followed (up to 40), whether or not that file exists yet: a link to a file about to be
/// created is that file. A loop or an unreadable link leaves the name where it stopped.
std::string FollowedName(const std::string& name);

/// A file being written that will replace `name` once it is complete, as ReplaceFile replaces
/// one: a hidden file beside it, created afresh (`.NAME.XXXXXX.saving~`, short enough for the
/// longest name), which Commit flushes, gives the old file's owner, group and mode, and renames
/// over it (or copies into it, for a file with several hard links or an owner it could not be
/// given) before it flushes the folder. Abandoned (removed) unless committed.
class Replacement {
 public:
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { Abandon(); }

  /// Follows the links of `name`, checks what is there, locks the old file (TakeLock: another
  /// run writing it refuses this one) and creates the hidden file; the problem, as
  /// ReplaceFile's, when it cannot. A
  /// target that is a device or pipe gets no hidden file: Stream() says so. With `claim`, a
  /// target that does not exist yet is created empty and locked, for a replacement that takes
  /// long (a video), and removed again unless it is replaced.
  Result<> Begin(const std::string& name, bool claim = false);
  bool Stream() const { return stream_; }
  /// The file the links of the name lead to, which is replaced.
  const std::string& Target() const { return target_; }
  /// The hidden file, open for writing.
  int Descriptor() const { return fd_.get(); }
  const std::string& TemporaryName() const { return temp_; }
  /// Puts the hidden file's text in place; the problem, as ReplaceFile's, when it cannot.
  /// `content`, when given, is that text (else it is copied from the hidden file, should the old
  /// file be rewritten in place).
  Result<> Commit(std::optional<std::string_view> content = std::nullopt);
  void Abandon();

 private:
  void RemovePlaceholder(const Fd& fd);

  // The hidden file and a claimed name's empty file, for a program that must end at once.
  TemporaryMark mark_, placeholderMark_;
  Fd fd_, oldFd_;
  std::string target_, temp_;
  struct stat old_ {};
  bool exists_ = false, stream_ = false, placeholder_ = false;
};

/// Hands the bytes of `name` to `take`, at most 64 KiB at a time, until the end of the file or
/// until `take` returns false (the caller then knows why: that is no problem here). Reads at
/// most `limit` bytes, so an input that never ends (/dev/zero, a pipe) costs no more than that
/// much reading. Its problems: FileMissing (the name's folder exists, the file does not),
/// FileNotRead (any other reason not to read it: no folder, a folder, no right, a refused pipe,
/// a read error; the phrase is what the system said or why the file was refused), FileTooLarge
/// (more than the limit: a regular file is measured before anything is read) and FileChanged (a
/// regular file whose size or modification time differed after the read). The error number
/// behind FileMissing and FileNotRead is ReplaceFile's.
Result<> ReadPieces(const std::string& name, PipePolicy pipes, std::uint64_t limit,
                    const std::function<bool(std::string_view)>& take);

/// A file held open for appending complete lines.
class LineFile {
 public:
  LineFile() = default;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  ~LineFile() { Close(); }

  /// Opens `name`, emptying it (anew) or keeping what it holds (append). A file continued that
  /// does not end with a line end gets one first, so a line cut off by a killed run stays a line
  /// of its own (without its closing "=") and the next line starts clean. The problem on
  /// failure, as ReplaceFile's.
  Result<> Open(const std::string& name, bool append, PipePolicy pipes);
  /// Writes `line` and pushes it to the system at once, so that a killed program leaves every
  /// line complete. A line that cannot be written whole is cut off again; the file is closed.
  Result<> WriteLine(std::string_view line);
  void Close();
  /// Whether `name` is the file this log writes to, under whatever name or link: a file saved
  /// over it would take its name while the log went on into the old, unlinked file.
  bool Holds(const std::string& name) const;
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

 private:
  int fd_ = -1;
  bool regular_ = false;  // only a regular file can be cut back to its last complete line
  std::string name_;
  long long goodSize_ = 0;
};

}  // namespace galaxy
