#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "files/fd.h"
#include "files/leftovers.h"
#include "files/lock.h"

namespace galaxy {
namespace {

constexpr const char* PipeReason = "it is a pipe (FIFO)";
constexpr const char* SocketReason = "it is a socket";
constexpr const char* FolderReason = "it is a folder";
constexpr const char* NoNameReason = "no file name given";

// The hidden name of a save in progress: "." NAME "." six letters ".saving~".
constexpr const char* TemporaryEnd = ".saving~";
constexpr size_t TemporaryExtra = 1 + 1 + 6 + 8;

// The system's own limit on links followed in one name.
constexpr int MaxLinks = 40;

std::string Reason(int error) { return error ? std::strerror(error) : "unknown error"; }

/// A file that could not be written: in the system's words for `error`, or in a phrase of this
/// program's beside the error number the system gives for the like (0 where it gives none).
Problem Unwritten(int error) { return FileProblem(Trouble::FileNotWritten, Reason(error), error); }
Problem Unwritten(std::string phrase, int error) {
  return FileProblem(Trouble::FileNotWritten, std::move(phrase), error);
}

/// The folder part of a name with its final "/", or empty for a name in the current folder.
std::string FolderPart(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool FolderExists(const std::string& name) {
  const std::string folder = FolderPart(name);
  struct stat st {};
  return folder.empty() || (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

/// Writes all of `data`, however the system splits it; false with errno set when it cannot.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool WriteAllAt(int fd, std::string_view data) {
  off_t at = 0;
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return true;
}

struct Opened {
  Fd fd;
  struct stat st {};
};

/// Opens `name` for a stream of bytes and refuses folders and sockets. Without leave to wait, the
/// open cannot block (O_NONBLOCK) and a pipe is refused by the type of the descriptor itself;
/// with it, a pipe is opened as a shell opens one, waiting for the other end. A file opened for
/// reading that cannot be is FileNotRead, any other FileNotWritten; the error number is the
/// open's, or EISDIR for a folder refused.
Result<Opened> OpenStream(const std::string& name, int flags, PipePolicy pipes) {
  const Trouble trouble =
      (flags & O_ACCMODE) == O_RDONLY ? Trouble::FileNotRead : Trouble::FileNotWritten;
  Opened out;
  const bool wait = pipes == PipePolicy::Wait;
  out.fd = Fd(::open(name.c_str(), flags | O_NOCTTY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK), 0666));
  int error = 0;
  if (out.fd) {
    ::fstat(out.fd.get(), &out.st);
  } else {
    error = errno;
    // A pipe without a reader refuses a writer that will not wait, and a socket refuses anyone.
    if (error != ENXIO || ::stat(name.c_str(), &out.st) != 0)
      return FileProblem(trouble, error == EISDIR ? FolderReason : Reason(error), error);
  }
  const mode_t type = out.st.st_mode;
  const char* refused = S_ISDIR(type)                ? FolderReason
                        : S_ISSOCK(type)             ? SocketReason
                        : S_ISFIFO(type) && !wait    ? PipeReason
                                                     : nullptr;
  if (refused) {
    // The error number the system gives for the like: none for a pipe that is only not waited on.
    return FileProblem(trouble, refused, S_ISDIR(type) ? EISDIR : S_ISSOCK(type) ? ENXIO : 0);
  }
  if (!out.fd) return FileProblem(trouble, Reason(error), error);
  if (!wait) {
    // From here on it is read and written as usual: a terminal, say, waits for its user.
    const int status = ::fcntl(out.fd.get(), F_GETFL);
    if (status >= 0) ::fcntl(out.fd.get(), F_SETFL, status & ~O_NONBLOCK);
  }
  return out;
}

/// Cuts a file back to `size` bytes after a failed write. The caller tells that write's error
/// whatever this gives: there is nothing more to be done.
bool CutBack(int fd, long long size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

/// Follows symbolic links from `name` to the name of the file itself (perhaps not there yet);
/// `target` is where it stopped, should it fail.
Result<> FollowLinks(const std::string& name, std::string& target) {
  target = name;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return {};
      return Unwritten(errno);
    }
    if (!S_ISLNK(st.st_mode)) return {};
    if (hops == MaxLinks) return Unwritten(ELOOP);
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return Unwritten(errno);
    const std::string to(link.data(), static_cast<size_t>(n));
    target = to.front() == '/' ? to : FolderPart(target) + to;
  }
}

/// Cuts `s` to at most `size` bytes, never inside a UTF-8 letter.
void CutBetweenLetters(std::string& s, size_t size) {
  if (s.size() <= size) return;
  // Step back from the first byte dropped to the start of its letter, and drop that too.
  while (size > 0 && (static_cast<unsigned char>(s[size]) & 0xC0) == 0x80) --size;
  s.resize(size);
}

/// The hidden file a save writes first, marked (so that a program ending at once removes it)
/// for as long as `mark` says.
struct Temporary {
  TemporaryMark& mark;
  Fd& fd;
  std::string& name;
};

/// Creates the hidden file beside `target` that a save writes first. Its name is new (O_EXCL,
/// six random letters, tried again on a clash), so another save's leftovers never stand in the
/// way, and short enough for the folder even when `target`'s own name has the longest length.
Result<> CreateTemporary(const std::string& target, const Temporary& temp) {
  const std::string folder = FolderPart(target);
  std::string base = target.substr(folder.size());
  long nameMax = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  CutBetweenLetters(base, static_cast<size_t>(nameMax) - TemporaryExtra);
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string suffix(6, ' ');
    for (char& c : suffix) c = letters[pick(random)];
    temp.name = folder + "." + base + "." + suffix + TemporaryEnd;
    temp.mark.Mark(temp.name);
    temp.fd = Fd(::open(temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (temp.fd) return {};
    error = errno;
  }
  temp.mark.Clear();
  temp.name.clear();
  return Unwritten(error);
}

/// Flushes a folder's entries to disk, so that a rename survives a power cut. A folder that
/// cannot be opened for it, or a file system that has no such flush (EINVAL), is let be.
Result<> SyncFolder(const std::string& target) {
  const std::string folder = FolderPart(target);
  const Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd && ::fsync(fd.get()) != 0 && errno != EINVAL) {
    const int error = errno;
    return Unwritten("its folder could not be flushed to disk (" + Reason(error) + ")", error);
  }
  return {};
}

/// Writes the new text into the old file itself, for a file that must stay the same file (hard
/// links, an owner the new file could not be given). Called only once the complete text is on
/// disk in `temp`, which is removed afterwards, or takes the name should the rewrite fail.
/// `write` puts the `size` bytes of the new text at the start of the descriptor it is given.
Result<> RewriteInPlace(const Fd& old, const struct stat& st, const std::string& target,
                        const std::string& temp, size_t size,
                        const std::function<bool(int)>& write) {
  // Room first, so that a full disk fails before the old text is touched.
  if (size > 0 &&
      ::fallocate(old.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    const int error = errno;
    ::unlink(temp.c_str());
    return Unwritten(error);
  }
  if (write(old.get()) && ::ftruncate(old.get(), static_cast<off_t>(size)) == 0 &&
      ::fsync(old.get()) == 0) {
    ::unlink(temp.c_str());
    return {};
  }
  const int error = errno;
  const std::string why = Reason(error);
  // The old text may be damaged now; the complete one is beside it, so that takes the name.
  if (::rename(temp.c_str(), target.c_str()) != 0)
    return Unwritten("it could not be rewritten in place (" + why + "); the complete text is in " +
                         temp,
                     error);
  (void)SyncFolder(target);  // the rewrite's error is the one to tell
  std::string out = "it could not be rewritten in place (" + why +
                    "), so a new file with the complete text took its name";
  if (st.st_nlink > 1) out += "; its other hard links keep the old file, which may be damaged";
  return Unwritten(std::move(out), error);
}

/// Copies the whole of the file `from` to the start of `to`.
bool CopyAt(const std::string& from, int to) {
  const Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return false;
  std::vector<char> buffer(1 << 20);
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(in.get(), buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    const std::string_view piece(buffer.data(), static_cast<size_t>(n));
    for (size_t done = 0; done < piece.size();) {
      const ssize_t w = ::pwrite(to, piece.data() + done, piece.size() - done, at);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = EIO;
        return false;
      }
      done += static_cast<size_t>(w);
      at += w;
    }
  }
}

/// A device or pipe takes the text as it comes.
Result<> WriteStream(const std::string& name, std::string_view content, PipePolicy pipes) {
  Result<Opened> f = OpenStream(name, O_WRONLY | O_TRUNC, pipes);
  if (!f.ok()) return f.First();
  if (!WriteAll(f->fd.get(), content)) return Unwritten(errno);
  if (::close(f->fd.release()) != 0) return Unwritten(errno);
  return {};
}

}  // namespace

std::string FollowedName(const std::string& name) {
  std::string target;
  (void)FollowLinks(name, target);  // where it stopped is the name asked for
  return target;
}

Result<> Replacement::Begin(const std::string& name, bool claim) {
  Abandon();
  if (name.empty()) return Unwritten(NoNameReason, ENOENT);  // what the system says of no name
  if (Result<> followed = FollowLinks(name, target_); !followed.ok()) return followed;
  exists_ = ::stat(target_.c_str(), &old_) == 0;
  if (!exists_ && errno != ENOENT) return Unwritten(errno);
  if (exists_ && S_ISDIR(old_.st_mode)) return Unwritten(FolderReason, EISDIR);
  if (exists_ && !S_ISREG(old_.st_mode)) {
    stream_ = true;
    return {};
  }
  if (!exists_ && target_.back() == '/') return Unwritten(EISDIR);
  if (exists_) {
    // Renaming needs only the folder's permission; the file's own must allow writing too.
    oldFd_ = Fd(::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!oldFd_) return Unwritten(errno);
  } else if (claim) {
    // A name to be written for a long while is taken at once, empty, so that another run
    // naming it meanwhile finds it held; it goes again unless the file replaces it.
    oldFd_ = Fd(::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
    if (!oldFd_) return Unwritten(errno);
    placeholder_ = true;
    placeholderMark_.Mark(target_);  // an empty file of ours, gone with the hidden one
  }
  Result<> ready = oldFd_ ? TakeLock(oldFd_.get()) : Result<>();
  if (ready.ok()) ready = CreateTemporary(target_, Temporary{mark_, fd_, temp_});
  if (!ready.ok()) {
    RemovePlaceholder(oldFd_);
    oldFd_.Reset();
  }
  return ready;
}

Result<> Replacement::Commit(std::optional<std::string_view> content) {
  if (!fd_) return Unwritten("nothing is being written", 0);
  auto fail = [this](int error) {
    Abandon();
    return Result<>(Unwritten(error));
  };
  bool inPlace = exists_ && old_.st_nlink > 1;
  if (exists_) {
    // The owner goes first, since giving a file away clears its set-user and set-group bits.
    struct stat mine {};
    if (::fchown(fd_.get(), old_.st_uid, old_.st_gid) != 0 &&
        (::fstat(fd_.get(), &mine) != 0 || mine.st_uid != old_.st_uid ||
         mine.st_gid != old_.st_gid))
      inPlace = true;
    if (::fchmod(fd_.get(), old_.st_mode & 07777) != 0) return fail(errno);
  }
  if (::fsync(fd_.get()) != 0) return fail(errno);
  struct stat written {};
  if (::fstat(fd_.get(), &written) != 0) return fail(errno);
  if (::close(fd_.release()) != 0) return fail(errno);
  const std::string temp = std::exchange(temp_, std::string());
  const Fd old = std::move(oldFd_);
  // Unmarked only once it is in place or gone: until then a program ending at once removes it.
  struct Unmark {
    TemporaryMark& mark;
    ~Unmark() { mark.Clear(); }
  } unmark{mark_};
  if (inPlace) {
    const std::function<bool(int)> write = [&](int to) {
      return content ? WriteAllAt(to, *content) : CopyAt(temp, to);
    };
    return RewriteInPlace(old, old_, target_, temp, static_cast<size_t>(written.st_size), write);
  }
  if (::rename(temp.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    RemovePlaceholder(old);
    return Unwritten(error);
  }
  placeholder_ = false;
  placeholderMark_.Clear();
  return SyncFolder(target_);
}

void Replacement::RemovePlaceholder(const Fd& fd) {
  if (!placeholder_) return;
  placeholder_ = false;
  placeholderMark_.Clear();
  // Only the empty file this made, should someone have put another in its place.
  struct stat mine {}, there {};
  if (fd && ::fstat(fd.get(), &mine) == 0 && ::lstat(target_.c_str(), &there) == 0 &&
      mine.st_ino == there.st_ino && mine.st_dev == there.st_dev && there.st_size == 0)
    ::unlink(target_.c_str());
}

void Replacement::Abandon() {
  fd_.Reset();
  RemovePlaceholder(oldFd_);
  oldFd_.Reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  mark_.Clear();
  stream_ = false;
}

Result<> ReplaceFile(const std::string& name, std::string_view content, PipePolicy pipes) {
  Replacement replacement;
  if (Result<> begun = replacement.Begin(name); !begun.ok()) return begun;
  if (replacement.Stream()) return WriteStream(replacement.Target(), content, pipes);
  if (!WriteAll(replacement.Descriptor(), content)) {
    const int failed = errno;
    replacement.Abandon();
    return Unwritten(failed);
  }
  return replacement.Commit(content);
}

Result<> ReadPieces(const std::string& name, PipePolicy pipes, std::uint64_t limit,
                    const std::function<bool(std::string_view)>& take) {
  const auto unread = [](std::string phrase, int error) {
    return FileProblem(Trouble::FileNotRead, std::move(phrase), error);
  };
  const auto tooLarge = [limit] {
    return FileProblem(Trouble::FileTooLarge,
                       "it is larger than " + std::to_string(limit) + " bytes");
  };
  if (name.empty()) return unread(NoNameReason, ENOENT);
  Result<Opened> f = OpenStream(name, O_RDONLY, pipes);
  if (!f.ok()) {
    const int error = f.First().error;
    if ((error == ENOENT || error == ENOTDIR) && !FolderExists(name))
      return unread("its folder does not exist", error);
    if (error == ENOENT) return FileProblem(Trouble::FileMissing, "it does not exist", ENOENT);
    return f.First();
  }
  const struct stat& st = f->st;
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit) return tooLarge();
  std::vector<char> buffer(64 << 10);
  std::uint64_t total = 0;
  for (;;) {
    // One byte beyond the limit tells a file of exactly the limit from a longer one.
    const size_t want =
        static_cast<size_t>(std::min<std::uint64_t>(buffer.size(), limit + 1 - total));
    const ssize_t n = ::read(f->fd.get(), buffer.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unread(Reason(errno), errno);
    if (n == 0) {
      // Someone else writing the file meanwhile (our own saves replace it whole) would leave a
      // mixture of old and new, or a part.
      struct stat after {};
      if (S_ISREG(st.st_mode) &&
          (::fstat(f->fd.get(), &after) != 0 || after.st_size != st.st_size ||
           after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
           after.st_mtim.tv_nsec != st.st_mtim.tv_nsec))
        return FileProblem(Trouble::FileChanged, "another program changed it while it was read");
      return {};
    }
    total += static_cast<std::uint64_t>(n);
    if (total > limit) return tooLarge();
    if (!take(std::string_view(buffer.data(), static_cast<size_t>(n)))) return {};
  }
}

Result<> LineFile::Open(const std::string& name, bool append, PipePolicy pipes) {
  Close();
  if (name.empty()) return Unwritten(NoNameReason, ENOENT);  // what the system says of no name
  // Emptied only once it is ours: another run's log is refused as it is.
  Result<Opened> f = OpenStream(name, O_WRONLY | O_CREAT | (append ? O_APPEND : 0), pipes);
  if (!f.ok()) return f.First();
  const Fd& fd = f->fd;
  regular_ = S_ISREG(f->st.st_mode);
  if (regular_) {
    if (Result<> locked = TakeLock(fd.get()); !locked.ok()) return locked;
    if (!append) {
      if (::ftruncate(fd.get(), 0) != 0) return Unwritten(errno);
      f->st.st_size = 0;
    }
  }
  goodSize_ = regular_ ? static_cast<long long>(f->st.st_size) : 0;
  if (append && regular_ && goodSize_ > 0) {
    // What the file ends with; a file that cannot be read is taken to end mid-line.
    char last = 0;
    const Fd reader(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    const bool same = reader && ::fstat(reader.get(), &st) == 0 && st.st_ino == f->st.st_ino &&
                      st.st_dev == f->st.st_dev;
    if (!same || ::pread(reader.get(), &last, 1, static_cast<off_t>(goodSize_ - 1)) != 1) last = 0;
    const std::string_view end = last == '\n' ? "" : last == '\r' ? "\n" : "\r\n";
    if (!WriteAll(fd.get(), end)) {
      const int error = errno;
      CutBack(fd.get(), goodSize_);
      return Unwritten(error);
    }
    goodSize_ += static_cast<long long>(end.size());
  }
  fd_ = f->fd.release();
  name_ = name;
  return {};
}

Result<> LineFile::WriteLine(std::string_view line) {
  if (fd_ < 0) return Unwritten("the file is not open", 0);
  if (WriteAll(fd_, line)) {
    goodSize_ += static_cast<long long>(line.size());
    return {};
  }
  const int error = errno;
  // Whatever part of the line reached the file is cut off, so the log ends on a complete line.
  if (regular_) CutBack(fd_, goodSize_);
  Close();
  return Unwritten(error);
}

bool LineFile::Holds(const std::string& name) const {
  struct stat mine {}, theirs {};
  return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::stat(name.c_str(), &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

void LineFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace galaxy
