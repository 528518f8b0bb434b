#include "core/run_control.h"

#include <bit>
#include <cmath>

#include "core/gravity.h"
#include "core/numtext.h"

namespace galaxy {
namespace {

constexpr float SecondsPerDay = 86400;

class DialogScope {
 public:
  explicit DialogScope(int& depth) : depth_(depth) { ++depth_; }
  ~DialogScope() { --depth_; }
  DialogScope(const DialogScope&) = delete;
  DialogScope& operator=(const DialogScope&) = delete;

 private:
  int& depth_;
};

}  // namespace

const char* BoxName(Box box) {
  switch (box) {
    case Box::Stars: return "Stars";
    case Box::Gravity: return "Gravity";
    case Box::Spread: return "Init Spread";
    case Box::DefFile: return "Def. File";
    case Box::SaveFreq: return "Save Frequency";
    case Box::SnapshotName: return "snapshot name";
  }
  return "";
}

RunControl::RunControl(ControlsPort& window)
    : window_(window), stars_(std::make_unique<StarTable>()) {}

bool RunControl::Ask(const std::string& question) {
  DialogScope open(dialogs_);
  return window_.AskYesNo(question);
}

void RunControl::Tell(const std::string& text, Trouble trouble) {
  DialogScope open(dialogs_);
  window_.ShowMessage(text, trouble);
}

std::optional<std::string> RunControl::AskText(const std::string& prompt) {
  DialogScope open(dialogs_);
  return window_.AskText(prompt);
}

std::optional<double> RunControl::BoxNumber(Box box) {
  const std::string text = window_.Text(box);
  const NumRead r = ReadNum(text);
  if (r.ok()) return r.value;
  std::string message = "The " + std::string(BoxName(box)) + " box holds \"" + text + "\", ";
  message += r.fault == NumFault::TooLarge ? "a number too large to compute with."
                                           : "which is not a number.";
  Tell(message, Trouble::BadInput);
  return std::nullopt;
}

void RunControl::Form_Load() {
  // The clock reading's bits seed the generator, so each start makes different galaxies.
  random_.Seed(std::bit_cast<std::uint32_t>(window_.Clock()));
  run_.Zoom = 1000;
  run_.Status = StatusReady;
}

void RunControl::cmdGo_Click() {
  // Every box is checked before anything is asked or changed, so a typing slip costs nothing.
  const std::optional<double> count = BoxNumber(Box::Stars);
  if (!count) return;
  if (*count > StarCapacity) {
    Tell("The Stars box holds \"" + window_.Text(Box::Stars) +
             "\", more stars than a galaxy holds (at most " + std::to_string(StarCapacity) + ").",
         Trouble::BadInput);
    return;
  }
  const std::optional<double> gravity = BoxNumber(Box::Gravity);
  if (!gravity) return;
  const std::optional<double> spread = BoxNumber(Box::Spread);
  if (!spread) return;
  const std::optional<double> freq = BoxNumber(Box::SaveFreq);
  if (!freq) return;

  if (run_.Status != StatusReady) {
    if (!Ask(AskNewGalaxy)) return;
    if (log_) log_->SaveGal();
  }
  if (log_) log_->CloseLog();
  run_.Hours = 0;
  run_.LastTick = window_.Clock();
  stars_->lastStar = *count - 1;
  run_.ViewX = 0;
  run_.ViewY = 0;
  run_.Gravity = *gravity;
  run_.FrameNo = 0;
  run_.DefFile = window_.Text(Box::DefFile);
  run_.SaveFreq = *freq;
  run_.SaveCountdown = *freq;
  RanStars(*stars_, *spread, random_);
  if (log_ && window_.Checked(Check::Save)) log_->OpenLogAnew();
  window_.SetTimer(Timer::Go, true);
  run_.Status = StatusRunning;
}

void RunControl::tmrGo_Timer() {
  // A tick that arrives while a question or message is open is dropped: the galaxy must not
  // move under a dialog that is about to replace or describe it.
  if (DialogOpen()) return;
  if (window_.Checked(Check::Pause)) {
    window_.SetTimer(Timer::Go, false);
    return;
  }
  const float first = window_.Clock();
  float elapsed = first - run_.LastTick;
  if (elapsed < 0) elapsed += SecondsPerDay;  // the clock restarted at midnight
  run_.Hours = run_.Hours + elapsed / 3600;
  run_.LastTick = window_.Clock();

  if (window_.Checked(Check::Save)) {
    run_.SaveCountdown = run_.SaveCountdown - 1;
    if (run_.SaveCountdown <= 0) {
      run_.SaveCountdown = run_.SaveFreq;
      if (log_) log_->SaveGal();
    }
  }
  run_.FrameNo = run_.FrameNo.value_or(0) + 1;
  step_.StepStars(*stars_, run_.Gravity, threads_);
  if (window_.Checked(Check::EscapeNull)) NullEscaped(*stars_);
  window_.DispStars();
  if (window_.Checked(Check::DDraw)) window_.ViewStars();
}

void RunControl::chkPause_Click() {
  if (window_.Checked(Check::Pause)) {
    window_.SetTimer(Timer::Go, false);
    DispHelp(HelpPaused);
    run_.Status = StatusPaused;
  } else {
    window_.SetTimer(Timer::Go, true);
    DispHelp(HelpResumed);
    run_.Status = StatusRunning;
  }
}

void RunControl::DispHelp(const std::string& text) {
  window_.SetHelpLine(text);
  window_.SetTimer(Timer::Help, false);
  window_.SetTimer(Timer::Help, true);
}

void RunControl::tmrHelp_Timer() {
  window_.SetHelpLine(run_.Status);
  window_.SetTimer(Timer::Help, false);
}

void RunControl::cmdZoom_Click(int index) {
  if (index == 0) run_.Zoom = run_.Zoom / 2;
  if (index == 1) run_.Zoom = run_.Zoom * 2;
  window_.SetZoomLabel(ZoomLabel(run_.Zoom));
  window_.DispStars();
}

CounterTexts Counters(const RunState& run, const StarTable& stars) {
  CounterTexts t;
  if (run.FrameNo) t.frame = NumText(static_cast<double>(*run.FrameNo));
  t.stars = NumText(stars.lastStar + 1);
  t.hours = NumText(std::floor(100 * run.Hours) / 100);
  return t;
}

std::string ZoomLabel(double zoom) { return "Zoom: " + NumText(zoom / 1000); }

}  // namespace galaxy
