#pragma once
// --resume: where a run carried on with the same command line begins, decided from its
// checkpoint series before anything is opened or written; and, without --resume, the numbered
// files a run must not replace.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "record/checkpoints.h"

namespace galaxy {

using OptionValues = std::vector<std::pair<std::string, std::string>>;

struct ResumePlan {
  enum class Kind {
    Fresh,     ///< no checkpoint yet: the run starts as it would without --resume
    Complete,  ///< the run reached its last frame already: nothing to do
    Carry,     ///< carried on from `point`, whose snapshot is `checkpoint`
  };
  Kind kind = Kind::Fresh;
  std::vector<std::string> notes;  ///< checkpoints passed over, to be told
  std::optional<SeriesState> state;
  SeriesPoint point;
  std::string checkpoint;
  /// The run was complete, but its final snapshot is missing: its last frames are computed
  /// again to make it, from `point` (or from the first frame when no checkpoint serves).
  bool remake = false;
};

/// Reads the series of `save` (its state file and its numbered snapshots) and decides; refused
/// (BadInput, a sentence saying why; nothing was changed) when it cannot be carried on, naming
/// the option the command line contradicts the series in, or else --resume.
/// `options` are the command line's, as the state file keeps them; `frames` is --frames.
Result<ResumePlan> PlanResume(const std::string& save, const OptionValues& options, std::int64_t frames);

/// Removes what killed runs left of `names` and of their numbered files (NumberedName): the
/// hidden files of saves in progress (".NAME.XXXXXX.saving~") and videos never finished
/// ("NAME.saving~"). Returns the names removed.
std::vector<std::string> RemoveLeftovers(const std::vector<std::string>& names);

/// Cuts a regular file back to its first `bytes` bytes (what a run killed after its checkpoint
/// wrote is dropped); a pipe or device is let be. Refused with the reason as a phrase ("it holds
/// 10 bytes, fewer than ...") and the system's error number where there is one. With `apply`
/// false it only says whether it could.
Result<> CutFileTo(const std::string& name, std::uint64_t bytes, bool apply);

}  // namespace galaxy
