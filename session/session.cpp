#include "session/session.h"

#include <bit>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/gravity.h"
#include "core/numtext.h"
#include "core/parallel_step.h"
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

}  // namespace

// Two names for one file: the same file where both exist, else the same path once made absolute
// and its links followed (a file about to be created has no identity yet, but a link to it
// already names it).
bool SameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  const fs::path pa = fs::weakly_canonical(fs::absolute(FollowedName(a), ec), ec);
  if (ec) return false;
  const fs::path pb = fs::weakly_canonical(fs::absolute(FollowedName(b), ec), ec);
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

struct Session::Team {
  ParallelStep step;
};

// The thread that runs the steps StartTick hands over, one at a time; the team's threads work
// under it as under any caller.
struct Session::Flight {
  Flight() : thread([this] { Run(); }) {}
  ~Flight() {
    {
      std::lock_guard lock(m);
      quit = true;
    }
    cv.notify_all();
    thread.join();
  }
  Flight(const Flight&) = delete;
  Flight& operator=(const Flight&) = delete;

  void Start(ParallelStep& team, StarTable& table, double g, int n, std::function<void()> then) {
    {
      std::lock_guard lock(m);
      step = &team;
      stars = &table;
      gravity = g;
      threads = n;
      stepped = std::move(then);
      due = true;
      done = false;
    }
    cv.notify_all();
  }

  // Waits for the step; what it threw is thrown here, on the caller's thread.
  void Wait() {
    std::unique_lock lock(m);
    cv.wait(lock, [this] { return done; });
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
  }

  void Run() {
    std::unique_lock lock(m);
    for (;;) {
      cv.wait(lock, [this] { return due || quit; });
      if (!due) return;
      due = false;
      lock.unlock();
      try {
        step->StepStars(*stars, gravity, threads);
      } catch (...) {
        failure = std::current_exception();  // read by Wait only after done, under the lock
      }
      // Told before done is set, so that once a waiter returns nothing of the call is left.
      if (stepped) std::exchange(stepped, nullptr)();
      lock.lock();
      done = true;
      cv.notify_all();
    }
  }

  std::mutex m;
  std::condition_variable cv;
  bool due = false, done = true, quit = false;
  ParallelStep* step = nullptr;
  StarTable* stars = nullptr;
  double gravity = 0;
  int threads = 0;
  std::function<void()> stepped;
  std::exception_ptr failure;
  std::thread thread;  // last: it starts once the rest is there
};

Session::Session(Clock clock, PipePolicy pipes)
    : clock_(std::move(clock)),
      pipes_(pipes),
      stars_(std::make_unique<StarTable>()),
      team_(std::make_unique<Team>()) {
  Seed(std::bit_cast<std::uint32_t>(clock_()));
  run_.Zoom = 1000;
  run_.Status = RunStatus::Ready;
}

Session::~Session() {
  if (stepping_) flight_->Wait();  // the step writes into the table that goes with the session
}

void Session::SetKernel(PairKernel kernel) {
  Settle();
  team_->step.SetKernel(kernel);
}

bool Session::Ask(Questions& questions, Question question) {
  AskingScope open(asking_);
  return questions.Confirm(question);
}

bool Session::ConfirmDiscard(Questions& questions, Question question, Result<>& result) {
  if (run_.Status == RunStatus::Ready) return true;
  if (!Ask(questions, question)) {
    result = Result<>::Declined();
    return false;
  }
  std::vector<Problem> problems;
  SaveGal(problems);  // the discarded galaxy's last state reaches the log
  result.Add(problems);
  return true;
}

Result<> Session::NewGalaxy(const GalaxyDef& def, Questions& questions) {
  Settle();
  // Checked before anything is asked or changed, so a slip costs nothing.
  const std::string stars = std::to_string(def.stars);
  if (def.stars > StarCapacity)
    return RefusedEntry({Entry::Stars, stars, EntryFault::TooManyStars},
                        "A galaxy holds at most " + std::to_string(StarCapacity) + " stars, not " +
                            stars + ".");
  if (def.stars < 0)
    return RefusedEntry({Entry::Stars, stars, EntryFault::NotAStarCount},
                        "A galaxy holds a whole number of stars from 0 to " +
                            std::to_string(StarCapacity) + ", not " + stars + ".");
  Result<> result;
  if (!ConfirmDiscard(questions, Question::ForgetGalaxy, result)) return result;
  log_.Close();
  run_.Hours = 0;
  run_.LastTick = clock_();
  stars_->lastStar = def.stars - 1;
  run_.ViewX = 0;
  run_.ViewY = 0;
  run_.Gravity = def.gravity;
  run_.FrameNo = 0;
  run_.DefFile = def.logFile;
  run_.SaveFreq = def.logEvery;
  run_.SaveCountdown = def.logEvery;
  RanStars(*stars_, def.spread, random_);
  made_ = {def.spread, std::exchange(freshSeed_, std::nullopt)};
  // Whatever stopped the last log, a new galaxy tries again.
  logOff_ = false;
  if (logging_) {
    std::vector<Problem> problems;
    StartLog(*run_.DefFile, problems);
    result.Add(problems);
  }
  framesOn_ = true;
  run_.Status = RunStatus::Running;
  galaxy_ = true;
  ++changes_;
  kept_.reset();
  return result;
}

bool Session::BeginFrame(std::vector<Problem>& problems) {
  if (asking_) return false;
  if (paused_) {
    framesOn_ = false;
    return false;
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
      SaveGal(problems);  // before the physics: the line shows the previous frame
    }
  }
  run_.FrameNo = run_.FrameNo.value_or(0) + 1;
  ++changes_;
  return true;
}

Result<bool> Session::Tick() {
  Settle();
  std::vector<Problem> problems;
  if (!BeginFrame(problems)) return false;
  team_->step.StepStars(*stars_, run_.Gravity, threads_);
  if (culling_) NullEscaped(*stars_);
  Result<bool> result(true);
  result.Add(problems);
  return result;
}

bool Session::StartTick(std::function<void()> stepped) {
  if (stepping_ || !BeginFrame(frameProblems_)) return false;
  if (!flight_) flight_ = std::make_unique<Flight>();
  stepping_ = true;
  flight_->Start(team_->step, *stars_, run_.Gravity, threads_, std::move(stepped));
  return true;
}

void Session::Settle() const {
  if (!stepping_) return;
  stepping_ = false;
  flight_->Wait();
  if (culling_) NullEscaped(*stars_);
  frameEnded_ = true;
}

Result<bool> Session::FinishTick() {
  Settle();
  if (!std::exchange(frameEnded_, false)) return false;
  Result<bool> result(true);
  result.Add(std::exchange(frameProblems_, {}));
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

namespace {

// A log that failed, in the window's words; its operation ("create", "open", "write to"), file
// and the system's reason are kept apart, so that another front end can say it in its own.
Problem LogProblem(const char* operation, const std::string& file, const Problem& why,
                   const char* after) {
  Problem p = NotWritten("Cannot " + std::string(operation) + " the log file \"" + file + "\": " +
                         why.message + ". " + after);
  p.error = why.error;
  p.file = file;
  p.operation = operation;
  p.reason = why.message;
  return p;
}

}  // namespace

void Session::StartLog(const std::string& file, std::vector<Problem>& problems) {
  logOff_ = false;
  if (Result<> opened = log_.Open(file, /*append=*/false, pipes_); !opened.ok()) {
    logOff_ = true;
    problems.push_back(LogProblem("create", file, opened.First(),
                                  "Logging is off until the next New Galaxy or Set Filename."));
  }
}

void Session::SaveGal(std::vector<Problem>& problems) {
  if (!logging_ || logOff_) return;
  if (!log_.IsOpen()) {
    // Logging was switched on without a log being started: continue the file of that name
    // rather than empty it, so an earlier log is never lost.
    const std::string file = run_.DefFile.value_or(fileWhileUnset_);
    if (Result<> opened = log_.Open(file, /*append=*/true, pipes_); !opened.ok()) {
      logOff_ = true;
      problems.push_back(LogProblem("open", file, opened.First(),
                                    "Log lines are skipped until the next New Galaxy or Set Filename."));
      return;
    }
  }
  const std::string file = log_.Name();
  if (Result<> written = log_.WriteLine(LogLine(*stars_)); !written.ok()) {
    logOff_ = true;
    problems.push_back(LogProblem("write to", file, written.First(),
                                  "The lines written so far are kept; logging is off until the next "
                                  "New Galaxy or Set Filename."));
  }
}

void Session::CarryOn(std::int64_t frame, double countdown, double lastStar,
                      const std::string& logFile) {
  Settle();
  run_.FrameNo = frame;
  run_.SaveCountdown = countdown;
  if (LastRow(lastStar) == LastRow(stars_->lastStar)) stars_->lastStar = lastStar;
  log_.Close();
  run_.DefFile = logFile;  // the next line is appended to it (SaveGal)
  logOff_ = false;
}

Result<> Session::SetLogFile(const std::string& file, Questions& questions) {
  Settle();
  if (!Ask(questions, Question::StartNewLog)) return Result<>::Declined();
  run_.DefFile = file;
  log_.Close();
  std::vector<Problem> problems;
  StartLog(file, problems);
  Result<> result;
  result.Add(problems);
  return result;
}

Result<> Session::SaveState(const std::string& file) {
  Settle();
  // Renaming a new snapshot over the open log would leave the log writing to a file that no
  // longer has a name: its later lines would be lost without a word.
  if (log_.Holds(file))
    return BadInput("Cannot save the galaxy to \"" + file +
                    "\": it is the log file being written. Choose another name for the snapshot.");
  SnapshotFacts facts;
  facts.frame = run_.FrameNo.value_or(0);
  facts.hours = run_.Hours;
  facts.gravity = run_.Gravity;
  facts.culling = culling_;
  facts.spread = made_.spread;
  facts.seed = made_.seed;
  Result<std::string> bytes = SnapshotBytes(file, *stars_, facts);
  if (!bytes.ok())
    return NotWritten("Cannot save the galaxy to \"" + file + "\": " + bytes.First().message + ".");
  if (Result<> saved = ReplaceFile(file, *bytes, pipes_); !saved.ok()) {
    Problem problem = NotWritten("Cannot save the galaxy to \"" + file + "\": " +
                                 saved.First().message + ".");
    problem.error = saved.First().error;
    return problem;
  }
  keptChanges_ = changes_;
  kept_ = Kept{false, run_.FrameNo.value_or(0)};
  return {};
}

Result<> Session::SetStars(std::span<const double> positions, std::span<const double> velocities) {
  Settle();
  if (positions.size() % 3 != 0 || velocities.size() % 3 != 0)
    return BadInput("The stars' positions and velocities must hold three numbers a star (x, y, z); "
                    "they hold " + std::to_string(positions.size()) + " and " +
                    std::to_string(velocities.size()) + ".");
  if (positions.size() != velocities.size())
    return BadInput("There are " + std::to_string(positions.size() / 3) + " positions and " +
                    std::to_string(velocities.size() / 3) +
                    " velocities; every star needs one of each.");
  const size_t n = positions.size() / 3;
  if (n > static_cast<size_t>(StarCapacity))
    return BadInput("A galaxy holds at most " + std::to_string(StarCapacity) + " stars, not " +
                    std::to_string(n) + ".");
  for (size_t i = 0; i < n; ++i) {
    const int row = static_cast<int>(i);
    for (int c = 0; c < 3; ++c) {
      stars_->at(row, col::X + c) = positions[3 * i + static_cast<size_t>(c)];
      stars_->at(row, col::VX + c) = velocities[3 * i + static_cast<size_t>(c)];
      stars_->at(row, col::FX + c) = 0;
    }
  }
  stars_->lastStar = static_cast<double>(n) - 1;
  stars_->texts.Clear();
  made_ = {};
  ++changes_;
  return {};
}

Result<> Session::OpenState(const std::string& file, const OpenDef& def, Questions& questions) {
  Settle();
  Result<> result;
  const double gravity = def.gravity;
  const double freq = def.logEvery;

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
  Result<Snapshot> load = LoadSnapshot(file, pipes_);
  if (load.Has(Trouble::FileMissing)) {
    restartRunState();
    ++changes_;  // the frame count restarted: what was saved is no longer what runs
    Problem missing = BadInput("Cannot find file " + file);
    missing.error = load.First().error;
    result.Refuse(std::move(missing));
    return result;
  }
  if (!load.ok()) {
    const Problem& why = load.First();
    const char* verb = why.trouble == Trouble::FileNotRead ? "Cannot open \"" : "Cannot load \"";
    Problem problem = BadInput(verb + file + "\": " + why.message + "." + std::string(GalaxyNotChanged));
    problem.error = why.error;  // 0 for a file that was read but is no snapshot
    problem.operation = why.trouble == Trouble::FileNotRead ? "open" : "load";
    problem.file = file;
    problem.reason = why.message;
    result.Refuse(std::move(problem));
    return result;
  }

  restartRunState();
  made_ = {};
  Snapshot& snap = *load;
  PutStars(snap, *stars_);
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
    result.Add(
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
