#pragma once
// What an operation that can fail gives back: its value, or the problems that stopped it, each as
// something a front end can show or turn into an exit status.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace galaxy {

/// An entry refused as typed (session/entries.h). The layer that reads entries names them and
/// their faults; this one only carries a refusal to the front end that words it.
struct BadEntry;

enum class Trouble {
  BadInput,        ///< an entry or a file's content cannot be used
  FileNotWritten,  ///< a file could not be created or written
  // What the file layer tells its callers, who word it as one of the two above.
  FileMissing,     ///< the name's folder exists, the file does not
  FileNotRead,     ///< any other reason a file cannot be read: no folder, a folder, no right,
                   ///< a refused pipe, a read error
  FileTooLarge,    ///< more bytes than the reader takes
  FileChanged,     ///< changed by someone else while it was read
  FileHeld,        ///< another run holds the lock on it
};

/// One thing the user must be told. `message` is a whole sentence, except for a bad entry:
/// its wording depends on where the entry was typed, so the front end words it from `entry`;
/// and from the file layer, where it is a phrase about the file ("it is a folder") that the
/// caller puts into a sentence of its own, since only the caller knows what the file was for.
/// `error` is the system's error number behind a file that could not be read or written, where
/// the system gave one (0 otherwise), for a front end that reports files by their errno.
struct Problem {
  Trouble trouble;
  std::string message;
  std::shared_ptr<const BadEntry> entry;  ///< set for a refused entry only
  int error = 0;
  /// What the problem is about, where the operation knows: the option of the run it comes from
  /// ("--save-every"), the file, what was being done to it ("open", "load") and the file
  /// layer's phrase for why it failed ("it is empty"), so that a front end can word the
  /// sentence its own way.
  std::string option = {};
  std::string file = {};
  std::string operation = {};
  std::string reason = {};
};

/// The value of an operation that has nothing to give back but that it was carried out.
struct Done {};

/// An operation's value, or the problems that stopped it. One that went ahead may also carry
/// problems it met on the way (a log it could not create) beside its value; one that the user
/// declined at its question has neither, and changed nothing.
template <class T = Done>
class [[nodiscard]] Result {
 public:
  Result() : value_(T{}) {}
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value is a result
  Result(Problem problem) { problems_.push_back(std::move(problem)); }  // NOLINT: so is a refusal
  Result(std::vector<Problem> problems) : problems_(std::move(problems)) {}

  /// The user answered No to the question that guards the operation: nothing changed.
  static Result Declined() {
    Result r{std::vector<Problem>{}};
    r.declined_ = true;
    return r;
  }

  /// Carried out without a problem.
  bool ok() const { return value_.has_value() && problems_.empty(); }
  bool declined() const { return declined_; }
  /// Whether there is a value. No conversion to bool: elsewhere in this program a test of a
  /// returned object asks whether something went wrong, and the two would read alike.
  bool has_value() const { return value_.has_value(); }

  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }

  /// What went wrong, in the order it happened.
  const std::vector<Problem>& problems() const { return problems_; }
  /// The problem that stopped it, for an operation that stops at its first (every one of the
  /// file layer's). Only where there is one.
  const Problem& First() const { return problems_.front(); }
  bool Has(Trouble trouble) const {
    for (const Problem& p : problems_)
      if (p.trouble == trouble) return true;
    return false;
  }

  /// A problem met on the way; the operation went on.
  void Add(Problem problem) { problems_.push_back(std::move(problem)); }
  void Add(const std::vector<Problem>& problems) {
    problems_.insert(problems_.end(), problems.begin(), problems.end());
  }
  /// The operation stops here: its value is dropped.
  void Refuse(Problem problem) {
    value_.reset();
    problems_.push_back(std::move(problem));
  }

 private:
  std::optional<T> value_;
  std::vector<Problem> problems_;
  bool declined_ = false;
};

/// A whole sentence about a thing that cannot be used or that could not be written.
inline Problem BadInput(std::string message) { return {Trouble::BadInput, std::move(message), {}}; }
inline Problem NotWritten(std::string message) {
  return {Trouble::FileNotWritten, std::move(message), {}};
}
/// The file layer's problems: a phrase about the file and the system's error number behind it.
inline Problem FileProblem(Trouble trouble, std::string phrase, int error = 0) {
  return {trouble, std::move(phrase), {}, error};
}

}  // namespace galaxy
