#include "run/outputs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/lock.h"
#include "files/text_file.h"
#include "record/file_names.h"
#include "session/session.h"

namespace galaxy {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The file a name leads to, as an absolute path with its links followed.
fs::path Resolved(const std::string& name) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(FollowedName(name), ec), ec);
  return ec ? fs::path(name) : p;
}

// The frame whose numbered name of `base` is `file` (a file name without folder), if any.
std::optional<std::int64_t> FrameOf(const std::string& base, const std::string& file) {
  // NumberedName(base, 0) shows where the digits go: "-00000000" before the extension.
  const std::string zero = NumberedName(base, 0);
  const size_t at = zero.rfind("-00000000");
  const std::string head = zero.substr(0, at + 1), tail = zero.substr(at + 9);
  if (file.size() < head.size() + 8 + tail.size() || file.compare(0, head.size(), head) != 0 ||
      file.compare(file.size() - tail.size(), tail.size(), tail) != 0)
    return std::nullopt;
  const std::string digits = file.substr(head.size(), file.size() - head.size() - tail.size());
  if (digits.size() > 18) return std::nullopt;
  std::int64_t frame = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    frame = frame * 10 + (c - '0');
  }
  if (NumberedName(base, frame) != head + digits + tail) return std::nullopt;
  return frame;
}

// Whether the series writes `frame`: on its cadence, or (`anyStop`) at any frame a stop may come.
bool Due(const OutputPlan& plan, const OutputPlan::Numbered& n, std::int64_t frame,
         bool anyStop = true) {
  return n.every > 0 && frame >= plan.firstFrame && frame <= plan.lastFrame &&
         ((anyStop && n.anyFrame) || frame % n.every == 0);
}

// The first and last frames a series writes, if any.
std::optional<std::pair<std::int64_t, std::int64_t>> SeriesFrames(const OutputPlan& plan,
                                                                  const OutputPlan::Numbered& n) {
  if (n.every <= 0 || plan.lastFrame < plan.firstFrame) return std::nullopt;
  const std::int64_t first = (plan.firstFrame + n.every - 1) / n.every * n.every;
  const std::int64_t last = plan.lastFrame / n.every * n.every;
  if (first > last) return std::nullopt;
  return std::pair{first, last};
}

// Why a file cannot be written: the words its writing would say, and the system's number.
struct Why {
  std::string words;
  int error = 0;
  Why(const char* w) : words(w) {}  // NOLINT: a reason of the program's own
  Why(std::string w) : words(std::move(w)) {}  // NOLINT
  static Why System(int error) {
    Why w(std::strerror(error));
    w.error = error;
    return w;
  }
};

// Why a file of that name cannot be written whatever the run does, as its writing would say.
std::optional<Why> Unwritable(const std::string& name, bool inPlace) {
  if (name.empty()) {
    Why w("no file name given");
    w.error = ENOENT;
    return w;
  }
  struct stat st {};
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      Why w("it is a folder");
      w.error = EISDIR;
      return w;
    }
    if (::access(name.c_str(), W_OK) != 0) return Why::System(errno);
    // A device or pipe is written where it is (/dev/stdout leads to one through /proc).
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    // An append-only (or immutable) file can be neither emptied nor replaced.
    const Fd fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    int flags = 0;
    if (fd && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0) {
      if (flags & FS_IMMUTABLE_FL) return "it is immutable (chattr +i), so it cannot be written";
      if (flags & FS_APPEND_FL)
        return "it can only be appended to (chattr +a), so it cannot be emptied or replaced";
    }
    // A file written in place needs no right in its folder.
    if (inPlace) return std::nullopt;
  }
  // A regular file, or one still to be made, is made through the folder its links lead to.
  const std::string target = FollowedName(name);
  const fs::path parent = fs::path(target).parent_path();
  const fs::path folder = parent.empty() ? fs::path(".") : parent;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return Why::System(ENOENT);
  if (!fs::is_directory(folder, ec)) return Why::System(ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return Why::System(errno);
  long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  if (fs::path(target).filename().string().size() > static_cast<size_t>(nameMax))
    return Why::System(ENAMETOOLONG);
  return std::nullopt;
}

}  // namespace

void EachOutputName(const OutputPlan& plan, const std::function<bool(const OutputName&)>& each) {
  for (const OutputPlan::Fixed& f : plan.fixed)
    if (!each({f.option, f.name, false})) return;
  for (const OutputPlan::Numbered& n : plan.numbered) {
    const auto frames = SeriesFrames(plan, n);
    if (!frames) continue;
    for (std::int64_t k = frames->first; k <= frames->second; k += n.every) {
      const std::string name = NumberedName(n.base, k);
      if (!each({n.option, name, true})) return;
    }
  }
}

std::optional<std::pair<std::string, std::string>> NumberedNameOf(const OutputPlan& plan,
                                                                   const std::string& name) {
  const fs::path file = Resolved(name);
  for (const OutputPlan::Numbered& n : plan.numbered) {
    // The numbered names lie in the base's folder, so the base's folder is resolved, not its
    // own links.
    std::error_code ec;
    const fs::path base = fs::absolute(n.base, ec);
    const fs::path folder = fs::weakly_canonical(base.parent_path(), ec);
    if (ec || folder != file.parent_path()) continue;
    const std::optional<std::int64_t> frame = FrameOf(base.filename().string(), file.filename().string());
    if (frame && Due(plan, n, *frame)) return std::pair{n.option, NumberedName(n.base, *frame)};
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> ExistingNumberedFile(const OutputPlan& plan) {
  std::optional<std::pair<std::int64_t, std::pair<std::string, std::string>>> first;
  for (const OutputPlan::Numbered& n : plan.numbered) {
    const fs::path base(n.base);
    const fs::path folder = base.parent_path().empty() ? fs::path(".") : base.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::optional<std::int64_t> frame =
          FrameOf(base.filename().string(), it->path().filename().string());
      if (!frame || !Due(plan, n, *frame, false) || (first && first->first <= *frame)) continue;
      std::error_code st;
      if (!fs::is_regular_file(it->path(), st)) continue;
      first = {*frame, {n.option, NumberedName(n.base, *frame)}};
    }
  }
  if (!first) return std::nullopt;
  return first->second;
}

namespace {

Problem Fault(bool clash, std::string message, const std::string& option, const std::string& file, int error = 0) {
  Problem p = clash ? BadInput(std::move(message)) : NotWritten(std::move(message));
  p.option = option;
  p.file = file;
  p.error = error;
  return p;
}

}  // namespace

Result<> OutputProblem(const OutputPlan& plan) {
  for (const OutputPlan::Fixed& f : plan.fixed)
    if (auto hit = NumberedNameOf(plan, f.name))
      return Fault(true, f.option + " " + Quoted(f.name) + " is the file " + hit->first + " writes as " +
                             Quoted(hit->second) + "; one would replace the other.",
                   f.option, f.name);
  // A name derived from an option (the state file of --save-every) is told after the series
  // it goes with, whose own names say more.
  auto derived = [](const OutputPlan::Fixed& f) { return f.option == "--save-every"; };
  for (const OutputPlan::Fixed& f : plan.fixed)
    if (!derived(f))
      if (auto why = Unwritable(f.name, f.inPlace))
        return Fault(false, f.what + " " + Quoted(f.name) + ": " + why->words + ".", f.option, f.name, why->error);
  for (const OutputPlan::Numbered& n : plan.numbered) {
    const auto frames = SeriesFrames(plan, n);
    if (!frames) continue;
    // The longest numbered name is the last one: its folder and length stand for all.
    const std::string last = NumberedName(n.base, frames->second);
    if (auto why = Unwritable(last, false))
      return Fault(false, n.what + " " + Quoted(last) + " (" + n.option + "): " + why->words + ".", n.option,
                   last, why->error);
  }
  for (const OutputPlan::Fixed& f : plan.fixed)
    if (derived(f))
      if (auto why = Unwritable(f.name, f.inPlace))
        return Fault(false, f.what + " " + Quoted(f.name) + ": " + why->words + ".", f.option, f.name, why->error);
  return {};
}

Result<> CheckWritable(const std::string& name, const std::string& what, bool inPlace) {
  const std::optional<Why> why = Unwritable(name, inPlace);
  if (!why) return {};
  Problem p = NotWritten(what + " " + Quoted(name) + ": " + why->words + ".");
  p.error = why->error;
  p.file = name;
  return p;
}

namespace {

// Locks `fd`, the open file of `f`; the refusal names the file, or for a series lock the series.
Result<> Locked(const OutputPlan::Fixed& f, int fd) {
  const Result<> locked = TakeLock(fd);
  if (locked.ok()) return {};
  Problem p = locked.First();
  p.message = f.lock ? f.what + ": " + p.message + ", which holds its lock " + Quoted(f.name) + "."
                     : f.what + " " + Quoted(f.name) + ": " + p.message + ".";
  p.option = f.option;
  p.file = f.name;
  return p;
}

}  // namespace

Result<> OutputClaims::Claim(const OutputPlan& plan) {
  // The series' lock first: a run holding it holds the other files too, and its name says more.
  std::vector<const OutputPlan::Fixed*> order;
  for (const OutputPlan::Fixed& f : plan.fixed)
    if (f.lock) order.push_back(&f);
  for (const OutputPlan::Fixed& f : plan.fixed)
    if (!f.lock) order.push_back(&f);
  for (const OutputPlan::Fixed* each : order) {
    const OutputPlan::Fixed& f = *each;
    struct stat st {};
    if (::stat(f.name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    Fd fd(::open(f.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) continue;  // said by the check of writing, or when it is written
    if (Result<> locked = Locked(f, fd.get()); !locked.ok()) return locked;
    held_.push_back(std::move(fd));
  }
  return {};
}

Result<> OutputClaims::ClaimSeries(const OutputPlan& plan) {
  for (const OutputPlan::Fixed& f : plan.fixed) {
    if (!f.lock) continue;
    // Never emptied or replaced: a second run opens the very file the first one locked. A lock
    // that cannot be made leaves the series as unguarded as a file system without locks does;
    // the checkpoints' own writing says why the folder cannot be written.
    Fd fd(::open(f.name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
    if (!fd) continue;
    if (Result<> locked = Locked(f, fd.get()); !locked.ok()) return locked;
    held_.push_back(std::move(fd));
  }
  return {};
}

}  // namespace galaxy
