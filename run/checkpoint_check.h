#pragma once
// What --resume and replay both ask of a series before they trust it: its state file read
// whole, and each checkpoint against what the state file says of it.
#include <string>

#include "core/result.h"
#include "record/checkpoints.h"

namespace galaxy {

/// Whether the checkpoint `file` differs from the one `point` was written with although its
/// length may be right: the checksum the state file keeps of it is not the file's. A point
/// without a checksum (a state file of an older version) tells nothing, and is not altered.
bool CheckpointAltered(const std::string& file, const SeriesPoint& point);

/// The series' state file `stateFile`, read and parsed; otherwise BadInput with a phrase about
/// the file ("it is larger than a state file is", the reader's or the parser's) that each caller
/// words into its own sentence.
Result<SeriesState> ReadStateFile(const std::string& stateFile);

}  // namespace galaxy
