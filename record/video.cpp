#include "record/video.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "files/leftovers.h"
#include "record/checkpoints.h"
#include "record/file_names.h"

extern char** environ;

namespace fs = std::filesystem;

namespace galaxy {
namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The extension of the name's last part, without its dot and in lower case; a leading dot
// belongs to the name.
std::string LowerExtension(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot <= base) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The PATH that posix_spawnp searches: the variable, or the system's default without it.
std::string SearchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  const size_t n = confstr(_CS_PATH, nullptr, 0);
  std::string path(n, '\0');
  if (n > 0) confstr(_CS_PATH, path.data(), n);
  path.resize(n > 0 ? n - 1 : 0);
  return path;
}

using Steady = std::chrono::steady_clock;

// Writes everything to a pipe opened without blocking, waiting for room as a blocking write
// would; returns 0 or the error. While `hurried` says so, a reader that takes nothing for
// `stall` gives ETIMEDOUT; otherwise one that takes nothing for `stuck` gives ETIME. A reader that has gone gives EPIPE rather than SIGPIPE, which would
// end the whole program: the signal is blocked around the write, and the one the write raised is
// taken back before it is unblocked.
int WriteAll(int fd, const std::uint8_t* data, size_t size, const std::function<bool()>& hurried,
             std::chrono::seconds stall, std::chrono::milliseconds stuck) {
  sigset_t pipeOnly, old, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  int error = 0;
  Steady::time_point waitingSince{};
  bool waiting = false;
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
      const auto now = Steady::now();
      if (!waiting) waitingSince = now, waiting = true;
      if (hurried() && now - waitingSince >= stall) {
        error = ETIMEDOUT;
        break;
      }
      if (now - waitingSince >= stuck) {
        error = ETIME;
        break;
      }
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    waiting = false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  if (error == EPIPE && !wasPending) {
    const timespec now{};
    while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return error;
}

// "30 seconds", "1.5 seconds".
std::string SecondsText(std::chrono::milliseconds ms) {
  const auto n = ms.count();
  std::string text = std::to_string(n / 1000);
  if (n % 1000) {
    std::string fraction = std::to_string(1000 + n % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + (n == 1000 ? " second" : " seconds");
}

// The longest part of ffmpeg's last words passed on.
constexpr size_t MaxSaid = 300;

}  // namespace

std::string PrintableText(std::string_view raw, size_t most) {
  std::string out;
  bool cut = false;
  for (size_t i = 0; i < raw.size();) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c == 0x1b) {
      // A terminal's escape sequence: CSI (ESC [ ... final), OSC (ESC ] ... BEL or ESC \) or
      // ESC and one character; none of it is text.
      ++i;
      if (i < raw.size() && raw[i] == '[') {
        for (++i; i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e); ++i) {
        }
        ++i;
      } else if (i < raw.size() && raw[i] == ']') {
        for (++i; i < raw.size() && raw[i] != '\a' && raw[i] != 0x1b; ++i) {
        }
        i += i < raw.size() && raw[i] == 0x1b ? 2 : 1;
      } else {
        ++i;
      }
      continue;
    }
    size_t length = 1;
    bool shown = c >= 0x20 && c < 0x7f;
    if (c == '\t' || c == '\n' || c == '\r') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      ++i;
      continue;
    }
    if (c >= 0xc2 && c <= 0xf4) {
      // A UTF-8 letter is kept whole when it is well formed and no control character (C1).
      length = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
      shown = i + length <= raw.size();
      for (size_t k = 1; shown && k < length; ++k)
        shown = (static_cast<unsigned char>(raw[i + k]) & 0xc0) == 0x80;
      if (shown && length == 2 && c == 0xc2 && static_cast<unsigned char>(raw[i + 1]) < 0xa0)
        shown = false;
      if (!shown) length = 1;
    }
    if (out.size() + (shown ? length : 1) > most) {
      cut = true;
      break;
    }
    if (shown)
      out.append(raw.substr(i, length));
    else
      out += '?';
    i += length;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (cut) out += "...";
  return out;
}

namespace {

// The last lines ffmpeg wrote to its messages file, on one line, printable and shortened.
std::string LastMessages(int fd) {
  std::string text;
  char buf[4096];
  const off_t size = lseek(fd, 0, SEEK_END);
  lseek(fd, size > 8192 ? size - 8192 : 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  std::string out;
  int lines = 0;
  size_t end = text.size();
  while (end > 0 && lines < 3) {
    const size_t start = text.find_last_of("\r\n", end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    std::string line = PrintableText(std::string_view(text).substr(from, end - from), MaxSaid);
    if (!line.empty()) {
      out = out.empty() ? line : line + " " + out;
      ++lines;
    }
    if (start == std::string::npos) break;
    end = start;
  }
  // The last words matter most: a long beginning is what goes.
  if (out.size() > MaxSaid) {
    size_t from = out.size() - MaxSaid;
    while (from < out.size() && (static_cast<unsigned char>(out[from]) & 0xc0) == 0x80) ++from;
    out = "..." + out.substr(from);
  }
  return out;
}

}  // namespace

std::optional<VideoContainer> VideoContainerOf(std::string_view name) {
  const std::string ext = LowerExtension(name);
  if (ext == "mp4") return VideoContainer::Mp4;
  if (ext == "webm") return VideoContainer::Webm;
  if (ext == "mkv") return VideoContainer::Mkv;
  return std::nullopt;
}

std::optional<std::string> FindOnPath(std::string_view program, std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    std::string candidate(start < end ? path.substr(start, end - start) : std::string_view("."));
    candidate += '/';
    candidate += program;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

Result<> VideoProblem(const std::string& name) {
  const std::string cannot = "Cannot make the video " + Quoted(name) + ": ";
  if (!VideoContainerOf(name)) {
    // ".mkv" alone is a hidden file's name without extension, not a Matroska file without name.
    const std::string base = fs::path(name).filename().string();
    if (VideoContainerOf("x" + base))
      return BadInput(cannot + "it needs a name before " + base + " (as in run" + base + ").");
    return BadInput(cannot + "its name must end in .mp4, .webm or .mkv.");
  }
  std::error_code ec;
  if (fs::is_directory(name, ec)) return BadInput(cannot + "it is a folder.");
  const fs::path folder = fs::path(name).parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec)) return BadInput(cannot + "its folder does not exist.");
  if (!FindOnPath("ffmpeg", SearchPath()))
    return BadInput(cannot + "it is encoded by ffmpeg, which is not on the PATH. Install ffmpeg (on Debian, "
                    "as root: apt-get install ffmpeg) and run again.");
  return {};
}

int EncodedSide(VideoContainer container, int side) {
  return container == VideoContainer::Mp4 ? side + side % 2 : side;
}

std::vector<std::string> FfmpegArguments(VideoContainer container, int width, int height,
                                         int framesPerSecond, const std::string& output) {
  std::vector<std::string> a = {"-hide_banner", "-nostats", "-loglevel", "error", "-y",
                                "-f", "rawvideo", "-pix_fmt", "gray",
                                "-video_size", std::to_string(width) + "x" + std::to_string(height),
                                "-framerate", std::to_string(framesPerSecond), "-i", "pipe:0"};
  auto add = [&a](std::initializer_list<const char*> more) { a.insert(a.end(), more.begin(), more.end()); };
  switch (container) {
    case VideoContainer::Mp4: {
      const int w = EncodedSide(container, width), h = EncodedSide(container, height);
      if (w != width || h != height) {
        a.push_back("-vf");
        a.push_back("pad=" + std::to_string(w) + ":" + std::to_string(h));
      }
      // A low CRF keeps single-pixel stars from fading into the black.
      add({"-c:v", "libx264", "-preset", "medium", "-crf", "16", "-pix_fmt", "yuv420p",
           "-movflags", "+faststart", "-f", "mp4"});
      break;
    }
    case VideoContainer::Webm:
      add({"-c:v", "libvpx-vp9", "-crf", "24", "-b:v", "0", "-row-mt", "1", "-deadline", "good",
           "-cpu-used", "4", "-pix_fmt", "yuv420p", "-f", "webm"});
      break;
    case VideoContainer::Mkv:
      // Lossless: every frame decodes to exactly the pictures sent.
      add({"-c:v", "ffv1", "-pix_fmt", "gray", "-f", "matroska"});
      break;
  }
  a.push_back(output);
  return a;
}

std::vector<std::string> RemoveEmptyPieces(const std::string& name) {
  std::vector<std::string> names = {name}, removed;
  for (const std::int64_t frame : NumberedFrames(name)) names.push_back(NumberedName(name, frame));
  for (const std::string& piece : names) {
    struct stat st {};
    if (lstat(piece.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) continue;
    // A run making that piece holds its lock from the claim on; only one that has gone leaves
    // the lock free.
    const Fd fd(::open(piece.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat again {};
    if (fstat(fd.get(), &again) == 0 && again.st_size == 0 && again.st_ino == st.st_ino &&
        ::unlink(piece.c_str()) == 0)
      removed.push_back(piece);
  }
  return removed;
}

VideoEncoder::~VideoEncoder() { Abandon(); }

Result<> VideoEncoder::Start(const std::string& name, int width, int height,
                                               int framesPerSecond) {
  if (Running()) return NotWritten("A video is being made already: " + Quoted(name_) + ".");
  if (Result<> named = VideoProblem(name); !named.ok()) return named;
  if (width < 1 || height < 1 || framesPerSecond < 1)
    return NotWritten("Cannot make the video " + Quoted(name) + ": its frames have no pixels or no rate.");

  name_ = name;
  // The video is written to a hidden file of its own beside the target, made afresh, which
  // ffmpeg reaches through the descriptor this program holds: no other file of any name is
  // opened, followed or removed, whatever lies in the folder.
  const std::string cannot = "Cannot start ffmpeg for the video " + Quoted(name) + ": ";
  if (const Result<> begun = file_.Begin(name, /*claim=*/true); !begun.ok())
    return NotWritten("Cannot write the video to " + Quoted(name) + ": " + begun.First().message +
                      ".");
  if (file_.Stream()) {
    file_.Abandon();
    return NotWritten("Cannot write the video to " + Quoted(name) +
                      ": it is not a regular file (a video is put in place once complete).");
  }
  // Descriptor 3 of ffmpeg; "file:" keeps ffmpeg from reading a protocol into the name.
  const std::vector<std::string> args = FfmpegArguments(*VideoContainerOf(name), width, height,
                                                        framesPerSecond, "file:/dev/fd/3");
  Fd video(fcntl(file_.Descriptor(), F_DUPFD_CLOEXEC, 10));
  // ffmpeg's messages go to a file in memory, so no folder (TMPDIR) needs to be writable.
  Fd errors(memfd_create("galaxy-ffmpeg-messages", MFD_CLOEXEC));
  if (!errors || !video) {
    const int error = errno;
    file_.Abandon();
    return NotWritten(cannot + std::strerror(error) + ".");
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    const int error = errno;
    file_.Abandon();
    return NotWritten(cannot + std::strerror(error) + ".");
  }
  Fd input(fds[0]), output(fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.get(), 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors.get(), 2);
  posix_spawn_file_actions_adddup2(&actions, video.get(), 3);
  // ffmpeg starts with SIGPIPE as the system has it, whatever this program did with it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, pipeOnly;
  sigemptyset(&none);
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &pipeOnly);
  // A group of its own: Ctrl-C at the terminal goes to this program, which then finishes the
  // video, and not to ffmpeg, which would end it half made.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                      POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  std::string program = "ffmpeg";
  argv.push_back(program.data());
  std::vector<std::string> owned = args;
  for (std::string& s : owned) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "ffmpeg", &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  input.Reset();
  if (rc != 0) {
    file_.Abandon();
    return NotWritten(cannot + std::strerror(rc) + ".");
  }
  pid_ = pid;
  // The hidden file is marked by file_ from its making on; ffmpeg is stopped first.
  MarkHelper(pid_);
  pipe_ = std::move(output);
  errors_ = std::move(errors);
  // Without blocking, so that a frame ffmpeg does not take cannot hold the run for ever.
  const int flags = fcntl(pipe_.get(), F_GETFL);
  if (flags >= 0) fcntl(pipe_.get(), F_SETFL, flags | O_NONBLOCK);
  width_ = width;
  height_ = height;
  frames_ = 0;
  return {};
}

Result<> VideoEncoder::WriteFrame(const std::uint8_t* pixels,
                                                    std::ptrdiff_t bytesPerLine) {
  if (!Running()) return NotWritten("No video is being made: ffmpeg is not running.");
  const size_t w = static_cast<size_t>(width_), size = w * static_cast<size_t>(height_);
  const std::uint8_t* data = pixels;
  if (bytesPerLine != width_) {
    packed_.resize(size);
    for (int row = 0; row < height_; ++row)
      std::memcpy(packed_.data() + static_cast<size_t>(row) * w, pixels + row * bytesPerLine, w);
    data = packed_.data();
  }
  const int error = WriteAll(
      pipe_.get(), data, size, [this] { return Hurried(); }, std::chrono::seconds(StallSeconds), stuck_);
  if (error == 0) {
    ++frames_;
    return {};
  }
  pipe_.Reset();
  if (error != EPIPE) Stop();
  const std::string how = Reap();
  const std::string name = name_;
  Abandon();
  if (error == ETIME)
    return NotWritten("ffmpeg took no part of a frame for " + SecondsText(stuck_) +
                      " (it no longer reads), so it was stopped and the video " + Quoted(name) +
                      " abandoned; the run goes on without it.");
  if (error == ETIMEDOUT)
    return NotWritten("ffmpeg took no frame for " + std::to_string(StallSeconds) +
                      " seconds after the run was asked to stop, so it was stopped and the video " +
                      Quoted(name) + " abandoned.");
  if (error != EPIPE)
    return NotWritten("Cannot send a frame to ffmpeg for the video " + Quoted(name) + ": " + std::strerror(error) + ".");
  return NotWritten("ffmpeg stopped before the video " + Quoted(name) + " was complete: " +
         (how.empty() ? "it ended without an error" : how) + ".");
}

Result<> VideoEncoder::Finish() {
  if (!Running()) return NotWritten("No video is being made: ffmpeg is not running.");
  const std::string name = name_;
  if (frames_ == 0) {
    // ffmpeg would write a container without a picture, which players refuse.
    Abandon();
    return NotWritten("Cannot make the video " + Quoted(name) + ": it has no frames.");
  }
  pipe_.Reset();
  const std::string how = Reap();
  if (!how.empty()) {
    Abandon();
    return NotWritten("ffmpeg could not make the video " + Quoted(name) + ": " + how + ".");
  }
  struct stat written {};
  if (fstat(file_.Descriptor(), &written) == 0 && written.st_size == 0) {
    Abandon();
    return NotWritten("ffmpeg could not make the video " + Quoted(name) +
                      ": it ended without an error but wrote nothing.");
  }
  if (const Result<> committed = file_.Commit(); !committed.ok()) {
    Abandon();
    return NotWritten("Cannot put the video in place as " + Quoted(name) + ": " +
                      committed.First().message + ".");
  }
  return {};
}

std::string VideoEncoder::Reap() {
  int status = 0;
  pid_t got;
  Steady::time_point hurriedSince{};
  bool hurried = false;
  bool stopped = false;
  // Polled rather than waited for, so that a stop asked for meanwhile bounds the wait.
  while ((got = waitpid(pid_, &status, WNOHANG)) == 0 || (got < 0 && errno == EINTR)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (stopped || !Hurried()) continue;
    if (!hurried) hurriedSince = Steady::now(), hurried = true;
    if (Steady::now() - hurriedSince >= std::chrono::seconds(FinishSeconds)) {
      Stop();
      stopped = true;
    }
  }
  UnmarkHelper(pid_);
  pid_ = -1;
  std::string how;
  if (got < 0)
    how = std::string("it could not be waited for (") + std::strerror(errno) + ")";
  else if (stopped)
    how = "it had not finished " + std::to_string(FinishSeconds) +
          " seconds after the run was asked to stop, so it was stopped";
  else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    how = "it ended with exit status " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    how = "it was stopped by signal " + std::to_string(WTERMSIG(status)) + " (" +
          strsignal(WTERMSIG(status)) + ")";
  if (errors_) {
    if (!how.empty()) {
      const std::string said = LastMessages(errors_.get());
      if (!said.empty()) how += " after saying \"" + said + "\"";
    }
    errors_.Reset();
  }
  return how;
}

void VideoEncoder::Abandon() {
  pipe_.Reset();
  if (pid_ > 0) {
    Stop();
    Reap();
  }
  errors_.Reset();
  file_.Abandon();
}

void VideoEncoder::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    // Only looked at: Reap collects the status.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
}

}  // namespace galaxy
