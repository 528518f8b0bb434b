#include "run/checkpoint_check.h"

namespace galaxy {

bool CheckpointAltered(const std::string& file, const SeriesPoint& point) {
  return point.snapshotSum && FileSum(file, point.snapshotBytes) != point.snapshotSum;
}

}  // namespace galaxy
