#pragma once
// A Controls window made of plain values: boxes, check boxes, timers, a clock the test sets, and
// dialogs answered from a script, each recorded so tests can assert what was asked and told.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ports.h"

namespace galaxy::testing {

class FakeWindow : public ControlsPort {
 public:
  std::map<Box, std::string> boxes = {
      {Box::Stars, "20"},     {Box::Gravity, "1"},     {Box::Spread, "500"},
      {Box::DefFile, "galaxy.txt"}, {Box::SaveFreq, "100"}, {Box::SnapshotName, "snapshot.txt"}};
  std::map<Check, bool> checks = {
      {Check::Save, false}, {Check::Pause, false}, {Check::EscapeNull, true}, {Check::DDraw, false}};
  bool goTimer = false;
  bool helpTimer = true;
  int helpRestarts = 0;
  bool logBoxesEnabled = true;
  std::string helpLine = "Ready.";
  std::string zoomLabel = "Zoom: 1";
  float clock = 1000;

  std::deque<bool> yesNoAnswers;                   // an empty script answers Yes
  std::deque<std::optional<std::string>> textAnswers;  // an empty script answers Cancel
  std::vector<std::string> questions, messages, prompts;
  std::vector<Trouble> troubles;
  std::vector<std::string> draws;  // "DispStars" / "ViewStars", in order
  std::function<void()> duringDialog;  // runs while a dialog is open (e.g. a timer tick)

  std::string Text(Box box) override { return boxes[box]; }
  bool Checked(Check check) override { return checks[check]; }
  void SetTimer(Timer timer, bool on) override {
    if (timer == Timer::Go) {
      goTimer = on;
    } else {
      if (on && !helpTimer) ++helpRestarts;
      helpTimer = on;
    }
  }
  void SetLogBoxesEnabled(bool enabled) override { logBoxesEnabled = enabled; }
  void SetHelpLine(const std::string& text) override { helpLine = text; }
  void SetZoomLabel(const std::string& text) override { zoomLabel = text; }
  bool AskYesNo(const std::string& q) override {
    questions.push_back(q);
    if (duringDialog) duringDialog();
    if (yesNoAnswers.empty()) return true;
    bool a = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return a;
  }
  void ShowMessage(const std::string& text, Trouble t) override {
    messages.push_back(text);
    troubles.push_back(t);
    if (duringDialog) duringDialog();
  }
  std::optional<std::string> AskText(const std::string& prompt) override {
    prompts.push_back(prompt);
    if (duringDialog) duringDialog();
    if (textAnswers.empty()) return std::nullopt;
    auto a = textAnswers.front();
    textAnswers.pop_front();
    return a;
  }
  float Clock() override { return clock; }
  void DispStars() override { draws.push_back("DispStars"); }
  void ViewStars() override { draws.push_back("ViewStars"); }
};

}  // namespace galaxy::testing
