#pragma once
// Run control: turns the Controls window's commands and timer events into frames, and owns the
// status texts and the status and help line.
#include <memory>
#include <optional>
#include <string>

#include "core/generator.h"
#include "core/parallel_step.h"
#include "core/ports.h"
#include "core/run_state.h"
#include "core/star_table.h"

namespace galaxy {

inline constexpr const char* AskNewGalaxy =
    "Really forget this galaxy completely and start a new one from scratch?";
inline constexpr const char* HelpPaused = "Simulation paused.";
inline constexpr const char* HelpResumed = "Simulation resumed.";

class RunControl {
 public:
  explicit RunControl(ControlsPort& window);
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  /// The definitions log that New Galaxy and the tick drive; without one they log nothing.
  void AttachLog(LogPort* log) { log_ = log; }
  /// Threads the gravity step may use; 0 means every core. The results never depend on it.
  void SetThreads(int threads) { threads_ = threads; }
  int Threads() const { return threads_; }

  // Event handlers of the Controls window.
  void Form_Load();
  void cmdGo_Click();
  void tmrGo_Timer();
  void chkPause_Click();
  void tmrHelp_Timer();
  /// index 0 ("+") halves Zoom, index 1 ("-") doubles it; then the label and the plan view.
  void cmdZoom_Click(int index);

  /// Shows `text` in the status line for 3000 ms, then the status again.
  void DispHelp(const std::string& text);

  /// The dialogs, through which every handler asks and tells: no frame runs while one is open.
  bool Ask(const std::string& question);
  void Tell(const std::string& text, Trouble trouble);
  std::optional<std::string> AskText(const std::string& prompt);
  bool DialogOpen() const { return dialogs_ > 0; }

  StarTable& Stars() { return *stars_; }
  const StarTable& Stars() const { return *stars_; }
  RunState& Run() { return run_; }
  const RunState& Run() const { return run_; }
  ControlsPort& Window() { return window_; }
  RandomSource& Random() { return random_; }
  LogPort* Log() { return log_; }

  /// The number a box holds, or a message naming the box and its text (nothing is changed).
  std::optional<double> BoxNumber(Box box);

 private:
  ControlsPort& window_;
  LogPort* log_ = nullptr;
  int threads_ = 0;
  ParallelStep step_;  // the gravity step's threads, asleep between frames
  std::unique_ptr<StarTable> stars_;
  RunState run_;
  RandomSource random_;
  int dialogs_ = 0;
};

/// The counters' texts as the plan view shows them.
struct CounterTexts {
  std::string frame;  ///< FrameNo, empty while unset
  std::string stars;  ///< lastStar + 1
  std::string hours;  ///< Hours rounded down to hundredths
};
CounterTexts Counters(const RunState& run, const StarTable& stars);

/// "Zoom: " and Zoom / 1000.
std::string ZoomLabel(double zoom);

/// What a box is called in messages.
const char* BoxName(Box box);

}  // namespace galaxy
