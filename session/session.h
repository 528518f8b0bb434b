#pragma once
// The simulation's own interface: one galaxy with its run state, its definitions log and its
// snapshots, driven by domain operations. The windows and batch mode are front ends over it; it
// never hears of a control. Each operation returns what became of it; the questions that guard
// a destructive step are asked through Questions, in their place among the operation's steps.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/generator.h"
#include "core/pair_kernel.h"
#include "core/result.h"
#include "core/run_state.h"
#include "core/star_table.h"
#include "files/text_file.h"
#include "session/definitions.h"
#include "session/entries.h"

namespace galaxy {

/// The questions that guard a destructive step; each front end words them.
enum class Question {
  ForgetGalaxy,    ///< New Galaxy over an existing galaxy
  LoadOverGalaxy,  ///< Open State over an existing galaxy
  StartNewLog,     ///< Set Filename
};

/// Answers the questions of an operation while it runs.
class Questions {
 public:
  virtual ~Questions() = default;
  /// A Yes/No question; No leaves everything as it was.
  virtual bool Confirm(Question question) = 0;
  /// The hours from which an opened galaxy's clock goes on, as typed; nothing on Cancel.
  virtual std::optional<std::string> StartingHours() = 0;
};

/// Whether two names denote one file: the same file where both exist, else the same path.
bool SameFile(const std::string& a, const std::string& b);

/// How a refused Open State's message ends, in the windows' words: the galaxy on the screen is
/// as it was. Batch mode, which has no galaxy yet, says what it means for the run instead.
inline constexpr std::string_view GalaxyNotChanged = " The galaxy was not changed.";

/// Seconds since local midnight, in single precision as the run state keeps them.
float SecondsSinceMidnight();

class Session {
 public:
  using Clock = std::function<float()>;

  /// Seeds the generator from the clock's reading, so each start makes different galaxies.
  /// `pipes` says whether file operations may wait on a pipe (see PipePolicy).
  explicit Session(Clock clock = SecondsSinceMidnight, PipePolicy pipes = PipePolicy::Refuse);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// New Galaxy: a star count below 0 or above StarCapacity is refused before anything is
  /// asked or changed. Over an existing galaxy it asks ForgetGalaxy and logs the old galaxy once more;
  /// then the run state starts again, the stars are generated, the log is started anew when
  /// logging is on, and the frames run. Nothing is computed or drawn until the first tick.
  Result<> NewGalaxy(const GalaxyDef& def, Questions& questions);

  /// One frame, in its fixed order: the pause check (which stops the frames), the hours clock,
  /// the log countdown and its line (showing the previous frame), the frame count, the gravity
  /// step, culling. A tick that arrives while a question is open is dropped.
  /// Its value says whether a frame was computed (the views then redraw).
  Result<bool> Tick();

  /// The same frame in two halves, for a front end whose own thread must stay free while the
  /// gravity step runs (the windows answer clicks meanwhile). StartTick does what Tick does
  /// before the step and hands the step to the session's own thread; false where Tick's value
  /// would be false, or while a frame is still running. `stepped` is called on that thread once
  /// the step is done (it must not touch the session); the front end then calls FinishTick.
  /// Until then every operation that reads or changes the stars (Stars() included) first waits
  /// for the step and finishes the frame; Run(), Status(), FramesOn(), Unsaved(), Pause,
  /// Resume, the zoom and the switches do not wait.
  bool StartTick(std::function<void()> stepped);
  /// Whether a frame that StartTick began has not been finished yet.
  bool Stepping() const { return stepping_; }
  /// The rest of the frame StartTick began: waits for its step, then culls. Its value says
  /// whether a frame ended since the last FinishTick (one that an operation finished counts
  /// too), with what went wrong in it: Tick's value and problems for that frame.
  Result<bool> FinishTick();

  /// Stops the frames; the status becomes Paused.
  void Pause();
  /// Starts the frames, whether or not a galaxy exists; the status becomes Running.
  void Resume();

  /// Save State: the live stars to `file`, which is replaced only once the new file is complete:
  /// HDF5 for a name ending ".hdf5" or ".h5" (with the frame, hours, gravity, culling and what
  /// made the galaxy), else the text snapshot.
  Result<> SaveState(const std::string& file);

  /// Open State: the entries are checked; over an existing galaxy it asks LoadOverGalaxy and
  /// logs the old galaxy once more; the file is read and checked whole, so a file that cannot be
  /// used leaves the galaxy as it was (a missing file still restarts the run state, and says
  /// "Cannot find file " and the name); then the run state restarts, the hours are asked, and
  /// the frames run. A name ending ".hdf5" or ".h5" is read as HDF5 (LoadSnapshot).
  Result<> OpenState(const std::string& file, const OpenDef& def, Questions& questions);

  /// Carries on a run from one of its checkpoints, right after OpenState of the checkpoint's
  /// snapshot: the frame count, the log countdown and the star count (a fraction of a star
  /// survives no snapshot) become the run's at that frame, and the log is continued under
  /// `logFile`, appended to and never emptied.
  void CarryOn(std::int64_t frame, double countdown, double lastStar, const std::string& logFile);

  /// Set Filename: after StartNewLog, `file` becomes the log's name and a new, empty log.
  Result<> SetLogFile(const std::string& file, Questions& questions);

  /// The galaxy's stars become `positions` and `velocities`, x, y, z for each star in turn (so
  /// both hold three numbers a star, and as many), checked as a loaded snapshot is: at most
  /// StarCapacity stars, none at all allowed. A refusal leaves the galaxy as it was. The run
  /// state, the log and the frames are left as they are; the forces start from 0.
  Result<> SetStars(std::span<const double> positions, std::span<const double> velocities);

  /// The log's cadence on a galaxy that exists: a line every `frames` frames, the first one
  /// `frames` frames from now. New Galaxy and Open State set it from their definitions.
  void SetLogEvery(double frames) {
    run_.SaveFreq = frames;
    run_.SaveCountdown = frames;
  }

  /// Logging on or off; the countdown stands still while it is off. When a line is due and no
  /// log is open (logging was switched on after a New Galaxy that found it off), the line is
  /// appended to the log's name, so that an earlier log is continued, never emptied.
  void SetLogging(bool on) { logging_ = on; }
  /// The file such a line goes to while no galaxy has named a log yet (the windows keep it the
  /// Def. File box's text).
  void SetLogFileWhileUnset(std::string file) { fileWhileUnset_ = std::move(file); }
  /// Escaped stars removed after every frame (on at start), or kept.
  void SetCulling(bool on) { culling_ = on; }

  /// The plan view's zoom: in halves the world square shown, out doubles it.
  void ZoomIn() { run_.Zoom = run_.Zoom / 2; }
  void ZoomOut() { run_.Zoom = run_.Zoom * 2; }

  /// A fixed seed, so that a galaxy can be made again.
  void Seed(std::uint64_t seed) {
    random_.Seed(seed);
    freshSeed_ = seed;
  }
  /// Threads the gravity step may use; 0 means every core. The results never depend on it.
  void SetThreads(int threads) {
    Settle();
    threads_ = threads;
  }
  /// The code that computes the pair pulls; the caller has checked that the CPU runs it. The
  /// results are the same bits whichever it is.
  void SetKernel(PairKernel kernel);

  const StarTable& Stars() const {
    Settle();
    return *stars_;
  }
  const RunState& Run() const { return run_; }
  RunStatus Status() const { return run_.Status; }
  /// Whether frames are due: New Galaxy, Open State and Resume start them; Pause and a tick
  /// that finds the run paused stop them.
  bool FramesOn() const { return framesOn_; }
  bool LogOpen() const { return log_.IsOpen(); }

  /// When the galaxy was last written by Save State or read by Open State.
  struct Kept {
    bool opened;            ///< read by Open State (and not saved since), else saved
    std::int64_t frame;     ///< FrameNo at that moment
  };
  /// Whether ending now would lose something: a galaxy was made or opened and has changed (a
  /// new galaxy, a frame, a failed Open State's restart) since it was last saved or opened.
  bool Unsaved() const { return galaxy_ && changes_ != keptChanges_; }
  /// The last Save State or Open State of this galaxy; nothing if it has had neither since New
  /// Galaxy made it.
  std::optional<Kept> LastKept() const { return kept_; }

 private:
  /// Appends the galaxy to the log when logging is on; what went wrong, if anything.
  void SaveGal(std::vector<Problem>& problems);
  void StartLog(const std::string& file, std::vector<Problem>& problems);
  bool Ask(Questions& questions, Question question);
  /// Tick's steps before the gravity step; false when no frame is due.
  bool BeginFrame(std::vector<Problem>& problems);
  /// Waits for the step that StartTick handed over, if one runs, and ends its frame (culling);
  /// FinishTick hands the frame over.
  void Settle() const;
  /// Over an existing galaxy asks `question` and, on Yes, logs that galaxy once more; false
  /// (and the result declined) on No.
  bool ConfirmDiscard(Questions& questions, Question question, Result<>& result);

  Clock clock_;
  PipePolicy pipes_;
  std::unique_ptr<StarTable> stars_;
  RunState run_;
  RandomSource random_;
  struct Team;  // the gravity step's threads, asleep between frames
  std::unique_ptr<Team> team_;
  // The frame StartTick began: its step runs on Flight's thread, made at the first StartTick.
  // Settle, which Stars() calls, ends it, so these change under const.
  struct Flight;
  std::unique_ptr<Flight> flight_;
  mutable bool stepping_ = false;    // the step handed over, its frame not ended
  mutable bool frameEnded_ = false;  // ended, not yet handed over by FinishTick
  mutable std::vector<Problem> frameProblems_;
  int threads_ = 0;
  LineFile log_;
  std::string fileWhileUnset_ = "galaxy.txt";
  bool logging_ = false;
  bool culling_ = true;
  bool paused_ = false;
  bool framesOn_ = false;
  bool asking_ = false;
  // What Unsaved() compares: every change to a galaxy counts one; Save State and Open State
  // note the count they left.
  bool galaxy_ = false;
  std::uint64_t changes_ = 0;
  std::uint64_t keptChanges_ = 0;
  std::optional<Kept> kept_;
  // What made the galaxy, for the snapshots that keep it: the spread, and the seed when the
  // generator was seeded right before (a later galaxy draws on where the last one stopped).
  struct Made {
    std::optional<double> spread;
    std::optional<std::uint64_t> seed;
  } made_;
  std::optional<std::uint64_t> freshSeed_;
  // Set when the log could not be created or written: no further line is tried (or reported)
  // until New Galaxy or Set Filename starts a log again.
  bool logOff_ = false;
};

}  // namespace galaxy
