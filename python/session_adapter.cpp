#include "python/session_adapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/numtext.h"
#include "core/star_table.h"
#include "session/session.h"

namespace galaxy::python {
namespace {

/// The answers batch mode gives: Yes to every question, and the hours it was told.
class Answers final : public Questions {
 public:
  explicit Answers(double hours = 0) : hours_(NumTextExact(hours)) {}
  bool Confirm(Question) override { return true; }
  std::optional<std::string> StartingHours() override { return hours_; }

 private:
  std::string hours_;
};

// The session words a file's trouble as a sentence that quotes the system's own message; the
// error number is the one whose message it quotes (the longest, since some messages contain
// others), or EIO when it quotes none.
int ErrorIn(const std::string& sentence) {
  int best = EIO;
  size_t bestLength = 0;
  for (int e = 1; e < 134; ++e) {
    const char* text = std::strerror(e);
    const size_t length = std::strlen(text);
    if (length > bestLength && sentence.find(text) != std::string::npos) {
      best = e;
      bestLength = length;
    }
  }
  return best;
}

[[noreturn]] void Throw(const Problem& problem, const std::string& file) {
  if (problem.trouble == Trouble::FileNotWritten) throw FileFault(ErrorIn(problem.message), file, problem.message);
  throw BadValue(problem.message);
}

// What the system says about reading `file`, asked before the session reads it, so that a file
// that cannot be read is an error number and leaves the galaxy untouched. Non-blocking, so that
// asking about a pipe does not wait for its writer.
void CheckReadable(const std::string& file) {
  const auto fail = [&](int error) {
    throw FileFault(error, file, "Cannot open \"" + file + "\": " + std::strerror(error) + ".");
  };
  if (file.empty()) fail(ENOENT);
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail(errno);
  struct stat st {};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  if (folder) fail(EISDIR);
}

// The same for a file about to be written (replaced through its folder, or written in place
// when it is a device or a pipe), in the checks batch mode makes before a run.
void CheckWritable(const std::string& file, const std::string& what) {
  namespace fs = std::filesystem;
  const auto fail = [&](int error) {
    throw FileFault(error, file, what + " \"" + file + "\": " + std::strerror(error) + ".");
  };
  std::error_code ec;
  if (file.empty()) fail(ENOENT);
  if (fs::is_directory(file, ec)) fail(EISDIR);
  const fs::path folder = fs::path(file).has_parent_path() ? fs::path(file).parent_path() : fs::path(".");
  if (!fs::exists(folder, ec)) fail(ENOENT);
  if (!fs::is_directory(folder, ec)) fail(ENOTDIR);
  const bool exists = fs::exists(file, ec);
  if (exists && ::access(file.c_str(), W_OK) != 0) fail(errno);
  if ((!exists || fs::is_regular_file(file, ec)) && ::access(folder.c_str(), W_OK | X_OK) != 0)
    fail(errno);
}

// Batch mode refuses what reads as no number or as one beyond the double range.
void CheckFinite(const char* name, double value) {
  if (!std::isfinite(value))
    throw BadValue(std::string(name) + " must be a finite number, not " + NumText(value) + ".");
}

}  // namespace

SessionAdapter::SessionAdapter(const SessionSetup& setup)
    : session_(std::make_unique<Session>(SecondsSinceMidnight, PipePolicy::Wait)) {
  if (setup.seed) session_->Seed(*setup.seed);
  session_->SetThreads(setup.threads);
  session_->SetKernel(setup.kernel);
  session_->SetCulling(culling_);
}

SessionAdapter::~SessionAdapter() = default;

// TO BE REPLACED once NewGalaxy takes a typed definition: the numbers go in as the texts batch
// mode would pass, written so that they read back as exactly these numbers.
void SessionAdapter::NewGalaxy(int stars, double gravity, double spread) {
  if (stars < 0 || stars > StarCapacity)
    throw BadValue("stars must be a whole number from 0 to " + std::to_string(StarCapacity) + ".");
  CheckFinite("gravity", gravity);
  CheckFinite("spread", spread);
  if (logFile_) CheckWritable(*logFile_, "Cannot create the log file");
  GalaxyEntries entries;
  entries.stars = std::to_string(stars);
  entries.gravity = NumTextExact(gravity);
  entries.spread = NumTextExact(spread);
  entries.logFile = logFile_.value_or("galaxy.txt");
  entries.logEvery = std::to_string(logEvery_);
  session_->SetLogging(logFile_.has_value());
  Answers yes;
  const Result r = session_->NewGalaxy(entries, yes);
  if (!r.problems.empty()) {
    const Problem& p = r.problems.front();
    if (p.entry) throw BadValue("The value \"" + p.entry->text + "\" cannot be used.");
    Throw(p, entries.logFile);
  }
}

void SessionAdapter::OpenState(const std::string& file, double gravity, double hours) {
  CheckFinite("gravity", gravity);
  CheckFinite("hours", hours);
  CheckReadable(file);
  if (logFile_) {
    if (SameFile(file, *logFile_))
      throw BadValue("Cannot open \"" + file + "\": it is the log file, which the galaxy would be logged to.");
    CheckWritable(*logFile_, "Cannot create the log file");
  }
  // TO BE REPLACED with the typed definition, as in NewGalaxy.
  OpenEntries entries;
  entries.gravity = NumTextExact(gravity);
  entries.logEvery = std::to_string(logEvery_);
  Answers answers(hours);
  // The log is started once the snapshot has been read and found sound, as batch mode does.
  session_->SetLogging(false);
  const Result r = session_->OpenState(file, entries, answers);
  session_->SetLogging(logFile_.has_value());
  if (!r.problems.empty()) {
    const Problem& p = r.problems.front();
    if (p.entry) throw BadValue("The value \"" + p.entry->text + "\" cannot be used.");
    // The checks above leave only a file that vanished or changed since; the session's own
    // sentence then says which.
    if (p.message.rfind("Cannot find file & ", 0) == 0) throw FileFault(ENOENT, file, p.message);
    if (p.message.rfind("Cannot open \"", 0) == 0) throw FileFault(ErrorIn(p.message), file, p.message);
    throw BadValue(p.message);
  }
  if (logFile_) {
    Answers yes;
    const Result log = session_->SetLogFile(*logFile_, yes);
    if (!log.problems.empty()) Throw(log.problems.front(), *logFile_);
  }
}

// TO BE REPLACED by the session's own Session::SetStars(positions, velocities), which checks the
// stars as a loaded snapshot is checked. Until then the checks are made here, as files/snapshot
// makes them: at most StarCapacity stars, and every number a snapshot field can hold (infinities
// and NaN too: the step computes with them, and such a star drags the others with it into NaN).
void SessionAdapter::SetStars(const double* positions, const double* velocities, int count) {
  if (count < 0 || count > StarCapacity)
    throw BadValue("A galaxy holds at most " + std::to_string(StarCapacity) + " stars; these are " +
                   std::to_string(count) + ".");
  if (!HasGalaxy()) NewGalaxy(0, 1.0, 0.0);
  StarTable& stars = session_->EditStars();
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) {
      stars.at(i, col::X + c) = positions[i * 3 + c];
      stars.at(i, col::VX + c) = velocities[i * 3 + c];
    }
  stars.lastStar = count - 1;
  // The rows no longer hold what a snapshot's fields were read as: saved, they are written anew.
  stars.texts.Clear();
}

std::int64_t SessionAdapter::Tick(std::int64_t frames, const std::function<bool()>& stop) {
  if (!HasGalaxy()) return 0;
  std::int64_t done = 0;
  while (done < frames && !stop()) {
    const TickResult r = session_->Tick();
    if (!r.computed) break;
    ++done;
    // A log that could not be written: the frame went ahead, the caller hears of it at once.
    if (!r.problems.empty()) Throw(r.problems.front(), logFile_.value_or(""));
  }
  return done;
}

void SessionAdapter::SaveState(const std::string& file) {
  if (!HasGalaxy()) throw BadValue("There is no galaxy to save yet: make one with new_galaxy, open_state or set_stars.");
  CheckWritable(file, "Cannot save the galaxy to");
  const Result r = session_->SaveState(file);
  if (!r.problems.empty()) Throw(r.problems.front(), file);
}

void SessionAdapter::LogTo(const std::optional<std::string>& file, std::int64_t every) {
  if (every < 1) throw BadValue("every must be a whole number of frames of at least 1.");
  if (!file) {
    session_->SetLogging(false);
    logFile_.reset();
    return;
  }
  CheckWritable(*file, "Cannot create the log file");
  if (HasGalaxy()) {
    session_->SetLogging(true);
    Answers yes;
    const Result r = session_->SetLogFile(*file, yes);
    if (!r.problems.empty()) {
      session_->SetLogging(logFile_.has_value());
      Throw(r.problems.front(), *file);
    }
    // TO BE REPLACED: the cadence is part of the galaxy's definition, which today's session takes
    // only from New Galaxy and Open State; a log started on a running galaxy counts from here.
    session_->EditRun().SaveFreq = static_cast<double>(every);
    session_->EditRun().SaveCountdown = static_cast<double>(every);
  }
  session_->SetLogging(true);
  logFile_ = *file;
  logEvery_ = every;
}

void SessionAdapter::SetCulling(bool on) {
  culling_ = on;
  session_->SetCulling(on);
}

bool SessionAdapter::HasGalaxy() const { return session_->Status() != RunStatus::Ready; }
std::int64_t SessionAdapter::Frame() const { return session_->Run().FrameNo.value_or(0); }
double SessionAdapter::Hours() const { return session_->Run().Hours; }
double SessionAdapter::Gravity() const { return session_->Run().Gravity; }

int SessionAdapter::StarCount() const {
  // Before the first galaxy the session's table shows one unset star; the module shows none.
  return HasGalaxy() ? LastRow(session_->Stars().lastStar) + 1 : 0;
}

void SessionAdapter::CopyColumns(int first, double* out) const {
  const StarTable& stars = session_->Stars();
  const int n = StarCount();
  for (int c = 0; c < 3; ++c) {
    const double* column = stars.cols[first + c].data();
    for (int i = 0; i < n; ++i) out[i * 3 + c] = column[i];
  }
}

void SessionAdapter::Positions(double* out) const { CopyColumns(col::X, out); }
void SessionAdapter::Velocities(double* out) const { CopyColumns(col::VX, out); }

FrameFigures SessionAdapter::Figures() const {
  if (HasGalaxy()) return MeasureFrame(session_->Stars(), session_->Run());
  static const StarTable none = [] {
    StarTable t;
    t.lastStar = -1;
    return t;
  }();
  return MeasureFrame(none, session_->Run());
}

}  // namespace galaxy::python
