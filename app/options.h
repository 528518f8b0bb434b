#pragma once
// Batch mode's command line as typed: which options were given and their texts. Numbers are
// read afterwards, so that a message can quote what was typed. Which options there are, and
// whether each takes a value, is the run's table of options (run/options_table.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "session/entries.h"

namespace galaxy {

struct BatchOptions {
  std::string frames;
  GalaxyEntries galaxy;
  std::optional<std::string> seed, open, hours, save, log, threads, kernel;
  std::optional<std::string> saveEvery, picture, pictureSize, picturesEvery, view, video, stats,
      statsEvery;
  /// A replay's (--replay RUN instead of --frames K).
  std::optional<std::string> replay, at, from, to, cacheMb;
  bool noCull = false, quiet = false, json = false, resume = false, check = false;
  bool optionsJson = false;  ///< --options-json: print the table and stop
};

/// Reads `args` (those after the program name, "--batch" among them). Refused (a BadInput
/// problem) at the first fault in the command line's words when it is not well formed: an
/// unknown option or a stray argument, an option without its value or with an empty one, one
/// given twice, a flag with a value, --frames missing, an option that needs another or cannot
/// go with another. With --replay: a run's option that makes no replay, --at with --from or
/// --to, neither of them, or nothing to write.
Result<BatchOptions> ParseBatchOptions(const std::vector<std::string>& args);

/// What a command line asks before anything else: --help (or -h), --version (or -V), or
/// neither. Only one that stands as an option counts: not the value of another (`--save -h`
/// is a --save without its value) and not after `--`.
enum class TerminalQuestion { None, Help, Version };
TerminalQuestion AskedFirst(const std::vector<std::string>& args);

/// Whether a value typed after an option is rather an option itself: a forgotten value.
bool LooksLikeOption(std::string_view arg);

}  // namespace galaxy
