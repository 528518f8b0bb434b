#include "ui/texts.h"

namespace galaxy {

std::string_view StatusText(RunStatus status) {
  switch (status) {
    case RunStatus::Ready: return "Ready.";
    case RunStatus::Running: return "Galaxy simulation underway...";
    case RunStatus::Paused: return "! ! ! Paused ! ! !";
  }
  return {};
}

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

}  // namespace galaxy
