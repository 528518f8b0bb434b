#pragma once
// The texts a person types for a new or an opened galaxy, and the one rule by which they become
// numbers: the windows read their boxes through it, batch mode its options.
#include <string>

#include "core/result.h"
#include "session/definitions.h"

namespace galaxy {

/// The entries a command reads. The windows hold them in text boxes, batch mode in options;
/// each front end names them in its own words.
enum class Entry { Stars, Gravity, Spread, LogFile, LogEvery };

enum class EntryFault {
  NotANumber,    ///< the text denotes no number
  TooLarge,      ///< a number beyond the double range
  TooManyStars,  ///< more stars than the table holds
  NotAStarCount, ///< a star count below 0 or with a fraction
};

/// An entry that cannot be used, as typed.
struct BadEntry {
  Entry entry;
  std::string text;
  EntryFault fault;
};

/// The problem that refuses `bad`: a front end words it from the entry; `message` is the
/// session's own sentence where it has one, for a caller that gave numbers rather than texts.
Problem RefusedEntry(BadEntry bad, std::string message = {});

/// What New Galaxy reads, as typed; the defaults are the windows' initial entries.
struct GalaxyEntries {
  std::string stars = "20";        ///< the star count
  std::string gravity = "1";       ///< the gravity constant
  std::string spread = "500";      ///< side of the cube the stars start in, world units
  std::string logFile = "galaxy.txt";  ///< the definitions log's file name
  std::string logEvery = "100";    ///< frames between two log lines
};

/// What Open State reads besides the file, as typed.
struct OpenEntries {
  std::string gravity = "1";
  std::string logEvery = "100";
};

/// Whether a number is a star count: a whole number from 0 to StarCapacity.
bool IsStarCount(double stars);

/// The numbers the entries denote (TextNum's syntax), or the first entry that cannot be used,
/// in the order stars, gravity, spread, log frequency: a text that denotes no number, a number
/// beyond the double range, more stars than a galaxy holds, or a star count that is not whole
/// or below 0.
Result<GalaxyDef> ReadGalaxyEntries(const GalaxyEntries& entries);
/// The same for Open State's gravity and log frequency.
Result<OpenDef> ReadOpenEntries(const OpenEntries& entries);

}  // namespace galaxy
