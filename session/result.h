#pragma once
// What an operation of the session tells its caller: whether the user declined, and what went
// wrong, each as something a front end can show or turn into an exit status.
#include <optional>
#include <string>
#include <vector>

namespace galaxy {

/// The entries a command reads. The windows hold them in text boxes, batch mode in options;
/// each front end names them in its own words.
enum class Entry { Stars, Gravity, Spread, LogFile, LogEvery };

enum class EntryFault {
  NotANumber,    ///< the text denotes no number
  TooLarge,      ///< a number beyond the double range
  TooManyStars,  ///< more stars than the table holds
};

/// An entry that cannot be used, as typed.
struct BadEntry {
  Entry entry;
  std::string text;
  EntryFault fault;
};

enum class Trouble {
  BadInput,        ///< an entry or a file's content cannot be used
  FileNotWritten,  ///< a file could not be created or written
};

/// One thing the user must be told. `message` is a whole sentence, except for a bad entry:
/// its wording depends on where the entry was typed, so the front end words it from `entry`.
struct Problem {
  Trouble trouble;
  std::string message;
  std::optional<BadEntry> entry;
};

struct Result {
  /// The user answered No to the question that guards the operation: nothing changed.
  bool declined = false;
  /// What went wrong, in the order it happened. An operation that was refused changed nothing;
  /// one that went ahead says here what it could not do (a log that could not be created).
  std::vector<Problem> problems;

  bool ok() const { return !declined && problems.empty(); }
  bool Has(Trouble trouble) const {
    for (const Problem& p : problems)
      if (p.trouble == trouble) return true;
    return false;
  }
};

/// One tick: whether a frame was computed (the views then redraw), and what went wrong.
struct TickResult {
  bool computed = false;
  std::vector<Problem> problems;
};

}  // namespace galaxy
