#include "session/session.h"

#include <bit>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/gravity.h"
#include "core/numtext.h"
#include "files/definitions_log.h"
#include "files/snapshot.h"

namespace galaxy {
namespace {

constexpr float SecondsPerDay = 86400;

// The flag stays set while a question is open, so that a tick that arrives meanwhile (the
// windows go on delivering events under a modal dialog) is dropped: the galaxy must not move
// under a question about it.
class AskingScope {
 public:
  explicit AskingScope(bool& asking) : asking_(asking), was_(asking) { asking_ = true; }
  ~AskingScope() { asking_ = was_; }
  AskingScope(const AskingScope&) = delete;
  AskingScope& operator=(const AskingScope&) = delete;

 private:
  bool& asking_;
  bool was_;
};

std::optional<BadEntry> CheckNumber(Entry entry, const std::string& text, double* value) {
  const NumRead r = ReadNum(text);
  if (!r.ok())
    return BadEntry{entry, text,
                    r.fault == NumFault::TooLarge ? EntryFault::TooLarge : EntryFault::NotANumber};
  if (value) *value = r.value;
  return std::nullopt;
}

Problem BadInput(std::string message) { return {Trouble::BadInput, std::move(message), {}}; }
Problem NotWritten(std::string message) { return {Trouble::FileNotWritten, std::move(message), {}}; }

}  // namespace

std::string_view QuestionText(Question question) {
  switch (question) {
    case Question::ForgetGalaxy:
      return "Really forget this galaxy completely and start a new one from scratch?";
    case Question::LoadOverGalaxy:
      return "Really load this galaxy state and forget about the current galaxy?";
    case Question::StartNewLog: return "Really start writing to new file?";
  }
  return {};
}

// Two names for one file: the same file where both exist, else the same path once made absolute
// (a file about to be created has no identity yet).
bool SameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return !ec && pa == pb;
}

float SecondsSinceMidnight() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const double frac = duration<double>(now.time_since_epoch()).count() - static_cast<double>(t);
  return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + frac);
}

Session::Session(Clock clock, PipePolicy pipes)
    : clock_(std::move(clock)), pipes_(pipes), stars_(std::make_unique<StarTable>()) {
  random_.Seed(std::bit_cast<std::uint32_t>(clock_()));
  run_.Zoom = 1000;
  run_.Status = RunStatus::Ready;
}

Session::~Session() = default;

bool Session::Ask(Questions& questions, Question question) {
  AskingScope open(asking_);
  return questions.Confirm(question);
}

bool Session::ConfirmDiscard(Questions& questions, Question question, Result& result) {
  if (run_.Status == RunStatus::Ready) return true;
  if (!Ask(questions, question)) {
    result.declined = true;
    return false;
  }
  SaveGal(result.problems);  // the discarded galaxy's last state reaches the log
  return true;
}

std::optional<BadEntry> Session::CheckGalaxyEntries(const GalaxyEntries& e) const {
  double count = 0;
  if (auto bad = CheckNumber(Entry::Stars, e.stars, &count)) return bad;
  if (count > StarCapacity) return BadEntry{Entry::Stars, e.stars, EntryFault::TooManyStars};
  if (auto bad = CheckNumber(Entry::Gravity, e.gravity, nullptr)) return bad;
  if (auto bad = CheckNumber(Entry::Spread, e.spread, nullptr)) return bad;
  return CheckNumber(Entry::LogEvery, e.logEvery, nullptr);
}

std::optional<BadEntry> Session::CheckOpenEntries(const OpenEntries& e) const {
  if (auto bad = CheckNumber(Entry::Gravity, e.gravity, nullptr)) return bad;
  return CheckNumber(Entry::LogEvery, e.logEvery, nullptr);
}

Result Session::NewGalaxy(const GalaxyEntries& entries, Questions& questions) {
  Result result;
  // Every entry is checked before anything is asked or changed, so a typing slip costs nothing.
  if (auto bad = CheckGalaxyEntries(entries)) {
    result.problems.push_back({Trouble::BadInput, {}, std::move(bad)});
    return result;
  }
  const double count = *TextNum(entries.stars);
  const double gravity = *TextNum(entries.gravity);
  const double spread = *TextNum(entries.spread);
  const double freq = *TextNum(entries.logEvery);

  if (!ConfirmDiscard(questions, Question::ForgetGalaxy, result)) return result;
  log_.Close();
  run_.Hours = 0;
  run_.LastTick = clock_();
  stars_->lastStar = count - 1;
  run_.ViewX = 0;
  run_.ViewY = 0;
  run_.Gravity = gravity;
  run_.FrameNo = 0;
  run_.DefFile = entries.logFile;
  run_.SaveFreq = freq;
  run_.SaveCountdown = freq;
  RanStars(*stars_, spread, random_);
  // Whatever stopped the last log, a new galaxy tries again.
  logOff_ = false;
  if (logging_) StartLog(*run_.DefFile, result.problems);
  framesOn_ = true;
  run_.Status = RunStatus::Running;
  galaxy_ = true;
  ++changes_;
  kept_.reset();
  return result;
}

TickResult Session::Tick() {
  TickResult result;
  if (asking_) return result;
  if (paused_) {
    framesOn_ = false;
    return result;
  }
  const float first = clock_();
  float elapsed = first - run_.LastTick;
  if (elapsed < 0) elapsed += SecondsPerDay;  // the clock restarted at midnight
  run_.Hours = run_.Hours + elapsed / 3600;
  run_.LastTick = clock_();

  if (logging_) {
    run_.SaveCountdown = run_.SaveCountdown - 1;
    if (run_.SaveCountdown <= 0) {
      run_.SaveCountdown = run_.SaveFreq;
      SaveGal(result.problems);  // before the physics: the line shows the previous frame
    }
  }
  run_.FrameNo = run_.FrameNo.value_or(0) + 1;
  step_.StepStars(*stars_, run_.Gravity, threads_);
  if (culling_) NullEscaped(*stars_);
  ++changes_;
  result.computed = true;
  return result;
}

void Session::Pause() {
  paused_ = true;
  framesOn_ = false;
  run_.Status = RunStatus::Paused;
}

void Session::Resume() {
  paused_ = false;
  framesOn_ = true;
  run_.Status = RunStatus::Running;
}

void Session::StartLog(const std::string& file, std::vector<Problem>& problems) {
  logOff_ = false;
  if (std::optional<std::string> err = log_.Open(file, /*append=*/false, pipes_)) {
    logOff_ = true;
    problems.push_back(NotWritten("Cannot create the log file \"" + file + "\": " + *err +
                                  ". Logging is off until the next New Galaxy or Set Filename."));
  }
}

void Session::SaveGal(std::vector<Problem>& problems) {
  if (!logging_ || logOff_) return;
  if (!log_.IsOpen()) {
    // Logging was switched on without a log being started: continue the file of that name
    // rather than empty it, so an earlier log is never lost.
    const std::string file = run_.DefFile.value_or(fileWhileUnset_);
    if (std::optional<std::string> err = log_.Open(file, /*append=*/true, pipes_)) {
      logOff_ = true;
      problems.push_back(NotWritten("Cannot open the log file \"" + file + "\": " + *err +
                                    ". Log lines are skipped until the next New Galaxy or Set "
                                    "Filename."));
      return;
    }
  }
  const std::string file = log_.Name();
  if (std::optional<std::string> err = log_.WriteLine(LogLine(*stars_))) {
    logOff_ = true;
    problems.push_back(NotWritten("Cannot write to the log file \"" + file + "\": " + *err +
                                  ". The lines written so far are kept; logging is off until "
                                  "the next New Galaxy or Set Filename."));
  }
}

Result Session::SetLogFile(const std::string& file, Questions& questions) {
  Result result;
  if (!Ask(questions, Question::StartNewLog)) {
    result.declined = true;
    return result;
  }
  run_.DefFile = file;
  log_.Close();
  StartLog(file, result.problems);
  return result;
}

Result Session::SaveState(const std::string& file) {
  Result result;
  // Renaming a new snapshot over the open log would leave the log writing to a file that no
  // longer has a name: its later lines would be lost without a word.
  if (log_.Holds(file)) {
    result.problems.push_back(
        BadInput("Cannot save the galaxy to \"" + file +
                 "\": it is the log file being written. Choose another name for the snapshot."));
    return result;
  }
  if (std::optional<std::string> err = ReplaceFile(file, SnapshotText(*stars_), pipes_)) {
    result.problems.push_back(NotWritten("Cannot save the galaxy to \"" + file + "\": " + *err + "."));
    return result;
  }
  keptChanges_ = changes_;
  kept_ = Kept{false, run_.FrameNo.value_or(0)};
  return result;
}

Result Session::OpenState(const std::string& file, const OpenEntries& entries,
                          Questions& questions) {
  Result result;
  if (auto bad = CheckOpenEntries(entries)) {
    result.problems.push_back({Trouble::BadInput, {}, std::move(bad)});
    return result;
  }
  const double gravity = *TextNum(entries.gravity);
  const double freq = *TextNum(entries.logEvery);

  if (!ConfirmDiscard(questions, Question::LoadOverGalaxy, result)) return result;
  auto restartRunState = [&] {
    run_.ViewX = 0;
    run_.ViewY = 0;
    run_.Gravity = gravity;
    run_.FrameNo = 0;
    run_.SaveFreq = freq;
    run_.SaveCountdown = freq;
    run_.Status = RunStatus::Running;
  };

  // The file is read and checked whole before anything changes, so a damaged or foreign file
  // leaves the running galaxy exactly as it was.
  SnapshotLoad load = LoadSnapshot(file, pipes_);
  if (load.fault == LoadFault::Missing) {
    restartRunState();
    ++changes_;  // the frame count restarted: what was saved is no longer what runs
    result.problems.push_back(BadInput("Cannot find file " + file));
    return result;
  }
  if (load.fault != LoadFault::None) {
    const char* verb = load.fault == LoadFault::CannotOpen ? "Cannot open \"" : "Cannot load \"";
    result.problems.push_back(
        BadInput(verb + file + "\": " + load.reason + ". The galaxy was not changed."));
    return result;
  }

  restartRunState();
  Snapshot& snap = *load.snapshot;
  for (int i = 0; i < snap.stars; ++i)
    for (int c = col::X; c <= col::VZ; ++c)
      stars_->at(i, c) = snap.values[static_cast<size_t>(i) * SavedColumns + static_cast<size_t>(c)];
  stars_->lastStar = snap.stars - 1;
  stars_->texts.Hold(snap.stars, std::move(snap.texts));

  // The answer comes before the clock is read, so the hours go on from the moment it was given.
  std::optional<std::string> answer;
  {
    AskingScope open(asking_);
    answer = questions.StartingHours();
  }
  const NumRead hours = ReadLeadingNum(answer.value_or(""));
  if (hours.ok()) {
    run_.Hours = hours.value;
  } else {
    run_.Hours = 0;
    result.problems.push_back(
        BadInput("The starting hours \"" + *answer + "\" are too large; the hours start from 0."));
  }
  run_.LastTick = clock_();
  framesOn_ = true;
  galaxy_ = true;
  keptChanges_ = changes_;
  kept_ = Kept{true, run_.FrameNo.value_or(0)};
  return result;
}

}  // namespace galaxy
