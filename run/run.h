#pragma once
// A run's life, whatever front end starts it: its definition, the plan that checks every entry
// and every file it will write and claims them, and the run that steps, stops after a frame when
// asked, finishes, and carries a checkpoint series on (--resume). Batch mode, the Python module
// and a window each word its problems at their own edge.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/pair_kernel.h"
#include "core/result.h"
#include "record/recorder.h"
#include "run/outputs.h"
#include "run/resume.h"
#include "session/definitions.h"

namespace galaxy {

class Session;

/// Everything a run is: the galaxy, how it runs and what it keeps.
struct RunDef {
  GalaxyDef galaxy;                   ///< a new galaxy; its gravity and log cadence serve `open` too
  std::optional<std::string> open;    ///< or the snapshot to open
  std::optional<double> hours;        ///< the hours its clock goes on from (given, or 0)
  std::optional<std::uint64_t> seed;  ///< nothing: from the clock, told in the report
  int threads = 0;                    ///< 0: every core
  PairKernel kernel = PairKernel::Auto;
  bool culling = true;
  std::int64_t frames = 0;
  std::optional<std::string> log;     ///< the definitions log (the cadence is galaxy.logEvery)
  Recording recording;                ///< final snapshot, checkpoints, figures, pictures, video
  bool resume = false;                ///< carry the series of recording.save on
  bool check = false;                 ///< check everything a run would, write nothing
};

/// The definition of a run with every option at its default: 20 stars, no file kept.
RunDef DefaultRunDef();

/// How a run ended, for the summary and the JSON object.
struct RunReport {
  const char* status = "complete";  ///< complete, interrupted or failed
  int signal = 0;
  std::string signalName;
  int exitStatus = 0;
  std::int64_t firstFrame = 0, frames = 0;
  double starsLeft = 0, starsAtStart = 0;
  double gravity = 1, logEvery = 100;
  std::optional<double> spread;
  std::optional<std::uint64_t> seed;
  bool galaxyKnown = false;  ///< whether the run got as far as having its galaxy
  double seconds = 0;
  Recorded recorded;
  std::vector<std::pair<std::string, std::string>> written;  ///< what, file
  std::vector<Problem> problems;
  std::vector<std::string> notes;
  /// How a signal stopped it, a sentence without "galaxy: ", or empty.
  std::string stopped;
};

/// The report's beginning for a definition: what is known before anything is read.
RunReport ReportOf(const RunDef& def);

/// The exit status a problem gives batch mode: 2 for what cannot be used, 1 for a file.
int ExitStatusOf(const Problem& problem);

/// The options that decide what a checkpoint series holds, as its state file keeps them:
/// numbers in their exact form, so that 1 and 1.0 agree, and file names made absolute. Each is
/// an option the table marks as deciding the series.
OptionValues SeriesOptions(const RunDef& def);

/// Two outputs that are one file, or an output that would replace the snapshot opened.
Result<> CheckOutputNames(const RunDef& def);

/// The checks of the definition itself, before any file is looked at: two outputs that are one
/// file, a snapshot replaced by an output, pictures and video named as they can be written,
/// --resume without its series.
Result<> CheckRunDef(const RunDef& def);

/// A run planned: where it begins and every file it writes, claimed.
struct RunPlan {
  RunDef def;
  ResumePlan resume;
  OutputPlan outputs;
  std::shared_ptr<OutputClaims> claims;
  std::optional<std::string> video;  ///< the video it writes (a piece when carried on)
  OptionValues seriesOptions;
  /// The run reached its last frame already; `report` says what it holds.
  bool complete = false;
  RunReport report;
};

/// Reads the checkpoint series (with --resume), checks every name the run will write and claims
/// the ones that exist, with no other side effect. A refusal's problems, with the report so far.
Result<RunPlan> Plan(const RunDef& def, RunReport& report);

/// What stops a run after its frame under way: a signal, a Python Ctrl-C, a window.
class StopSource {
 public:
  virtual ~StopSource() = default;
  /// The signal number that asked the run to stop, or 0.
  virtual int Signal() const = 0;
  /// The frames begin: a stop now waits for the frame under way.
  virtual void FramesBegin() {}
  /// The run has seen the stop (or its end) and is ending by itself.
  virtual void Ending() {}
  /// How the stop is told: "SIGINT".
  virtual std::string Name(int signal) const = 0;
};

/// What the front end hears while a run goes on.
class RunEvents {
 public:
  virtual ~RunEvents() = default;
  virtual void Told(const Problem&) {}
  virtual void Noted(const std::string&) {}
  /// The frames begin: `total` of them in this start.
  virtual void FramesStart(std::int64_t /*total*/) {}
  /// After each frame: `done` of `total` frames of this start.
  virtual void Frame(std::int64_t /*done*/, std::int64_t /*total*/) {}
  /// The frames are over: a line drawn over the frames is taken away.
  virtual void FramesOver() {}
};

class Run {
 public:
  /// `session` is the one to run on, or null for one of the run's own.
  Run(RunPlan plan, RunEvents& events, Session* session = nullptr);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  /// Before any frame, and before a stop is watched for: the series' lock is made and taken
  /// (OutputClaims::ClaimSeries), then what a killed run left is put right (the log and figures
  /// cut back to the checkpoint, unfinished files removed). A refusal changes nothing.
  Result<> Prepare();
  /// Opens or makes the galaxy, starts every output and the log, computes the frames until the
  /// last or a stop, and finishes: the report, with every problem met.
  Result<RunReport> Go(StopSource& stop);

  Session& GetSession() { return *session_; }

 private:
  struct State;
  std::unique_ptr<State> s_;
  std::unique_ptr<Session> own_;
  Session* session_;
};

/// The report as --json prints it: one JSON object and a newline. `words` says each problem.
std::string ReportJson(const RunDef& def, const RunReport& report,
                       const std::function<std::string(const Problem&)>& words,
                       const char* version);

}  // namespace galaxy
