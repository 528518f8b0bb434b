#pragma once
// Starting galaxies that users ask for, made from the formulas in docs/examples.md. Only
// arithmetic, square roots and the generator's draws go into them, so every platform makes the
// same files.
#include <span>
#include <string>

#include "core/star_table.h"

namespace galaxy {

struct Example {
  const char* name;   ///< the file is examples/<name>.txt
  const char* title;  ///< what it shows, in a few words
  void (*make)(StarTable& stars);  ///< fills the live rows and lastStar
};

/// The examples, in the order README shows them.
std::span<const Example> Examples();

/// The example's snapshot, as Save State writes it.
std::string ExampleSnapshot(const Example& example);

}  // namespace galaxy
