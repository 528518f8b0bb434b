#pragma once
// What --resume and replay both ask of a checkpoint before they trust it.
#include <string>

#include "record/checkpoints.h"

namespace galaxy {

/// Whether the checkpoint `file` differs from the one `point` was written with although its
/// length may be right: the checksum the state file keeps of it is not the file's. A point
/// without a checksum (a state file of an older version) tells nothing, and is not altered.
bool CheckpointAltered(const std::string& file, const SeriesPoint& point);

}  // namespace galaxy
