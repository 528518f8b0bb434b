#include "python/session_adapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "core/numtext.h"
#include "core/star_table.h"
#include "run/outputs.h"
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

// A problem as the module's exceptions: a file the system would not read or write (the session
// gives its error number) is an OSError for `file`; a write that failed without one still is, as
// an I/O error; anything else is a value the session refused.
[[noreturn]] void Throw(const Problem& problem, const std::string& file) {
  if (problem.error != 0) throw FileFault(problem.error, file, problem.message);
  if (problem.trouble == Trouble::FileNotWritten) throw FileFault(EIO, file, problem.message);
  if (problem.entry) throw BadValue("The value \"" + problem.entry->text + "\" cannot be used.");
  throw BadValue(problem.message);
}

// Every problem of a result raises, the first one first: a galaxy made or a frame computed while
// its log could not be written still reports that at once.
void Check(const std::vector<Problem>& problems, const std::string& file) {
  if (!problems.empty()) Throw(problems.front(), file);
}

// What the system says about reading `file`, asked before the session reads it: a missing file
// restarts the session's frame count (as the windows' Open State does), and a refused call must
// change nothing. Non-blocking, so that asking about a pipe does not wait for its writer.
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

// The same for a log about to be started, as a run checks it before its first frame: the
// session would make the galaxy first and tell of the log afterwards, and a refused call must
// change nothing.
void CheckWritable(const std::string& file, const std::string& what) {
  const Result<> checked = galaxy::CheckWritable(file, what, true);
  if (checked.ok()) return;
  // Where the system gave no reason (an append-only file, say), the write would be refused.
  const int error = checked.First().error ? checked.First().error : EACCES;
  throw FileFault(error, file, checked.First().message);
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

void SessionAdapter::NewGalaxy(int stars, double gravity, double spread) {
  // Stricter than the session, which takes any gravity or spread, NaN too: batch mode refuses
  // those before they reach it. The star count is checked here as well, to say it in Python's
  // words.
  if (stars < 0 || stars > StarCapacity)
    throw BadValue("stars must be a whole number from 0 to " + std::to_string(StarCapacity) + ".");
  CheckFinite("gravity", gravity);
  CheckFinite("spread", spread);
  if (logFile_) CheckWritable(*logFile_, "Cannot create the log file");
  GalaxyDef def;
  def.stars = stars;
  def.gravity = gravity;
  def.spread = spread;
  def.logFile = logFile_.value_or(def.logFile);
  def.logEvery = logEvery_;
  session_->SetLogging(logFile_.has_value());
  Answers yes;
  Check(session_->NewGalaxy(def, yes).problems(), def.logFile);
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
  OpenDef def;
  def.gravity = gravity;
  def.logEvery = logEvery_;
  Answers answers(hours);
  // The log is started once the snapshot has been read and found sound, as batch mode does.
  session_->SetLogging(false);
  const Result opened = session_->OpenState(file, def, answers);
  session_->SetLogging(logFile_.has_value());
  // The checks above leave only a file that vanished or changed since (the session gives its
  // error number) or one that is no snapshot.
  Check(opened.problems(), file);
  if (logFile_) {
    Answers yes;
    Check(session_->SetLogFile(*logFile_, yes).problems(), *logFile_);
  }
}

// The session checks the stars as a loaded snapshot is checked (three numbers a star, as many
// velocities as positions, at most StarCapacity), and takes every number a snapshot field can
// hold: infinities and NaN too, since the step computes with them. A galaxy started here for
// them is started only once they are known to be taken, so that a refusal changes nothing.
void SessionAdapter::SetStars(const double* positions, const double* velocities, int count) {
  const size_t numbers = static_cast<size_t>(count < 0 ? 0 : count) * 3;
  const std::span<const double> p(positions, numbers);
  const std::span<const double> v(velocities, numbers);
  if (!HasGalaxy()) {
    // Into the table of a session that has no galaxy yet; New Galaxy then sets its count to 0.
    Check(session_->SetStars(p, v).problems(), "");
    NewGalaxy(0, 1.0, 0.0);
  }
  Check(session_->SetStars(p, v).problems(), "");
}

std::int64_t SessionAdapter::Tick(std::int64_t frames, const std::function<bool()>& stop) {
  if (!HasGalaxy()) return 0;
  std::int64_t done = 0;
  while (done < frames && !stop()) {
    const Result<bool> r = session_->Tick();
    if (!r.has_value() || !*r) break;
    ++done;
    // A log that could not be written: the frame went ahead, the caller hears of it at once.
    Check(r.problems(), logFile_.value_or(""));
  }
  return done;
}

void SessionAdapter::SaveState(const std::string& file) {
  if (!HasGalaxy()) throw BadValue("There is no galaxy to save yet: make one with new_galaxy, open_state or set_stars.");
  // Nothing changes when it fails; the session gives the system's error number.
  Check(session_->SaveState(file).problems(), file);
}

void SessionAdapter::LogTo(const std::optional<std::string>& file, double every) {
  CheckFinite("every", every);
  if (!file) {
    session_->SetLogging(false);
    logFile_.reset();
    return;
  }
  CheckWritable(*file, "Cannot create the log file");
  if (HasGalaxy()) {
    session_->SetLogging(true);
    Answers yes;
    const Result started = session_->SetLogFile(*file, yes);
    if (!started.ok()) {
      session_->SetLogging(logFile_.has_value());
      Check(started.problems(), *file);
    }
    // A log started on a running galaxy counts its frames from here.
    session_->SetLogEvery(every);
  }
  session_->SetLogging(true);
  logFile_ = *file;
  logEvery_ = every;
}

void SessionAdapter::Ran(bool culling, const std::optional<std::string>& log, double logEvery) {
  culling_ = culling;
  logFile_ = log;
  logEvery_ = logEvery;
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
