/*
 * Decides where a stopped run goes on, and tidies the files it left. The command line is first
 * compared with the state file kept beside the checkpoints; then the checkpoints are tried from
 * newest to oldest until one matches what was recorded of it. The planning reads files but changes
 * none, so a refusal leaves the series as it was. Removing leftovers and cutting logs back are
 * separate calls, which take plain file names and do not look at the plan.
 */
#include "run/resume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/star_table.h"
#include "files/snapshot.h"
#include "run/checkpoint_check.h"
#include "record/file_names.h"

namespace galaxy {
namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Gives the first match, as a pointer into `options`: it holds only while that list lives
// unchanged. Null means the option is absent, which differs from an option present with an empty
// value.
const std::string* Find(const OptionValues& options, const std::string& name) {
  for (const auto& [n, v] : options)
    if (n == name) return &v;
  return nullptr;
}

std::string Shown(const std::string& name, const std::string& value) {
  return value.empty() ? name : name + " " + value;
}

// The first option on which the command line and the series disagree, in the series' order: the
// sentence, and the option.
std::optional<std::pair<std::string, std::string>> Contradiction(const OptionValues& now, const OptionValues& then,
                                         const std::string& stateFile) {
  // The series' options come first, then those found only on the command line, so the first
  // disagreement reported follows the series' order and extra options are told last.
  OptionValues names = then;
  for (const auto& nv : now)
    if (!Find(then, nv.first)) names.push_back(nv);
  const std::string tail = " (as " + stateFile +
                           " keeps it). Give the run's own options to carry it on, or another "
                           "--save name to start a separate run.";
  for (const auto& [name, unused] : names) {
    const std::string* a = Find(now, name);
    const std::string* b = Find(then, name);
    if (a && b && *a == *b) continue;
    if (a && b)
      return std::pair{"--resume: " + Shown(name, *a) + " is not the run's " + Shown(name, *b) + tail, name};
    if (a) return std::pair{"--resume: " + name + " was not given to the run being carried on" + tail, name};
    return std::pair{"--resume: the run being carried on was given " + Shown(name, *b) +
                         ", which this command line lacks" + tail,
                     name};
  }
  return std::nullopt;
}

// Why the checkpoint of `point` cannot be carried on from, or nothing when it is whole.
std::optional<std::string> Unusable(const std::string& file, const SeriesPoint& point,
                                    const OptionValues& options) {
  // The cheap tests run first: presence, then length, then loading and the star count, and the
  // checksums last. The first one that fails gives the reason.
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return std::string("it is missing");
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return ec.message();
  if (size != point.snapshotBytes)
    return "it holds " + std::to_string(size) + " bytes, not the " +
           std::to_string(point.snapshotBytes) + " it was written with";
  const Result<Snapshot> load = LoadSnapshot(file, PipePolicy::Refuse);
  if (!load.ok()) return load.Has(Trouble::FileMissing) ? "it cannot be read" : load.First().message;
  // LastRow is a row index counted from 0, hence the 1 added to compare it with a count of stars.
  if (load->stars != LastRow(point.lastStar) + 1)
    return "it holds " + std::to_string(load->stars) + " stars, not " +
           std::to_string(LastRow(point.lastStar) + 1);
  // The checksums the state file keeps (a state file of an older version has none): a file
  // changed without changing its length is found here.
  if (CheckpointAltered(file, point)) return std::string("it is not as it was written: its checksum differs");
  for (const auto& [option, bytes, sum, what] :
       {std::tuple{"--log", point.logBytes, point.logSum, "the log"},
        std::tuple{"--stats", point.statsBytes, point.statsSum, "the figures file"}}) {
    // A log or figures file is compared only when the options name it and the point keeps both its
    // length and its sum. The length goes into the sum because the run may have written more after
    // this checkpoint.
    const std::string* name = Find(options, option);
    if (name && bytes && sum && FileSum(*name, *bytes) != sum)
      return std::string(what) + " \"" + *name + "\" is not as it was written up to it: its checksum differs";
  }
  return std::nullopt;
}

}  // namespace

Result<ResumePlan> PlanResume(const std::string& save, const OptionValues& options, std::int64_t frames) {
  ResumePlan plan;
  // Every refusal names the state file. The option defaults to --resume, and is replaced where
  // another one is to blame.
  auto refuse = [&save](std::string message, std::string option = "--resume") -> Result<ResumePlan> {
    Problem p = BadInput(std::move(message));
    p.option = std::move(option);
    p.file = StateFileName(save);
    return p;
  };
  const std::string stateFile = StateFileName(save);
  const std::vector<std::int64_t> numbered = NumberedFrames(save);
  std::error_code ec;
  if (!std::filesystem::exists(stateFile, ec)) {
    // Neither a state file nor numbered snapshots: the plan stays Fresh, with no state in it.
    if (numbered.empty()) return plan;  // the first start
    return refuse("--resume: " + NumberedName(save, numbered.back()) + " and the other checkpoints of " +
                  Quoted(save) + " have no state file " + Quoted(stateFile) +
                  " beside them, so it is not known how their run went on; nothing was changed. "
                  "Continue from one with --open, or choose another --save name.");
  }
  Result<SeriesState> read = ReadStateFile(stateFile);
  std::optional<SeriesState> state;
  if (read.ok()) state = std::move(*read);
  if (!state)
    return refuse("--resume: the state file " + Quoted(stateFile) + " cannot be read (" +
                  read.First().message + "); nothing was changed.");
  // Named by the option the command line and the series disagree on.
  if (auto contradiction = Contradiction(options, state->options, stateFile))
    return refuse(contradiction->first, contradiction->second);

  // The furthest frame known, from the completion mark or the last point, whichever is greater.
  // With no completion mark and a last point at 400, --frames 300 is refused and 400 is accepted.
  const std::int64_t reached =
      std::max(state->completeAt.value_or(0), state->points.empty() ? 0 : state->points.back().frame);
  if (reached > frames)
    return refuse("--resume: --frames " + std::to_string(frames) + " is fewer than the " +
                      std::to_string(reached) + " frames the run has computed already; give --frames " +
                      std::to_string(reached) + " or more.",
                  "--frames");
  plan.state = state;
  // A run completed at fewer frames than now asked for does not stop here; it is extended from a
  // checkpoint below.
  if (state->completeAt == frames) {
    std::error_code gone;
    // A lookup that fails with an error counts as the file being there, so the end is remade only
    // when the snapshot is known to be missing.
    if (std::filesystem::exists(save, gone) || gone) {
      plan.kind = ResumePlan::Kind::Complete;
      return plan;
    }
    // Nothing else holds the last frame: the run's end is computed again, as it was.
    plan.remake = true;
  }
  // Adds its note only when the end is being remade, so both ways out below can call it without
  // asking.
  auto remade = [&](const std::string& from) {
    if (plan.remake)
      plan.notes.push_back("the run is complete already, but " + save +
                           ", which holds its last frame, is missing: it is made again from " + from + ".");
  };
  std::vector<std::string> passed;
  // Newest first, so that the least work is computed again.
  for (auto p = state->points.rbegin(); p != state->points.rend(); ++p) {
    const std::string file = NumberedName(save, p->frame);
    if (auto why = Unusable(file, *p, options)) {
      passed.push_back(file + " (" + *why + ")");
      continue;
    }
    // Older points become notes only once a usable one is found; if none is, the same reasons go
    // into the refusal instead.
    for (const std::string& f : passed)
      plan.notes.push_back("The checkpoint " + f + " cannot be carried on from; the run goes on from the older " +
                           file + ".");
    plan.kind = ResumePlan::Kind::Carry;
    plan.point = *p;
    plan.checkpoint = file;
    remade("the checkpoint " + file);
    return plan;
  }
  if (!passed.empty()) {
    std::string list;
    for (const std::string& f : passed) list += (list.empty() ? "" : ", ") + f;
    return refuse("--resume: no checkpoint of " + Quoted(save) + " can be carried on from: " + list +
                  "; nothing was changed.");
  }
  // The run was stopped (or, complete, had reached its end) before its first checkpoint: it
  // starts again.
  remade("the run's first frame");
  // The kind is still Fresh here, but `state` is filled, unlike at a first start.
  return plan;
}

namespace {

// Whether `base` is `name`'s last part or that of one of its numbered files.
bool Ours(const std::string& base, const std::string& name) {
  namespace fs = std::filesystem;
  const std::string own = fs::path(name).filename().string();
  if (base == own) return true;
  const std::string zero = fs::path(NumberedName(name, 0)).filename().string();
  // Frame 0's name shows where the digits go. If it is "run-00000000.gal", the mark is at 3, the
  // prefix is "run-" and the suffix ".gal".
  const size_t mark = zero.rfind("-00000000");
  const std::string prefix = zero.substr(0, mark + 1), suffix = zero.substr(mark + 9);
  // Eight digits are the least, not the exact number, so a frame number of nine digits still
  // matches. The length test also keeps the compare calls within the name.
  if (base.size() < prefix.size() + 8 + suffix.size() || base.compare(0, prefix.size(), prefix) != 0 ||
      base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string digits = base.substr(prefix.size(), base.size() - prefix.size() - suffix.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> RemoveLeftovers(const std::vector<std::string>& names) {
  namespace fs = std::filesystem;
  const std::string end = ".saving~";
  std::vector<std::string> removed;
  for (const std::string& name : names) {
    const fs::path folder = fs::path(name).parent_path().empty() ? fs::path(".") : fs::path(name).parent_path();
    std::error_code ec;
    // A folder that cannot be read ends its own loop through `ec`; the other names are still gone
    // through.
    for (fs::directory_iterator it(folder, ec), stop; !ec && it != stop; it.increment(ec)) {
      const std::string f = it->path().filename().string();
      if (f.size() <= end.size() || f.compare(f.size() - end.size(), end.size(), end) != 0) continue;
      // For ".run.gal.Ab12Cd.saving~" this leaves ".run.gal.Ab12Cd", 15 characters with a dot at
      // 8. Dropping the first dot and the last seven characters gives "run.gal". A base that is
      // already one of ours is not trimmed.
      std::string base = f.substr(0, f.size() - end.size());
      // A save's hidden file: "." NAME "." six letters; a video's: NAME alone.
      if (base.size() > 8 && base[0] == '.' && base[base.size() - 7] == '.')
        if (!Ours(base, name)) base = base.substr(1, base.size() - 8);
      if (!Ours(base, name)) continue;
      std::error_code gone;
      // A file that could not be removed is left out of the list, without an error.
      if (fs::remove(it->path(), gone)) removed.push_back(it->path().string());
    }
  }
  return removed;
}

Result<> CutFileTo(const std::string& name, std::uint64_t bytes, bool apply) {
  auto system = [](int error) {
    return FileProblem(Trouble::FileNotWritten, std::strerror(error), error);
  };
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return system(errno);
  // Pipes and devices return before the length test, since their size says nothing of what was
  // written to them.
  if (!S_ISREG(st.st_mode)) return {};
  if (static_cast<std::uint64_t>(st.st_size) < bytes)
    return FileProblem(Trouble::BadInput, "it holds " + std::to_string(st.st_size) + " bytes, fewer than the " +
                                              std::to_string(bytes) + " it had at the checkpoint");
  // With `apply` false, the tests above are the whole answer. A file already at `bytes` keeps its
  // contents.
  if (apply && ::truncate(name.c_str(), static_cast<off_t>(bytes)) != 0) return system(errno);
  return {};
}

}  // namespace galaxy
