#include "ui/texts.h"

#include "core/numtext.h"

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

std::string SavedText(std::int64_t frame, std::string_view file) {
  return "Saved frame " + NumText(static_cast<double>(frame)) + " to " + std::string(file) + ".";
}

std::string SavedPictureText(std::optional<long long> frame, std::string_view file) {
  if (!frame) return "Saved the picture to " + std::string(file) + ".";
  return "Saved the picture of frame " + NumText(static_cast<double>(*frame)) + " to " +
         std::string(file) + ".";
}

std::string ReplaceQuestion(std::string_view file) {
  return std::string(file) + " exists. Replace it?";
}

std::string NoStarText(std::string_view file) {
  return std::string(file) + " holds no complete star: the galaxy is empty.";
}

}  // namespace galaxy
