#pragma once
// Dialog answers from a script, with every question, message and prompt recorded.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs.h"

namespace galaxy::testing {

class ScriptedDialogs final : public Dialogs {
 public:
  std::deque<bool> yesNo;                       // empty: Yes
  std::deque<CloseAnswer> close;                // empty: Quit for Yes, Cancel for No, from yesNo
  std::vector<std::string> replaceQuestions;    // asked with No the default
  std::deque<std::optional<std::string>> input;  // empty: inputOnceEmpty
  std::optional<std::string> inputOnceEmpty;     // nothing: Cancel
  std::vector<std::string> questions, messages, prompts;
  std::function<void()> during;  // runs while a question is open

  bool YesNo(QWidget*, const std::string& q) override {
    questions.push_back(q);
    if (during) during();
    if (yesNo.empty()) return true;
    const bool a = yesNo.front();
    yesNo.pop_front();
    return a;
  }
  bool YesNoKeeping(QWidget* parent, const std::string& q) override {
    replaceQuestions.push_back(q);
    return YesNo(parent, q);
  }
  CloseAnswer SaveOrQuit(QWidget* parent, const std::string& q) override {
    if (close.empty()) return YesNo(parent, q) ? CloseAnswer::Quit : CloseAnswer::Cancel;
    questions.push_back(q);
    if (during) during();
    const CloseAnswer a = close.front();
    close.pop_front();
    return a;
  }
  void Message(QWidget*, const std::string& text) override { messages.push_back(text); }
  std::optional<std::string> Input(QWidget*, const std::string& prompt) override {
    prompts.push_back(prompt);
    if (input.empty()) return inputOnceEmpty;
    auto a = input.front();
    input.pop_front();
    return a;
  }
};

}  // namespace galaxy::testing
