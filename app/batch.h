#pragma once
// Batch mode: the engine run from a terminal, without any window.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/json_text.h"  // JsonString, which the summary is written with

namespace galaxy {

/// Runs `galaxy --batch ...` with the arguments after the program name. Returns the exit status:
/// 0 success, 2 a bad option or bad input, 1 a file that could not be written.
int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The options, for --help.
std::string BatchUsage();

/// The pair kernels this build offers, as --kernel takes them: "auto|avx512|avx2|sse2|scalar".
std::string KernelNames();

}  // namespace galaxy
