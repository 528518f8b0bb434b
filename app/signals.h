#pragma once
// SIGINT, SIGTERM and SIGHUP during a batch run. The first one asks the run to stop after the
// frame under way, as if its last frame had been reached there; a second one while it stops ends
// the program at once (EndAtOnce: only whole files are left). A repeat that comes within
// RepeatMilliseconds of the first is the same request sent twice (coreutils' timeout signals the
// program and then its whole process group), not the user's second one. Signals that were
// ignored when the program started (a background job's SIGINT) stay ignored.
#include <atomic>
#include <string>
#include <thread>

#include <signal.h>

namespace galaxy {

/// Blocks the three signals from the program's first instruction on, so that one sent while the
/// run is being prepared (a --resume reading its series) waits for StopSignals instead of ending
/// the program by its default action. Called once, first thing in main, before any thread.
void HoldStopSignals();
/// Undoes HoldStopSignals for a program that runs no batch run (the windows).
void ReleaseStopSignals();

class StopSignals {
 public:
  /// Takes the signals over from now on: they are blocked in this thread and in every thread
  /// started after it, and one thread of its own waits for them. One held since the program
  /// started (HoldStopSignals) is taken as the first.
  StopSignals();
  /// Gives them back as they were. A signal that arrives in the last moment is taken as a stop
  /// request that came too late to matter.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  /// The run's frames begin: from now on a stop waits for the frame under way however long it
  /// takes. Before, the run has computed nothing that a stop could lose, and one that does not
  /// come to look within StartSeconds (it waits on a pipe, say) is ended at once.
  void FramesBegin() { phase_.store(Phase::Frames); }
  /// The run has seen the stop and is ending by itself.
  void Ending() { phase_.store(Phase::Ending); }
  static constexpr int StartSeconds = 2;
  /// A signal this soon after the one that asked the run to stop repeats that request.
  static constexpr int RepeatMilliseconds = 250;

  /// The signal that asked the run to stop, or 0.
  int Signal() const { return signal_.load(std::memory_order_acquire); }
  bool Stopping() const { return Signal() != 0; }

 private:
  void Watch();

  sigset_t watched_{};
  sigset_t oldMask_{};
  enum class Phase { Start, Frames, Ending };
  std::atomic<Phase> phase_{Phase::Start};
  std::atomic<int> signal_{0};
  std::atomic<bool> done_{false};
  std::thread watcher_;
};

/// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
std::string SignalName(int signal);

}  // namespace galaxy
