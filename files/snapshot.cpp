#include "files/snapshot.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/numtext.h"
#include "files/text_file.h"

namespace galaxy {
namespace {

const char* const ColumnNames[SavedColumns] = {"x", "y", "z", "vx", "vy", "vz"};

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Shown(std::string_view field) {
  std::string out;
  for (char c : field.substr(0, 40)) out += (c >= ' ' && c < 127) ? c : '?';
  if (field.size() > 40) out += "...";
  return out;
}

}  // namespace

std::string SnapshotText(const StarTable& stars) {
  std::string out;
  const int last = LastRow(stars.lastStar);
  for (int i = 0; i <= last; ++i) {
    for (int c = col::X; c <= col::VZ; ++c) {
      if (stars.texts.Holds(i))
        out += stars.texts.Text(i, c);
      else
        out += NumTextExact(stars.at(i, c));
      out += '/';
    }
  }
  out += "\r\n";
  return out;
}

NumRead ReadField(std::string_view text) {
  const std::string_view t = Trim(text);
  if (t == "Infinity") return {std::numeric_limits<double>::infinity(), NumFault::None};
  if (t == "-Infinity") return {-std::numeric_limits<double>::infinity(), NumFault::None};
  if (t == "NaN") return {std::numeric_limits<double>::quiet_NaN(), NumFault::None};
  return ReadNum(t);
}

std::optional<double> FieldNum(std::string_view text) {
  const NumRead r = ReadField(text);
  if (!r.ok()) return std::nullopt;
  return r.value;
}

SnapshotRead ParseSnapshot(std::string_view text) {
  SnapshotRead out;
  if (text.empty()) {
    out.problem = "it is empty";
    return out;
  }
  Snapshot snap;
  size_t start = 0;
  int field = 0;  // index of the next field over the whole file
  for (;;) {
    const void* hit = std::memchr(text.data() + start, '/', text.size() - start);
    if (!hit) break;
    const size_t end = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    const int row = field / SavedColumns;
    if (row >= StarCapacity) {
      out.problem = "it holds more than " + std::to_string(StarCapacity) + " stars";
      return out;
    }
    snap.texts.emplace_back(text.substr(start, end - start));
    ++field;
    start = end + 1;
  }
  snap.stars = field / SavedColumns;
  snap.texts.resize(static_cast<size_t>(snap.stars) * SavedColumns);  // an incomplete star is dropped
  snap.values.resize(snap.texts.size());
  for (size_t k = 0; k < snap.texts.size(); ++k) {
    const std::string& t = snap.texts[k];
    if (Trim(t).empty()) {
      snap.values[k] = 0;  // an unset value, as a snapshot saved before the first galaxy holds
      continue;
    }
    const NumRead v = ReadField(t);
    if (!v.ok()) {
      out.problem = "star " + std::to_string(k / SavedColumns + 1) + ", field " +
                    ColumnNames[k % SavedColumns] + " holds \"" + Shown(Trim(t)) + "\", " +
                    (v.fault == NumFault::TooLarge ? "a number too large to compute with"
                                                   : "which is not a number");
      return out;
    }
    snap.values[k] = v.value;
  }
  out.snapshot = std::move(snap);
  return out;
}

void cmdSaveState_Click(RunControl& control) {
  const std::string name = control.Window().Text(Box::SnapshotName);
  const std::string text = SnapshotText(control.Stars());
  if (std::optional<std::string> err = ReplaceFile(name, text, PipePolicy::Refuse))
    control.Tell("Cannot save the galaxy to \"" + name + "\": " + *err + ".", Trouble::FileWrite);
}

void cmdOpenState_Click(RunControl& control) {
  RunState& run = control.Run();
  const std::optional<double> gravity = control.BoxNumber(Box::Gravity);
  if (!gravity) return;
  const std::optional<double> freq = control.BoxNumber(Box::SaveFreq);
  if (!freq) return;

  if (run.Status != StatusReady) {
    if (!control.Ask(AskOpenState)) return;
    if (control.Log()) control.Log()->SaveGal();
  }
  const std::string name = control.Window().Text(Box::SnapshotName);
  auto restartRunState = [&] {
    run.ViewX = 0;
    run.ViewY = 0;
    run.Gravity = *gravity;
    run.FrameNo = 0;
    run.SaveFreq = *freq;
    run.SaveCountdown = *freq;
    run.Status = StatusRunning;
  };

  // The file is read and checked whole before anything changes, so a damaged or foreign file
  // leaves the running galaxy exactly as it was.
  FileContent file = ReadWholeFile(name);
  if (file.fault == ReadFault::Missing) {
    restartRunState();
    control.Tell(CannotFindFile + name, Trouble::BadInput);
    return;
  }
  if (file.fault != ReadFault::None) {
    control.Tell("Cannot open \"" + name + "\": " + file.reason + ". The galaxy was not changed.",
                 Trouble::BadInput);
    return;
  }
  SnapshotRead read = ParseSnapshot(file.text);
  file.text = std::string();
  if (!read.snapshot) {
    control.Tell("Cannot load \"" + name + "\": " + read.problem + ". The galaxy was not changed.",
                 Trouble::BadInput);
    return;
  }

  restartRunState();
  StarTable& stars = control.Stars();
  Snapshot& snap = *read.snapshot;
  for (int i = 0; i < snap.stars; ++i)
    for (int c = col::X; c <= col::VZ; ++c)
      stars.at(i, c) = snap.values[static_cast<size_t>(i) * SavedColumns + static_cast<size_t>(c)];
  stars.lastStar = snap.stars - 1;
  stars.texts.Hold(snap.stars, std::move(snap.texts));

  const std::optional<std::string> answer = control.AskText(AskStartingHours);
  const NumRead hours = ReadLeadingNum(answer.value_or(""));
  if (hours.ok()) {
    run.Hours = hours.value;
  } else {
    run.Hours = 0;
    control.Tell("The starting hours \"" + *answer + "\" are too large; the hours start from 0.",
                 Trouble::BadInput);
  }
  run.LastTick = control.Window().Clock();
  control.Window().SetTimer(Timer::Go, true);
}

}  // namespace galaxy
