#pragma once
// `galaxy --batch --replay RUN --at F | --from A --to B [outputs]`: batch mode's words over
// RunReplay (run/replay.h). The options are rows of the run's table (run/options_table.h) and
// are parsed with a run's; what is left here is reading the replay's own numbers and telling
// the outcome.
#include <ostream>

#include "app/options.h"
#include "core/pair_kernel.h"
#include "record/recorder.h"

namespace galaxy {

/// Runs the replay `o` asks for (`o.replay` set, its words accepted by ParseBatchOptions);
/// `threads`, `kernel` and `recording` are what batch mode read of the options it shares with
/// a run. The exit status: 0, 2 for a bad option or a frame that cannot be had, 1 for an output
/// not written. With --json the summary is one JSON object (docs/formats.md).
int RunReplayBatch(const BatchOptions& o, int threads, PairKernel kernel, const Recording& recording,
                   std::ostream& out, std::ostream& err);

}  // namespace galaxy
