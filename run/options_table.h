#pragma once
// Every option of a run, once: its value's kind, its range, its default, its help and whether it
// decides a checkpoint series. Batch mode's parser and --help, the JSON summary's parameters,
// --resume's contradictions, the Python keywords and `galaxy --batch --options-json` all read
// this table, so a new option is one row here plus its use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pair_kernel.h"
#include "run/json_text.h"  // JsonString, which the table and the summary are written with

namespace galaxy {

enum class OptionKind { Int, Number, File, Choice, Text, Flag };

/// Which way in takes an option: a run (`--frames K`), a replay of a recorded one (`--replay
/// RUN`), or both. The other's options are refused in one place, the parser.
enum class OptionUse { Run, Replay, Both };

struct OptionRow {
  std::string_view name;  ///< without the dashes: "save-every"
  OptionKind kind;
  /// The bounds of a number, where it has them. Held as text so that the seed's 2^64 - 1 is
  /// told exactly.
  std::string_view min, max;
  /// The value used when the option is absent, as JSON: 100, "plan", false, or null when there
  /// is none or it depends on the run.
  std::string_view defaultJson;
  /// Its lines of --help, as they are printed (the heading of its group, if it opens one, is
  /// `heading`).
  std::string_view usage;
  std::string_view heading;
  bool series = false;  ///< a change of it is a different series: --resume refuses it
  bool writes = false;  ///< names a file the run writes
  bool opens = false;   ///< names a file the run reads
  std::vector<std::string_view> needs = {};  ///< options it cannot go without
  OptionUse use = OptionUse::Run;
  /// Its key in the JSON summary's "parameters" object, where it is one of them, and its place
  /// there (1 first): the object lists what the run was, so its keys keep their order.
  std::string_view summary = {};
  int summaryAt = 0;
};

/// The rows, in the order --help lists them.
const std::vector<OptionRow>& OptionsTable();

/// The row of `name` (without dashes), or null.
const OptionRow* FindOption(std::string_view name);

/// The pair kernels this build offers, as --kernel takes them: "auto|avx512|avx2|sse2|scalar".
std::string KernelNames();

/// Whether the pair kernel `name` can compute this run's pulls: it must be one this build
/// offers, and one this processor runs. Each front end words the answer.
enum class KernelRule { Runs, NotBuilt, NotOnThisProcessor };
KernelRule CheckKernel(std::string_view name, PairKernel& kernel);

/// The choices of a choice option ("view", "kernel"), in --help's order.
std::vector<std::string> OptionChoices(const OptionRow& row);

/// One row's help as one line of text, without the option and its value's name.
std::string OptionHelp(const OptionRow& row);

/// The options' part of --help, from the synopsis on, with the kernels this build offers.
std::string OptionsUsage();

/// The table as one JSON object: {"program": "galaxy", "version": ..., "options": [...]}.
std::string OptionsJson(std::string_view version);

/// The threads a run's step uses for `--threads` T: 0 is every core.
int StepThreads(int threads);

}  // namespace galaxy
