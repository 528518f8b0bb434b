#pragma once
// A session with a clock the test sets and questions answered from a script, working in a folder
// of its own so that log and snapshot names like "galaxy.txt" never touch anything outside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "session/session.h"

namespace galaxy::testing {

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

/// The first problem's sentence, or nothing when the operation went well.
template <class T>
std::optional<std::string> Said(const Result<T>& result) {
  if (result.problems().empty()) return std::nullopt;
  return result.problems().front().message;
}

/// Ends the test program (SIGALRM) when the test outlives `seconds`, so that a call that blocks for
/// ever fails the test instead of hanging the run.
struct Deadline {
  explicit Deadline(unsigned seconds) { alarm(seconds); }
  ~Deadline() { alarm(0); }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
};

/// Answers from a script, every question recorded in the order asked.
class ScriptedAnswers final : public Questions {
 public:
  std::deque<bool> yesNo;                        // an empty script answers Yes
  std::deque<std::optional<std::string>> hours;  // an empty script answers Cancel
  std::vector<std::optional<Question>> questions;  // as asked, nothing for the hours prompt
  std::function<void()> during;                  // runs while a question is open

  bool Confirm(Question q) override {
    questions.emplace_back(q);
    if (during) during();
    if (yesNo.empty()) return true;
    const bool a = yesNo.front();
    yesNo.pop_front();
    return a;
  }
  std::optional<std::string> StartingHours() override {
    questions.emplace_back(std::nullopt);
    if (during) during();
    if (hours.empty()) return std::nullopt;
    auto a = hours.front();
    hours.pop_front();
    return a;
  }
  /// The yes/no questions asked, without the hours prompts.
  std::vector<Question> YesNoAsked() const {
    std::vector<Question> out;
    for (const std::optional<Question>& q : questions)
      if (q) out.push_back(*q);
    return out;
  }
};

/// Everything an operation could change, for "nothing changed" checks.
struct SessionState {
  std::unique_ptr<StarTable> stars;
  RunState run;
  bool framesOn;
  std::string snapshotText;

  bool operator==(const SessionState& o) const;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  SessionState State() const;

  /// What the results told, in order: whole messages, and the entries refused.
  void Note(const std::vector<Problem>& problems) {
    for (const Problem& p : problems) {
      troubles.push_back(p.trouble);
      errors.push_back(p.error);
      if (p.entry)
        badEntries.push_back(*p.entry);
      else
        messages.push_back(p.message);
    }
  }
  /// The result is kept until the next operation, so that a test may look at it or not.
  const Result<>& Note(Result<> r) {
    Note(r.problems());
    last_ = std::move(r);
    return last_;
  }

  /// New Galaxy from `entries`, read as the windows read their boxes, with a fixed seed, so
  /// runs can be repeated.
  const Result<>& NewGalaxy(std::uint64_t seed = 1) {
    Sync();
    session->Seed(seed);
    const Result<GalaxyDef> def = ReadGalaxyEntries(entries);
    return Note(def.has_value() ? session->NewGalaxy(*def, answers) : Result<>(def.problems()));
  }
  /// Ticks, each a millisecond after the last.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      clock += 0.001f;
      Sync();
      Note(session->Tick().problems());
    }
  }
  /// Open State and Save State on `snapshotName`, Set Filename on `entries.logFile`; the
  /// gravity and log frequency come from `entries`, as both commands read the same boxes.
  const Result<>& OpenState() {
    Sync();
    const Result<OpenDef> def = ReadOpenEntries({entries.gravity, entries.logEvery});
    return Note(def.has_value() ? session->OpenState(snapshotName, *def, answers) : Result<>(def.problems()));
  }
  const Result<>& SaveState() {
    Sync();
    return Note(session->SaveState(snapshotName));
  }
  const Result<>& SetLogFile() { return Note(session->SetLogFile(entries.logFile, answers)); }
  void Logging(bool on) { session->SetLogging(on); }
  /// As the windows keep it: a due line goes to the log file entry while no galaxy named one.
  void Sync() { session->SetLogFileWhileUnset(entries.logFile); }

  float clock = 1000;
  ScriptedAnswers answers;
  std::unique_ptr<Session> session;
  GalaxyEntries entries;
  std::string snapshotName = "snapshot.txt";
  std::vector<std::string> messages;
  std::vector<BadEntry> badEntries;
  std::vector<Trouble> troubles;
  std::vector<int> errors;  ///< each problem's error number, 0 for none

 private:
  std::filesystem::path old_, dir_;
  Result<> last_;
};

}  // namespace galaxy::testing
