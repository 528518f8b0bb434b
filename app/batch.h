#pragma once
// Batch mode: the engine run from a terminal, without any window.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "run/options_table.h"  // JsonString, KernelNames

namespace galaxy {

/// Runs `galaxy --batch ...` with the arguments after the program name. Returns the exit status:
/// 0 success, 2 a bad option or bad input, 1 a file that could not be written.
int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The options, for --help.
std::string BatchUsage();

}  // namespace galaxy
