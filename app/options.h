#pragma once
// Batch mode's command line as typed: which options were given and their texts. Numbers are
// read afterwards, so that a message can quote what was typed.
#include <optional>
#include <string>
#include <vector>

#include "session/entries.h"

namespace galaxy {

struct BatchOptions {
  std::string frames;
  GalaxyEntries galaxy;
  std::optional<std::string> seed, open, hours, save, log, threads, kernel;
  std::optional<std::string> saveEvery, picture, pictureSize, picturesEvery, view, video, stats,
      statsEvery;
  bool noCull = false, quiet = false, json = false, resume = false, check = false;
};

/// Reads `args` (those after the program name, "--batch" among them) into `options`; the first
/// fault in the command line's words when it is not well formed: an unknown option or a stray
/// argument, an option without its value or with an empty one, one given twice, a flag with a
/// value, --frames missing, an option that needs another or cannot go with another.
std::optional<std::string> ParseBatchOptions(const std::vector<std::string>& args,
                                             BatchOptions& options);

}  // namespace galaxy
