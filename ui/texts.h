#pragma once
// The texts the windows show for the session's states and questions. The session speaks of
// them as enums; the words are the windows'.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/run_state.h"
#include "session/session.h"

namespace galaxy {

/// The status line's text for each status: "Ready.", "Galaxy simulation underway...",
/// "! ! ! Paused ! ! !".
std::string_view StatusText(RunStatus status);

/// "Really forget this galaxy completely and start a new one from scratch?" and the others.
std::string_view QuestionText(Question question);

/// The prompt for the hours from which an opened galaxy's clock goes on.
inline constexpr std::string_view StartingHoursPrompt = "Starting hours:";

/// What the help line says after Save State: "Saved frame N to NAME."
std::string SavedText(std::int64_t frame, std::string_view file);
/// After Ctrl+S: "Saved the picture of frame N to NAME.", or "Saved the picture to NAME."
/// before any galaxy.
std::string SavedPictureText(std::optional<long long> frame, std::string_view file);
/// Asked before Save State replaces a file this galaxy was neither opened from nor saved to.
std::string ReplaceQuestion(std::string_view file);
/// After Open State of a file that holds no complete star.
std::string NoStarText(std::string_view file);

/// What the status line shows for three seconds after pausing and resuming.
inline constexpr std::string_view PausedHelp = "Simulation paused.";
inline constexpr std::string_view ResumedHelp = "Simulation resumed.";

}  // namespace galaxy
