#pragma once
// The snapshot file: one line of six slash-terminated fields per live star (x, y, z, vx, vy, vz),
// then CR LF. See docs/formats.md.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/numtext.h"
#include "core/run_control.h"
#include "core/star_table.h"

namespace galaxy {

inline constexpr const char* AskOpenState =
    "Really load this galaxy state and forget about the current galaxy?";
inline constexpr const char* CannotFindFile = "Cannot find file & ";
inline constexpr const char* AskStartingHours = "Starting hours:";

/// The file's text for the live stars: loaded fields as they were read, others as NumTextExact.
std::string SnapshotText(const StarTable& stars);

/// A snapshot read and checked, ready to become the galaxy.
struct Snapshot {
  int stars = 0;
  std::vector<double> values;       ///< six per star, X..VZ
  std::vector<std::string> texts;   ///< the fields as read, six per star
};

struct SnapshotRead {
  std::optional<Snapshot> snapshot;
  std::string problem;  ///< why there is none, as a sentence about the file's content
};

/// Splits the text at every "/", six fields to a star; characters after the last "/" and the
/// fields of an incomplete last star are dropped. Refuses an empty text, more than StarCapacity
/// stars and a field that denotes no number (an empty field is an unset value, 0).
SnapshotRead ParseSnapshot(std::string_view text);

/// A field's number: TextNum's syntax, and the texts NumText gives infinities and NaN.
NumRead ReadField(std::string_view text);
/// ReadField's value, or nothing when the field is no number the program can compute with.
std::optional<double> FieldNum(std::string_view text);

/// Save State: writes the snapshot named in the snapshot box, or says why it could not.
void cmdSaveState_Click(RunControl& control);
/// Open State: after the question, loads the snapshot named in the snapshot box, asks for the
/// starting hours and starts the frames. A file that cannot be used changes nothing.
void cmdOpenState_Click(RunControl& control);

}  // namespace galaxy
