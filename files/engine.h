#pragma once
// The one object through which the windows and batch mode reach the simulation: every command and
// timer of the Controls window, and read access to the galaxy for drawing.
#include <string>

#include "core/ports.h"
#include "core/run_control.h"
#include "files/definitions_log.h"
#include "files/snapshot.h"

namespace galaxy {

class Engine {
 public:
  explicit Engine(ControlsPort& window) : control_(window), log_(control_) {
    control_.AttachLog(&log_);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void Form_Load() { control_.Form_Load(); }
  void cmdGo_Click() { control_.cmdGo_Click(); }
  void tmrGo_Timer() { control_.tmrGo_Timer(); }
  void chkPause_Click() { control_.chkPause_Click(); }
  void tmrHelp_Timer() { control_.tmrHelp_Timer(); }
  void cmdZoom_Click(int index) { control_.cmdZoom_Click(index); }
  void chkSave_Click() { log_.chkSave_Click(); }
  void cmdSet_Click() { log_.cmdSet_Click(); }
  void cmdSaveState_Click() { galaxy::cmdSaveState_Click(control_); }
  void cmdOpenState_Click() { galaxy::cmdOpenState_Click(control_); }
  void DispHelp(const std::string& text) { control_.DispHelp(text); }

  const StarTable& Stars() const { return control_.Stars(); }
  const RunState& Run() const { return control_.Run(); }
  bool LogOpen() const { return log_.IsOpen(); }
  RunControl& Control() { return control_; }

 private:
  RunControl control_;
  DefinitionsLog log_;
};

}  // namespace galaxy
