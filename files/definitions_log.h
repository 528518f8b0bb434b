#pragma once
// The galaxy definitions log: every so many frames one line with every live star's position and
// velocity rounded down to tenths, each value followed by "/", the line ended by "=" and CR LF.
#include <string>

#include "core/ports.h"
#include "core/run_control.h"
#include "core/star_table.h"
#include "files/text_file.h"

namespace galaxy {

inline constexpr const char* AskNewLogFile = "Really start writing to new file?";

/// floor(value * 10) / 10, toward minus infinity also for negative values.
double RoundDownToTenths(double value);

/// One log line for the live stars, CR LF included.
std::string LogLine(const StarTable& stars);

class DefinitionsLog final : public LogPort {
 public:
  explicit DefinitionsLog(RunControl& control) : control_(control) {}

  void SaveGal() override;
  void CloseLog() override { file_.Close(); }
  void OpenLogAnew() override;

  /// Set Filename: after the question, DefFile from the Def. File box and a new, empty log.
  void cmdSet_Click();
  /// The logging box enables or disables the two log boxes; nothing else.
  void chkSave_Click();

  bool IsOpen() const { return file_.IsOpen(); }

 private:
  void Start(const std::string& name);

  RunControl& control_;
  LineFile file_;
  // Set when the log could not be created or written: no further line is tried (or reported)
  // until New Galaxy or Set Filename starts a log again.
  bool off_ = false;
};

}  // namespace galaxy
