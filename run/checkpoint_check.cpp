#include "run/checkpoint_check.h"

#include <string_view>

#include "files/text_file.h"

namespace galaxy {

bool CheckpointAltered(const std::string& file, const SeriesPoint& point) {
  return point.snapshotSum && FileSum(file, point.snapshotBytes) != point.snapshotSum;
}

Result<SeriesState> ReadStateFile(const std::string& stateFile) {
  std::string text;
  // A state file is a few lines a checkpoint; a megabyte is far more than any series writes.
  const Result<> read = ReadPieces(stateFile, PipePolicy::Refuse, 1 << 20, [&text](std::string_view piece) {
    text += piece;
    return true;
  });
  if (read.Has(Trouble::FileTooLarge)) return BadInput("it is larger than a state file is");
  if (!read.ok()) return BadInput(read.First().message);
  Result<SeriesState> parsed = ParseState(text);
  if (!parsed.ok()) return BadInput(parsed.First().message);
  return parsed;
}

}  // namespace galaxy
