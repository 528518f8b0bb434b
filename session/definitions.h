#pragma once
// A galaxy's definition as numbers, with the defaults a new one starts from.
#include <string>

namespace galaxy {

/// What New Galaxy makes. DefaultGalaxyDef() gives the windows' initial entries; change the
/// fields you need, e.g. `GalaxyDef def = DefaultGalaxyDef(); def.stars = 500;`.
struct GalaxyDef {
  /// The star count, from 0 to StarCapacity; New Galaxy refuses any other.
  int stars = 20;
  double gravity = 1;                  ///< the gravity constant
  double spread = 500;                 ///< side of the cube the stars start in, world units
  std::string logFile = "galaxy.txt";  ///< the definitions log's file name
  double logEvery = 100;               ///< frames between two log lines
};

inline GalaxyDef DefaultGalaxyDef() { return GalaxyDef{}; }

/// What Open State takes besides the file.
struct OpenDef {
  double gravity = 1;     ///< the gravity constant
  double logEvery = 100;  ///< frames between two log lines
};

inline OpenDef DefaultOpenDef() { return OpenDef{}; }

}  // namespace galaxy
