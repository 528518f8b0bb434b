#include "files/definitions_log.h"

#include <cmath>

#include "core/numtext.h"

namespace galaxy {

double RoundDownToTenths(double value) {
  const double tenths = value * 10;
  // Beyond a tenth of the double range the product overflows; such a value is whole already.
  if (std::isinf(tenths) && std::isfinite(value)) return value;
  return std::floor(tenths) / 10;
}

std::string LogLine(const StarTable& stars) {
  std::string line;
  const int last = LastRow(stars.lastStar);
  line.reserve(static_cast<size_t>(last + 1) * SavedColumns * 8 + 3);
  for (int i = 0; i <= last; ++i) {
    for (int c = col::X; c <= col::VZ; ++c) {
      line += NumText(RoundDownToTenths(stars.at(i, c)));
      line += '/';
    }
  }
  line += "=\r\n";
  return line;
}

void DefinitionsLog::Start(const std::string& name) {
  off_ = false;
  if (std::optional<std::string> err = file_.Open(name, /*append=*/false, PipePolicy::Refuse)) {
    off_ = true;
    control_.Tell("Cannot create the log file \"" + name + "\": " + *err +
                      ". Logging is off until the next New Galaxy or Set Filename.",
                  Trouble::FileWrite);
  }
}

void DefinitionsLog::OpenLogAnew() { Start(control_.Run().DefFile.value_or("")); }

void DefinitionsLog::SaveGal() {
  if (!control_.Window().Checked(Check::Save)) return;
  if (off_) return;
  if (!file_.IsOpen()) {
    // Logging was switched on without a log being started: continue the file of that name
    // rather than empty it, so an earlier log is never lost.
    const RunState& run = control_.Run();
    const std::string name = run.DefFile ? *run.DefFile : control_.Window().Text(Box::DefFile);
    if (std::optional<std::string> err = file_.Open(name, /*append=*/true, PipePolicy::Refuse)) {
      off_ = true;
      control_.Tell("Cannot open the log file \"" + name + "\": " + *err +
                        ". Log lines are skipped until the next New Galaxy or Set Filename.",
                    Trouble::FileWrite);
      return;
    }
  }
  const std::string name = file_.Name();
  if (std::optional<std::string> err = file_.WriteLine(LogLine(control_.Stars()))) {
    off_ = true;
    control_.Tell("Cannot write to the log file \"" + name + "\": " + *err +
                      ". The lines written so far are kept; logging is off until the next "
                      "New Galaxy or Set Filename.",
                  Trouble::FileWrite);
  }
}

void DefinitionsLog::cmdSet_Click() {
  if (!control_.Ask(AskNewLogFile)) return;
  const std::string name = control_.Window().Text(Box::DefFile);
  control_.Run().DefFile = name;
  file_.Close();
  Start(name);
}

void DefinitionsLog::chkSave_Click() {
  control_.Window().SetLogBoxesEnabled(control_.Window().Checked(Check::Save));
}

}  // namespace galaxy
