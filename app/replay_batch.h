#pragma once
// `galaxy --batch --replay RUN --at F | --from A --to B [outputs]`: the command line's words
// over RunReplay (run/replay.h). Kept apart from the run's own options so that it plugs into
// their table as one more way in.
#include <ostream>
#include <string>
#include <vector>

namespace galaxy {

/// Whether the arguments ask for a replay rather than a run.
bool AsksReplay(const std::vector<std::string>& args);

/// Runs the replay that `args` ask for; the exit status (0, 2 for a bad option or a frame that
/// cannot be had, 1 for an output not written).
int RunReplayBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The replay's lines of --help.
const char* ReplayUsage();

}  // namespace galaxy
