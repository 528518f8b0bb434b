#include "run/run.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <tuple>

#include "core/numtext.h"
#include "core/star_table.h"
#include "files/text_file.h"
#include "record/checkpoints.h"
#include "record/file_names.h"
#include "record/video.h"
#include "run/options_table.h"
#include "run/pictures.h"
#include "session/session.h"

namespace galaxy {
namespace {

/// Every question has its answer in the definition already.
class DefinedAnswers final : public Questions {
 public:
  explicit DefinedAnswers(std::string hours) : hours_(std::move(hours)) {}
  bool Confirm(Question) override { return true; }
  std::optional<std::string> StartingHours() override { return hours_; }

 private:
  std::string hours_;
};

Problem Refused(std::string message, const char* option = "", const std::string& file = "") {
  Problem p = BadInput(std::move(message));
  p.option = option;
  p.file = file;
  return p;
}

bool EndsWith(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - end.size() + i])) != end[i]) return false;
  return true;
}

std::optional<std::uint64_t> FileBytes(const std::optional<std::string>& name) {
  struct stat st {};
  if (!name || ::stat(name->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Every file the run will write, the numbered ones included, from frame `firstFrame` on (a run
// carried on from its checkpoint writes its video into a piece named by that frame, `video`).
OutputPlan Outputs(const RunDef& d, std::int64_t firstFrame, const std::optional<std::string>& video) {
  const Recording& r = d.recording;
  OutputPlan plan;
  const char* const saving = "Cannot save the galaxy to";
  const char* const picturing = "Cannot write the picture to";
  for (const auto& [option, name, what] :
       {std::tuple{"--save", r.save, saving}, std::tuple{"--log", d.log, "Cannot create the log file"},
        std::tuple{"--stats", r.stats, "Cannot write the figures to"},
        std::tuple{"--picture", r.picture, picturing},
        std::tuple{"--video", video, "Cannot write the video to"}})
    if (name)
      plan.fixed.push_back({option, *name, what, option == std::string_view("--log") ||
                                                     option == std::string_view("--stats")});
  if (r.save && r.saveEvery > 0) {
    // The series' state file beside its checkpoints, and the checkpoints themselves, of which a
    // stop writes one at whatever frame it comes.
    plan.fixed.push_back({"--save-every", StateFileName(*r.save), "Cannot write the state file", false});
    plan.fixed.push_back({"--save-every", SeriesLockName(*r.save),
                          "Cannot write the checkpoint series of \"" + *r.save + "\"", true, true});
    plan.numbered.push_back({"--save-every", *r.save, r.saveEvery, saving, true});
  }
  if (r.picture && r.picturesEvery > 0)
    plan.numbered.push_back({"--pictures-every", *r.picture, r.picturesEvery, picturing});
  plan.firstFrame = firstFrame;
  plan.lastFrame = d.frames;
  return plan;
}

}  // namespace

RunDef DefaultRunDef() {
  RunDef d;
  d.galaxy = DefaultGalaxyDef();
  return d;
}

RunReport ReportOf(const RunDef& d) {
  RunReport e;
  e.gravity = d.galaxy.gravity;
  if (!d.open) e.spread = d.galaxy.spread;
  e.logEvery = d.galaxy.logEvery;
  return e;
}

int ExitStatusOf(const Problem& p) { return p.trouble == Trouble::BadInput ? 2 : 1; }

OptionValues SeriesOptions(const RunDef& d) {
  namespace fs = std::filesystem;
  auto file = [](const std::string& f) {
    std::error_code ec;
    const fs::path p = fs::absolute(f, ec);
    return (ec ? fs::path(f) : p).lexically_normal().string();
  };
  auto whole = [](std::int64_t v) { return std::to_string(v); };
  const Recording& r = d.recording;
  OptionValues v;
  v.emplace_back("--save-every", whole(r.saveEvery));
  v.emplace_back("--log-every", NumTextExact(d.galaxy.logEvery));
  if (d.log) v.emplace_back("--log", file(*d.log));
  if (d.open) {
    v.emplace_back("--open", file(*d.open));
    if (d.hours) v.emplace_back("--hours", NumTextExact(*d.hours));
  } else {
    v.emplace_back("--stars", NumTextExact(d.galaxy.stars));
    v.emplace_back("--spread", NumTextExact(d.galaxy.spread));
    if (d.seed) v.emplace_back("--seed", std::to_string(*d.seed));
  }
  v.emplace_back("--gravity", NumTextExact(d.galaxy.gravity));
  if (!d.culling) v.emplace_back("--no-cull", "");
  if (r.stats) {
    v.emplace_back("--stats", file(*r.stats));
    v.emplace_back("--stats-every", whole(r.statsEvery));
  }
  if (r.picture) v.emplace_back("--picture", file(*r.picture));
  if (r.video) v.emplace_back("--video", file(*r.video));
  if (r.picture || r.video) {
    if (r.picturesEvery) v.emplace_back("--pictures-every", whole(r.picturesEvery));
    if (r.pictureSide) v.emplace_back("--picture-size", whole(r.pictureSide));
    v.emplace_back("--view", r.perspective ? "perspective" : "plan");
  }
  return v;
}

Result<> CheckOutputNames(const RunDef& d) {
  const Recording& r = d.recording;
  // Two options naming one file would have one of them replace or read the other's writing.
  const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
      {"--save", &r.save}, {"--log", &d.log}, {"--stats", &r.stats}, {"--picture", &r.picture},
      {"--video", &r.video}};
  for (size_t i = 0; i < std::size(outputs); ++i) {
    const auto& [a, fa] = outputs[i];
    if (!*fa) continue;
    // The snapshot saved at the end may replace the one opened: that is how a run is continued.
    if (d.open && std::string_view(a) != "--save" && SameFile(*d.open, **fa))
      return Refused(std::string("--open and ") + a + " name the same file; " +
                         (std::string_view(a) == "--log" ? "the log would replace the snapshot."
                                                         : "it would replace the snapshot."),
                     a, **fa);
    for (size_t j = i + 1; j < std::size(outputs); ++j) {
      const auto& [b, fb] = outputs[j];
      if (*fb && SameFile(**fa, **fb))
        return Refused(std::string(a) + " and " + b + " name the same file; " +
                           (std::string_view(a) == "--save" && std::string_view(b) == "--log"
                                ? "the snapshot would replace the log."
                                : "one would replace the other."),
                       b, **fb);
    }
  }
  return {};
}

Result<> CheckRunDef(const RunDef& d) {
  const Recording& r = d.recording;
  if (d.resume && (!r.save || r.saveEvery <= 0))
    return Refused("--resume needs --save FILE and --save-every F: it carries the run on from "
                   "the checkpoints FILE-<frame>.txt that they write.",
                   "--resume");
  if (Result<> names = CheckOutputNames(d); !names.ok()) return names;
  // What the pictures and the video need (their options, a name, ffmpeg), said before any frame.
  if (r.picture && !EndsWith(*r.picture, ".png"))
    return Refused("--picture \"" + *r.picture + "\" is not a name ending in .png.", "--picture", *r.picture);
  if (r.video)
    if (Result<> named = VideoProblem(*r.video); !named.ok()) {
      Problem p = named.First();
      p.trouble = Trouble::BadInput;
      p.option = "--video";
      p.file = *r.video;
      return p;
    }
  return {};
}

Result<RunPlan> Plan(const RunDef& d, RunReport& e) {
  RunPlan plan;
  plan.def = d;
  plan.seriesOptions = SeriesOptions(d);
  const Recording& r = d.recording;
  // Where the run begins: a new one, or carried on from its checkpoint series.
  if (d.resume) {
    if (!r.save || r.saveEvery <= 0)
      return Refused("--resume needs --save FILE and --save-every F: it carries the run on from "
                     "the checkpoints FILE-<frame>.txt that they write.",
                     "--resume");
    Result<ResumePlan> resume = PlanResume(*r.save, plan.seriesOptions, d.frames);
    if (!resume.ok()) return resume.problems();
    plan.resume = std::move(*resume);
    for (const std::string& m : plan.resume.notes) e.notes.push_back(m);
    if (plan.resume.kind == ResumePlan::Kind::Complete) {
      const SeriesState& state = *plan.resume.state;
      e.firstFrame = e.frames = d.frames;
      e.galaxyKnown = true;
      e.starsAtStart = state.starsAtStart;
      e.seed = state.seed;
      e.starsLeft = state.points.empty() ? e.starsAtStart : LastRow(state.points.back().lastStar) + 1;
      e.notes.push_back("the run is complete already: its " + std::to_string(d.frames) +
                        " frames were computed and " + *r.save + " holds the last; nothing was changed.");
      plan.complete = true;
      plan.report = e;
      return plan;
    }
  }
  const bool carry = plan.resume.kind == ResumePlan::Kind::Carry;
  // Every name the run will write, the numbered ones and the state file included: none is
  // another, each can be written, and none is being written by another run. The locks are held
  // from here on, before --resume cuts back the log and the figures.
  plan.video = carry && r.video ? std::optional(NumberedName(*r.video, plan.resume.point.frame)) : r.video;
  // The pieces of a complete run hold its every frame already; a piece of frames made again
  // would show them twice in the joined video.
  if (carry && plan.resume.remake) plan.video.reset();
  plan.outputs = Outputs(d, carry ? plan.resume.point.frame + 1 : 1, plan.video);
  const OutputPlan& outputs = plan.outputs;
  for (const OutputPlan::Fixed& f : outputs.fixed)
    if (f.option == "--save-every")
      for (const OutputPlan::Fixed& other : outputs.fixed)
        if (&other != &f && other.option != "--save-every" && SameFile(other.name, f.name))
          return Refused(other.option + " \"" + other.name + "\" is the " + (f.lock ? "lock" : "state file") +
                             " that --save-every keeps beside the checkpoints; one would replace the other.",
                         "--save-every", other.name);
  if (Result<> writable = OutputProblem(outputs); !writable.ok()) return writable.problems();
  plan.claims = std::make_shared<OutputClaims>();
  if (Result<> held = plan.claims->Claim(outputs); !held.ok()) return held.problems();
  if (!d.resume) {
    // A numbered file belongs to a run of its own; replacing it would lose that run's frame. So
    // does a series' state file, which a run stopped before its first checkpoint leaves alone.
    std::optional<std::pair<std::string, std::string>> clash = ExistingNumberedFile(outputs);
    std::error_code ec;
    if (!clash && r.save && r.saveEvery > 0 && std::filesystem::is_regular_file(StateFileName(*r.save), ec))
      clash = {"--save-every", StateFileName(*r.save)};
    if (clash) {
      const std::string option = clash->first == "--save-every" ? "--save" : "--picture";
      return Refused(clash->second + " exists already, and this run would replace it. --resume carries "
                     "on the run that wrote it; another " + option + " name starts a separate run.",
                     "", clash->second);
    }
  }
  if (carry) {
    // What a run killed after this checkpoint wrote goes in Prepare; checked whole here.
    for (const auto& [file, bytes, what] :
         {std::tuple{d.log, plan.resume.point.logBytes, "log"},
          std::tuple{r.stats, plan.resume.point.statsBytes, "figures file"}}) {
      if (!file) continue;
      // A pipe or device has no length to go back to; a regular file must have had one.
      std::optional<std::string> why;
      if (bytes) {
        if (const Result<> cut = CutFileTo(*file, *bytes, false); !cut.ok()) why = cut.First().message;
      } else if (FileBytes(*file) || !std::filesystem::exists(*file)) {
        why = "the state file does not say how long it was";
      }
      if (why)
        return Refused("--resume: the " + std::string(what) + " \"" + *file + "\" cannot be carried on from " +
                           plan.resume.checkpoint + ": " + *why + "; nothing was changed.",
                       "--resume", *file);
    }
  }
  plan.report = e;
  return plan;
}

struct Run::State {
  RunPlan plan;
  RunEvents& events;
  RunReport e;
  explicit State(RunPlan p, RunEvents& ev) : plan(std::move(p)), events(ev), e(plan.report) {}

  /// The first of the log and the figures file that a write left short of what the run
  /// computed, with its option: from then on no checkpoint is whole, since carrying the run on
  /// from one would leave that file's hole in it.
  std::optional<std::pair<std::string, std::string>> notWhole;

  void Say(Problem p) {
    const RunDef& d = plan.def;
    if (d.log && !p.file.empty() && p.file == *d.log && p.option.empty()) p.option = "--log";
    if (!notWhole && !p.file.empty() && p.trouble == Trouble::FileNotWritten)
      for (const auto& [option, file] : {std::pair{"--log", d.log}, std::pair{"--stats", d.recording.stats}})
        if (file && p.file == *file) notWhole = {option, *file};
    events.Told(p);
    e.problems.push_back(std::move(p));
  }
  void Say(const std::vector<Problem>& problems) {
    for (const Problem& p : problems) Say(p);
  }
  void Note(const std::string& m) {
    events.Noted(m);
    e.notes.push_back(m);
  }
  int Status() const {
    int status = 0;
    for (const Problem& p : e.problems) status = std::max(status, ExitStatusOf(p));
    return status;
  }
};

Run::Run(RunPlan plan, RunEvents& events, Session* session)
    : s_(std::make_unique<State>(std::move(plan), events)) {
  if (!session) {
    own_ = std::make_unique<Session>([] { return SecondsSinceMidnight(); }, PipePolicy::Wait);
    session = own_.get();
  }
  session_ = session;
}

Run::~Run() = default;

Result<> Run::Prepare() {
  const RunDef& d = s_->plan.def;
  const ResumePlan& resume = s_->plan.resume;
  if (d.check || s_->plan.complete) return {};
  // The series' name is the run's from here to its end, checkpoints or not; taken before
  // anything is cut, so that of two runs started at once the second changes nothing.
  if (Result<> held = s_->plan.claims->ClaimSeries(s_->plan.outputs); !held.ok()) return held;
  if (resume.kind == ResumePlan::Kind::Carry) {
    for (const auto& [file, bytes, what] :
         {std::tuple{d.log, resume.point.logBytes, "log"},
          std::tuple{d.recording.stats, resume.point.statsBytes, "figures file"}}) {
      if (!file || !bytes) continue;
      if (const Result<> cut = CutFileTo(*file, *bytes, true); !cut.ok()) {
        Problem p = Refused("--resume: the " + std::string(what) + " \"" + *file + "\" cannot be carried on from " +
                                resume.checkpoint + ": " + cut.First().message + "; nothing was changed.",
                            "--resume", *file);
        p.error = cut.First().error;
        return p;
      }
    }
  }
  if (d.resume) {
    // The hidden files of whatever the series replaces whole (the log and the figures are
    // written in place and leave none), and of the video and its pieces.
    std::vector<std::string> names;
    for (const OutputPlan::Fixed& f : s_->plan.outputs.fixed)
      if (!f.inPlace) names.push_back(f.name);
    if (d.recording.video) names.push_back(*d.recording.video);
    std::vector<std::string> removed = RemoveLeftovers(names);
    // And a killed run's claim on its video piece, an empty file that a join would take whole.
    if (d.recording.video)
      for (std::string& piece : RemoveEmptyPieces(*d.recording.video)) removed.push_back(std::move(piece));
    if (!removed.empty())
      s_->Note("removed " + std::to_string(removed.size()) + " unfinished file" +
               (removed.size() == 1 ? "" : "s") + " of a run that was killed, such as " + removed.front() + ".");
  }
  return {};
}

Result<RunReport> Run::Go(StopSource& signals) {
  State& s = *s_;
  RunReport& e = s.e;
  const RunDef& d = s.plan.def;
  const ResumePlan& resume = s.plan.resume;
  Session& session = *session_;
  auto end = [&](int code) -> Result<RunReport> {
    signals.Ending();
    if (e.signal) e.status = "interrupted";
    else if (code != 0) e.status = "failed";
    e.exitStatus = code;
    Result<RunReport> r(e);
    r.Add(e.problems);
    return r;
  };
  if (s.plan.complete) return end(0);

  const bool carry = resume.kind == ResumePlan::Kind::Carry;
  const bool series = d.recording.save && d.recording.saveEvery > 0;
  session.SetThreads(d.threads);
  session.SetKernel(d.kernel);
  session.SetCulling(d.culling);
  // The log starts last (below), so that an output that fails to start empties no file.
  session.SetLogging(false);
  // A galaxy made without a seed still gets one the report can give, so it can be made again.
  const std::uint64_t seed = d.seed ? *d.seed : std::bit_cast<std::uint32_t>(SecondsSinceMidnight());
  session.Seed(seed);
  const OpenDef opened{d.galaxy.gravity, d.galaxy.logEvery};
  Recording recording = d.recording;
  SeriesState state;
  double secondsBefore = 0;
  if (carry) {
    state = *resume.state;
    DefinedAnswers answers(NumTextExact(resume.point.hours));
    s.Say(session.OpenState(resume.checkpoint, opened, answers).problems());
    if (s.Status() != 0 || d.check) return end(s.Status());
    session.CarryOn(resume.point.frame, resume.point.countdown, resume.point.lastStar,
                    d.log.value_or("galaxy.txt"));
    e.firstFrame = resume.point.frame;
    e.seed = state.seed;
    secondsBefore = resume.point.seconds;
    recording.continueStats = true;
    // A finished video is never opened again: the rest goes into a piece named by its start.
    recording.video = s.plan.video;
  } else if (d.open) {
    DefinedAnswers answers(d.hours ? NumTextExact(*d.hours) : std::string("0"));
    const Result<> read = session.OpenState(*d.open, opened, answers);
    for (Problem p : read.problems()) {
      if (p.option.empty()) p.option = "--open";
      s.Say(std::move(p));
    }
    if (d.check) return end(s.Status());
    state.starsAtStart = session.Stars().lastStar + 1;
  } else if (d.check) {
    return end(0);
  } else {
    DefinedAnswers answers("0");
    GalaxyDef def = d.galaxy;
    def.logFile = d.log.value_or("galaxy.txt");
    s.Say(session.NewGalaxy(def, answers).problems());
    state.starsAtStart = d.galaxy.stars;
    state.seed = seed;
    e.seed = seed;
  }
  if (s.Status() != 0) return end(s.Status());
  e.galaxyKnown = true;
  e.starsAtStart = state.starsAtStart;
  e.starsLeft = session.Stars().lastStar + 1;
  e.frames = e.firstFrame;

  auto stoppedEarly = [&] {
    signals.Ending();
    e.signal = signals.Signal();
    e.signalName = signals.Name(e.signal);
    e.stopped = "stopped by " + e.signalName + " before its first frame; nothing was saved.";
    return end(128 + e.signal);
  };
  if (signals.Signal()) return stoppedEarly();

  // The state file goes first, so that no numbered file is ever without it.
  state.options = s.plan.seriesOptions;
  state.completeAt.reset();
  const std::string stateFile = series ? StateFileName(*d.recording.save) : std::string();
  bool stateOn = series;
  auto writeState = [&] {
    if (!stateOn) return;
    if (const Result<> written = ReplaceFile(stateFile, StateText(state), PipePolicy::Wait);
        !written.ok()) {
      Problem p = NotWritten("Cannot write the state file \"" + stateFile + "\": " + written.First().message +
                             ". The run goes on, but --resume cannot carry it on.");
      p.error = written.First().error;
      p.file = stateFile;
      p.option = "--save-every";
      s.Say(p);
      stateOn = false;
    }
  };
  // The course the run had after this checkpoint is taken again.
  if (carry) state.Add(resume.point);
  writeState();

  const std::unique_ptr<PictureDrawer> drawer = MakePictureDrawer();
  Recorder recorder(recording, session, drawer.get());
  recorder.SetHurry([&signals] { return signals.Signal() != 0; });
  // Whatever went wrong in a recording, the run was sound: a file not written.
  auto told = [&](const Result<>& recorded) {
    for (Problem p : recorded.problems()) {
      if (p.trouble == Trouble::BadInput) p.trouble = Trouble::FileNotWritten;
      s.Say(p);
    }
  };
  told(recorder.Start());
  if (s.Status() != 0) {
    e.recorded = recorder.Done();
    return end(s.Status());
  }
  if (signals.Signal()) {
    signals.Ending();
    told(recorder.Finish(false));
    return stoppedEarly();
  }

  // Once the snapshot has been read and found sound, and every other output has started. A
  // run carried on appends to its log from the next line on (CarryOn).
  if (d.log) {
    session.SetLogging(true);
    if (!carry) {
      DefinedAnswers answers("0");
      s.Say(session.SetLogFile(*d.log, answers).problems());
      if (s.Status() != 0) {
        told(recorder.Finish(false));
        e.recorded = recorder.Done();
        return end(s.Status());
      }
    }
  }

  const std::int64_t total = d.frames - e.firstFrame;
  // The clock of the frames starts here, after every output has started.
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  auto checkpointTaken = [&](std::int64_t frame) {
    if (!stateOn || recorder.LastCheckpoint() != frame || s.notWhole) return;
    SeriesPoint p;
    p.frame = frame;
    p.hours = session.Run().Hours;
    p.countdown = session.Run().SaveCountdown;
    p.lastStar = session.Stars().lastStar;
    p.seconds = secondsBefore + elapsed();
    p.snapshotBytes = FileBytes(NumberedName(*d.recording.save, frame)).value_or(0);
    p.logBytes = FileBytes(d.log);
    p.statsBytes = FileBytes(d.recording.stats);
    TakeSums(p, NumberedName(*d.recording.save, frame), d.log, d.recording.stats,
             state.points.empty() ? nullptr : &state.points.back());
    state.Add(p);
    writeState();
  };
  std::int64_t frame = e.firstFrame;
  s.events.FramesStart(total);
  signals.FramesBegin();
  while (frame < d.frames && !signals.Signal()) {
    s.Say(session.Tick().problems());
    told(recorder.AfterFrame(secondsBefore + elapsed()));
    ++frame;
    checkpointTaken(frame);
    s.events.Frame(frame - e.firstFrame, total);
  }
  e.seconds = elapsed();
  s.events.FramesOver();
  e.frames = frame;
  const bool computed = frame > e.firstFrame;
  // A signal after the last frame was computed stops nothing: the run is complete.
  const int stoppedBy = frame < d.frames ? signals.Signal() : 0;

  if (stoppedBy && computed) {
    // Nothing computed is lost: the frame the run stopped at becomes a checkpoint of its own.
    told(recorder.Checkpoint());
    checkpointTaken(frame);
  }
  told(recorder.Finish(computed || !stoppedBy));
  e.recorded = recorder.Done();
  e.starsLeft = session.Stars().lastStar + 1;
  if (stoppedBy == 0 && !s.notWhole) {
    state.completeAt = frame;
    writeState();
  }
  if (s.notWhole && stateOn) {
    // The state file ends at the last checkpoint at which every file was whole.
    const auto& [option, file] = *s.notWhole;
    const std::string from = state.points.empty() ? std::string("its first frame")
                                                  : "frame " + std::to_string(state.points.back().frame);
    s.Note("the " + std::string(option == "--log" ? "log" : "figures file") + " \"" + file +
           "\" was not written whole, so the state file keeps no checkpoint after it was cut short: --resume "
           "carries the run on from " + from + " and writes it again from there.");
  }
  const std::optional<std::string>& save = d.recording.save;
  if (computed || !stoppedBy) {
    if (save) e.written.emplace_back("snapshot", *save);
    if (recorder.LastCheckpoint())
      e.written.emplace_back("checkpoint", NumberedName(*save, *recorder.LastCheckpoint()));
    if (d.recording.picture && e.recorded.pictures > 0) e.written.emplace_back("picture", *d.recording.picture);
  }
  if (stateOn) e.written.emplace_back("state", stateFile);
  if (d.log && session.LogOpen()) e.written.emplace_back("log", *d.log);
  if (d.recording.stats && e.recorded.statsRows > 0) e.written.emplace_back("stats", *d.recording.stats);
  if (recording.video && e.recorded.videoFrames > 0 && std::filesystem::exists(*recording.video))
    e.written.emplace_back("video", *recording.video);

  if (stoppedBy) {
    e.signal = stoppedBy;
    e.signalName = signals.Name(stoppedBy);
    std::string where;
    if (!computed)
      where = "before its first frame; nothing was saved";
    else {
      where = "after frame " + std::to_string(frame) + " of " + std::to_string(d.frames);
      if (save)
        where += "; the snapshot is in " + *save +
                 (recorder.LastCheckpoint() == frame ? " and " + NumberedName(*save, frame) : "");
      else
        where += "; no snapshot was asked for (--save)";
    }
    e.stopped = "stopped by " + e.signalName + " " + where + ".";
    return end(128 + stoppedBy);
  }
  return end(s.Status());
}

namespace {

std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string ReportJson(const RunDef& d, const RunReport& e,
                       const std::function<std::string(const Problem&)>& words, const char* version) {
  const std::int64_t computed = e.frames - e.firstFrame;
  auto optional = [](const auto& v, auto show) { return v ? show(*v) : std::string("null"); };
  const Recording& r = d.recording;
  std::string out = std::string("{\"status\": \"") + e.status + "\"";
  out += ", \"signal\": " + (e.signal ? JsonString(e.signalName) : std::string("null"));
  out += ", \"exit_status\": " + std::to_string(e.exitStatus);
  out += ", \"first_frame\": " + std::to_string(e.firstFrame) + ", \"frames\": " + std::to_string(e.frames) +
         ", \"stars\": " + (e.galaxyKnown ? JsonNumber(e.starsLeft) : "null") +
         ", \"seconds\": " + JsonNumber(e.seconds) + ", \"frames_per_second\": " +
         (e.seconds > 0 && computed > 0 ? JsonNumber(static_cast<double>(computed) / e.seconds) : "null") +
         ", \"snapshots\": " + std::to_string(e.recorded.snapshots) +
         ", \"pictures\": " + std::to_string(e.recorded.pictures) +
         ", \"video_frames\": " + std::to_string(e.recorded.videoFrames) +
         ", \"stats_rows\": " + std::to_string(e.recorded.statsRows) + ", \"files\": {";
  const char* sep = "";
  for (const auto& [key, file] :
       {std::pair{"opened", d.open}, std::pair{"saved", r.save}, std::pair{"log", d.log},
        std::pair{"stats", r.stats}, std::pair{"picture", r.picture}, std::pair{"video", r.video}}) {
    if (!file) continue;
    out += sep + std::string("\"") + key + "\": " + JsonString(*file);
    sep = ", ";
  }
  out += "}, \"written\": {";
  sep = "";
  for (const auto& [key, file] : e.written) {
    out += sep + JsonString(key) + ": " + JsonString(file);
    sep = ", ";
  }
  // The options that say what the run was, as the table names them; each one's value as the run
  // took it (the stars it started with, the kernel and threads it stepped with).
  auto parameter = [&](std::string_view option) -> std::string {
    if (option == "stars") return e.galaxyKnown ? JsonNumber(e.starsAtStart) : "null";
    if (option == "gravity") return JsonNumber(e.gravity);
    if (option == "spread") return optional(e.spread, [](double v) { return JsonNumber(v); });
    if (option == "seed") return optional(e.seed, [](std::uint64_t v) { return std::to_string(v); });
    if (option == "open") return optional(d.open, [](const std::string& v) { return JsonString(v); });
    if (option == "no-cull") return d.culling ? "true" : "false";
    if (option == "log-every") return d.log ? JsonNumber(e.logEvery) : "null";
    if (option == "kernel") return JsonString(std::string(PairKernelName(ResolvePairKernel(d.kernel))));
    if (option == "threads") return std::to_string(StepThreads(d.threads));
    if (option == "frames") return std::to_string(d.frames);
    return "null";  // a row given a key but no value here: told by the summary's test
  };
  std::vector<const OptionRow*> parameters;
  for (const OptionRow& row : OptionsTable())
    if (!row.summary.empty()) parameters.push_back(&row);
  std::sort(parameters.begin(), parameters.end(),
            [](const OptionRow* a, const OptionRow* b) { return a->summaryAt < b->summaryAt; });
  out += "}, \"parameters\": {";
  sep = "";
  for (const OptionRow* row : parameters) {
    out += sep + std::string("\"") + std::string(row->summary) + "\": " + parameter(row->name);
    sep = ", ";
  }
  out += "}, \"version\": " + JsonString(version) + ", \"problems\": [";
  sep = "";
  for (const Problem& p : e.problems) {
    out += sep + JsonString(words(p));
    sep = ", ";
  }
  out += "], \"notes\": [";
  sep = "";
  for (const std::string& p : e.notes) {
    out += sep + JsonString(p);
    sep = ", ";
  }
  return out + "]}\n";
}

}  // namespace galaxy
