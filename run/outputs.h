#pragma once
// Every file a batch run will write, named before the first frame: the options' own names and
// the ones the run derives from them (the numbered snapshots and pictures), so that they can be
// checked against each other and for writing, and claimed, before anything is written.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "files/fd.h"

namespace galaxy {

/// What a run writes, as its options say.
struct OutputPlan {
  struct Fixed {
    std::string option;  ///< "--save", "--log", ...
    std::string name;
    std::string what;    ///< how a refusal starts: "Cannot save the galaxy to"
    bool inPlace = false;  ///< written in the file itself (log, figures), not replaced beside it
    /// The series' lock (SeriesLockName): never written, made when the run begins, and held.
    bool lock = false;
  };
  struct Numbered {
    std::string option;  ///< "--save-every", "--pictures-every"
    std::string base;    ///< the name the numbers go into (NumberedName)
    std::int64_t every;
    std::string what;
    /// Checkpoints: a run stopped by a signal also writes the frame it stopped after, whatever
    /// the cadence, so any frame of the run may be written (the list still gives the cadence's).
    bool anyFrame = false;
  };
  std::vector<Fixed> fixed;
  std::vector<Numbered> numbered;
  std::int64_t firstFrame = 1, lastFrame = 0;  ///< the frames the run computes
};

/// One name the run will write, and the option it comes from.
struct OutputName {
  const std::string& option;
  const std::string& name;
  bool derived;  ///< a numbered name
};

/// Hands `each` every name the run will write, the fixed ones first, then each numbered series
/// in frame order, until `each` returns false. Temporary files are not among them: each is made
/// afresh under a name no other file has (O_EXCL), so none can be another output.
void EachOutputName(const OutputPlan& plan, const std::function<bool(const OutputName&)>& each);

/// The first numbered name of `plan` that is the file `name` (by any path or link), with its
/// option; nothing when none is. Found by the name's form, not by listing every frame.
std::optional<std::pair<std::string, std::string>> NumberedNameOf(const OutputPlan& plan,
                                                                   const std::string& name);

/// The first numbered name on its series' cadence that is a regular file already (the frame of a run of its
/// own, which this run would replace), with its option; folders and other files of a numbered
/// name's form are not such a frame (writing them fails, and is told, when the frame comes).
std::optional<std::pair<std::string, std::string>> ExistingNumberedFile(const OutputPlan& plan);

/// Why the run cannot write its outputs, before anything is written: a fixed name that is one
/// of the numbered names (the fixed names among themselves are the caller's to compare), BadInput
/// since the command line is at fault, or one that cannot be written whatever the run does (no
/// folder, also behind a link; no right; a file that can only be appended to; a numbered name
/// too long for its folder), FileNotWritten with the system's error number where there is one.
/// Each names its option and file.
Result<> OutputProblem(const OutputPlan& plan);

/// Whether one file could be written, checked as a run checks its outputs: `inPlace` for a
/// file written where it is (a log), else replaced beside it. Refused (FileNotWritten, with the
/// system's error number where there is one) as "WHAT \"NAME\": why.".
Result<> CheckWritable(const std::string& name, const std::string& what, bool inPlace);

/// Locks on the outputs that exist already, held for the whole run, so that a second run naming
/// one of them is refused before it writes anything.
class OutputClaims {
 public:
  /// Locks each existing regular file of the plan's fixed names; refused (FileHeld) when
  /// another run holds one.
  Result<> Claim(const OutputPlan& plan);
  /// Makes the plan's series lock where it is missing and locks it, for a run about to write
  /// (Run::Prepare; a plan or a check makes nothing); refused (FileHeld) when another run holds
  /// it.
  Result<> ClaimSeries(const OutputPlan& plan);

 private:
  std::vector<Fd> held_;
};

}  // namespace galaxy
