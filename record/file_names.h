#pragma once
#include <cstdint>
#include <string>

namespace galaxy {

/// The name of a file recorded at a frame: the frame number, eight digits or as many more as it
/// needs, inserted with a "-" before the extension ("run.txt", 100 -> "run-00000100.txt"). A name
/// without extension gets it at its end; dots in folder names and a leading dot (".run") do not
/// start an extension. `frame` is at least 0.
std::string NumberedName(const std::string& name, std::int64_t frame);

}  // namespace galaxy
