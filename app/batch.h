#pragma once
// Batch mode: the engine run from a terminal, without any window.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace galaxy {

/// Runs `galaxy --batch ...` with the arguments after the program name. Returns the exit status:
/// 0 success, 2 a bad option or bad input, 1 a file that could not be written.
int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// The options, for --help.
std::string BatchUsage();

/// `s` as a JSON string, quotes included. Valid UTF-8 stays as it is; a byte that is not part
/// of a well-formed UTF-8 letter is written as \u00XX, the letter numbered as the byte, so the
/// summary always parses and every byte of a file name can be told back.
std::string JsonString(std::string_view s);

/// The pair kernels this build offers, as --kernel takes them: "auto|avx512|avx2|sse2|scalar".
std::string KernelNames();

}  // namespace galaxy
