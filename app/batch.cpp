#include "app/batch.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <tuple>

#include "core/machine.h"
#include "core/numtext.h"
#include "core/pair_kernel.h"
#include "core/parallel_step.h"
#include "app/options.h"
#include "app/replay_batch.h"
#include "run/outputs.h"
#include "run/pictures.h"
#include "run/resume.h"
#include "app/signals.h"
#include "run/json_text.h"
#include "run/options_table.h"
#include "run/run.h"
#include "files/text_file.h"
#include "record/checkpoints.h"
#include "record/file_names.h"
#include "record/video.h"
#include "session/session.h"

namespace galaxy {

std::string BatchUsage() { return OptionsUsage(); }

namespace {

using Options = BatchOptions;

const char* OptionName(Entry entry) {
  switch (entry) {
    case Entry::Stars: return "--stars";
    case Entry::Gravity: return "--gravity";
    case Entry::Spread: return "--spread";
    case Entry::LogFile: return "--log";
    case Entry::LogEvery: return "--log-every";
  }
  return "";
}

// A bad value in the command line's words: `--stars "abc" is not a number.`
std::string OptionMessage(const BadEntry& bad) {
  std::string m = std::string(OptionName(bad.entry)) + " \"" + bad.text + "\" is ";
  switch (bad.fault) {
    case EntryFault::NotANumber: return m + "not a number.";
    case EntryFault::TooLarge: return m + "a number too large to compute with.";
    case EntryFault::TooManyStars:
      return m + "more stars than a galaxy holds (at most " + std::to_string(StarCapacity) + ").";
    case EntryFault::NotAStarCount:
      return m + "not a whole number from 0 to " + std::to_string(StarCapacity) + ".";
  }
  return m;
}

// A snapshot the session could not open or load, in the command line's terms: it leaves no
// galaxy "not changed" here, since none was running; the run does not start.
std::string RefusedSnapshot(const Problem& p) {
  return "Cannot " + p.operation + " \"" + p.file + "\": " + p.reason +
         ". The run did not start and wrote no file.";
}

template <typename Int>
bool ReadWhole(const std::string& text, Int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}


// A refusal of the command line with the option at fault, which a program reading the refusal
// (galaxy-sweep, through --check --json) takes from there rather than from the sentence.
Problem Refusal(std::string option, std::string message) {
  Problem p = BadInput(std::move(message));
  p.option = std::move(option);
  return p;
}

// What a run needs of its numbers, checked before anything is opened or written.
struct Numbers {
  long long frames = 0;
  std::optional<std::uint64_t> seed;
  int threads = 0;
  PairKernel kernel = PairKernel::Auto;
  Recording recording;
};

// A picture's side beyond this would cost hundreds of megabytes a frame.
constexpr int MaxPictureSide = 8192;

Result<> CheckNumbers(const Options& o, Numbers& n) {
  // A replay has no --frames: its stretch is read with the rest of its own numbers.
  if (!o.replay && (!ReadWhole(o.frames, n.frames) || n.frames < 0))
    return Refusal("--frames", "--frames \"" + o.frames + "\" is not a whole number of at least 0.");
  if (o.seed) {
    std::uint64_t s = 0;
    if (!ReadWhole(*o.seed, s))
      return Refusal("--seed", "--seed \"" + *o.seed +
                            "\" is not a whole number from 0 to 18446744073709551615.");
    n.seed = s;
  }
  if (o.threads) {
    // 0 is every core, as the module has it.
    if (!ReadWhole(*o.threads, n.threads) || n.threads < 0 || n.threads > MaxStepThreads)
      return Refusal("--threads", "--threads \"" + *o.threads + "\" is not a whole number from 0 to " +
                            std::to_string(MaxStepThreads) + ".");
  }
  auto every = [](const std::optional<std::string>& text, const char* option,
                  std::int64_t& value) -> Result<> {
    if (!text) return {};
    if (!ReadWhole(*text, value) || value < 1)
      return Refusal(option, std::string(option) + " \"" + *text + "\" is not a whole number of at least 1.");
    return {};
  };
  for (const auto& [text, option, value] :
       {std::tuple{&o.saveEvery, "--save-every", &n.recording.saveEvery},
        std::tuple{&o.picturesEvery, "--pictures-every", &n.recording.picturesEvery},
        std::tuple{&o.statsEvery, "--stats-every", &n.recording.statsEvery}})
    if (Result<> read = every(*text, option, *value); !read.ok()) return read;
  if (o.pictureSize) {
    int side = 0;
    if (!ReadWhole(*o.pictureSize, side) || side < 1 || side > MaxPictureSide)
      return Refusal("--picture-size", "--picture-size \"" + *o.pictureSize +
                                           "\" is not a whole number from 1 to " +
                            std::to_string(MaxPictureSide) + ".");
    n.recording.pictureSide = side;
  }
  if (o.kernel) {
    switch (CheckKernel(*o.kernel, n.kernel)) {
      case KernelRule::NotBuilt:
        return Refusal("--kernel", "--kernel \"" + *o.kernel + "\" is not one of " + KernelNames() + ".");
      case KernelRule::NotOnThisProcessor:
        return Refusal("--kernel", "--kernel " + *o.kernel + " needs instructions this processor lacks; " +
                              "leave it at auto, which picks the best it has.");
      case KernelRule::Runs: break;
    }
  }
  if (o.view && *o.view != "plan" && *o.view != "perspective")
    return Refusal("--view", "--view \"" + *o.view + "\" is neither plan nor perspective.");
  n.recording.perspective = o.view && *o.view == "perspective";
  n.recording.save = o.save;
  n.recording.picture = o.picture;
  n.recording.video = o.video;
  n.recording.stats = o.stats;
  if (o.resume && (!o.save || !o.saveEvery))
    return Refusal("--resume", "--resume needs --save FILE and --save-every F: it carries the run on from "
                      "the checkpoints FILE-<frame>.txt that they write.");
  if (o.hours) {
    const NumRead r = ReadNum(*o.hours);
    if (!r.ok())
      return Refusal("--hours", "--hours \"" + *o.hours + "\" is " +
                            (r.fault == NumFault::TooLarge ? "a number too large to compute with."
                                                           : "not a number."));
  }
  return {};
}

// What the pictures and the video need of the other options, said before any file is looked at.
Result<> CheckRecordingOptions(const Options& o) {
  if ((o.picturesEvery || o.pictureSize || o.view) && !o.picture && !o.video) {
    const std::string option = o.view ? "--view" : o.pictureSize ? "--picture-size" : "--pictures-every";
    return Refusal(option, option + " needs --picture or --video.");
  }
  return {};
}

std::string Clock(double seconds) {
  const long long s = static_cast<long long>(seconds + 0.5);
  std::string out = std::to_string(s / 60) + ":";
  if (s % 60 < 10) out += '0';
  return out + std::to_string(s % 60);
}

class Progress {
 public:
  Progress(long long total, std::ostream& err, bool quiet)
      : total_(total), err_(err), shown_(!quiet && isatty(STDERR_FILENO) != 0),
        start_(Steady::now()) {}
  void Frame(long long done) {
    if (!shown_) return;
    const auto now = Steady::now();
    if (now - start_ < std::chrono::seconds(2) || now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    // The terminal's width is asked at every drawing, so a resized window is followed at once.
    columns_ = TerminalColumns();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double left = done > 0 ? elapsed * static_cast<double>(total_ - done) / static_cast<double>(done) : 0;
    const std::string counts =
        std::to_string(done) + "/" + std::to_string(total_) + " frames, " + Clock(left) + " left  ";
    // The line stops short of the last column, which would wrap it on many terminals; the bar
    // shrinks to fit, and goes (then the counts too) when it would be too short to read.
    const int room = columns_ - 1;
    const int width = std::min(40, room - 3 - static_cast<int>(counts.size()));
    std::string line;
    if (width >= 5) {
      const int filled = static_cast<int>(width * done / (total_ ? total_ : 1));
      line = "[" + std::string(static_cast<size_t>(filled), '#') +
             std::string(static_cast<size_t>(width - filled), ' ') + "] " + counts;
    } else if (static_cast<int>(counts.size()) <= room) {
      line = counts;
    } else {
      return;
    }
    drawn_ = true;
    err_ << "\r" << line << std::flush;
  }
  /// Takes the bar off its line, so that what comes next starts at the line's beginning; the
  /// next frame draws it again.
  void Clear() {
    if (drawn_) err_ << "\r" << std::string(static_cast<size_t>(columns_ - 1), ' ') << "\r" << std::flush;
    drawn_ = false;
    last_ = {};
  }

 private:
  using Steady = std::chrono::steady_clock;
  long long total_;
  std::ostream& err_;
  bool shown_;
  bool drawn_ = false;
  int columns_ = 80;
  Steady::time_point start_, last_{};

  // The columns of the terminal standard error is on; 80 when it does not say.
  static int TerminalColumns() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
  }
};

// A log that failed, in the command line's words: the window's New Galaxy and Set Filename,
// which would start it again, are no part of a batch run, whose log stays off to its end.
std::string LogWords(const Problem& p) {
  const std::string m = "Cannot " + p.operation + " the log file \"" + p.file + "\": " + p.reason + ".";
  if (p.operation == "write to")
    return m + " The lines written so far are kept; the run goes on without its log (--log).";
  // A log that cannot be made ends the run before its first frame (Run::Go).
  if (p.operation == "create") return m;
  return m + " The run goes on without its log (--log).";
}

// The run's problems in the command line's words.
std::string Words(const Problem& p) {
  if (p.entry) return OptionMessage(*p.entry);
  if (p.option == "--log" && !p.operation.empty() && !p.reason.empty()) return LogWords(p);
  if (!p.operation.empty() && !p.reason.empty()) return RefusedSnapshot(p);
  return p.message;
}

// What batch mode shows while the run goes on: each problem and note on a line of its own, the
// progress bar between them.
class BatchEvents final : public RunEvents {
 public:
  BatchEvents(std::ostream& err, bool quiet) : err_(err), quiet_(quiet) {}
  void Told(const Problem& p) override { Line(Words(p)); }
  void Noted(const std::string& note) override { Line(note); }
  void FramesStart(std::int64_t total) override { bar_.emplace(total, err_, quiet_); }
  void Frame(std::int64_t done, std::int64_t) override {
    if (bar_) bar_->Frame(done);
  }
  void FramesOver() override {
    if (bar_) bar_->Clear();
    bar_.reset();
  }

 private:
  void Line(const std::string& message) {
    if (bar_) bar_->Clear();
    err_ << "galaxy: " << message << "\n";
  }
  std::ostream& err_;
  bool quiet_;
  std::optional<Progress> bar_;
};

// The signal thread as the run's stop.
class SignalStop final : public StopSource {
 public:
  explicit SignalStop(StopSignals& signals) : signals_(signals) {}
  int Signal() const override { return signals_.Signal(); }
  void FramesBegin() override { signals_.FramesBegin(); }
  void Ending() override { signals_.Ending(); }
  std::string Name(int signal) const override { return SignalName(signal); }

 private:
  StopSignals& signals_;
};

void Summary(std::ostream& out, const RunReport& e) {
  const std::int64_t computed = e.frames - e.firstFrame;
  out << computed << " frames";
  if (e.firstFrame > 0) out << " (" << e.firstFrame + 1 << " to " << e.frames << ")";
  out << ", " << NumText(e.starsLeft) << " stars left, ";
  if (e.seconds > 0) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(computed) / e.seconds,
                                 std::chars_format::fixed, 1);
    out << std::string_view(buf, static_cast<size_t>(r.ptr - buf));
  } else {
    out << "-";
  }
  out << " frames per second\n";
}

}  // namespace

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // A check refused, with --json: the first refusal's option and file as well as its words, for a
  // program that runs the check (galaxy-sweep names the plan's column by the option).
  const Options* read = nullptr;
  const RunDef* defined = nullptr;
  // A command line that could not be read asks for the object by the words themselves.
  auto given = [&args](const char* word) { return std::find(args.begin(), args.end(), word) != args.end(); };
  auto refusedJson = [&](const std::vector<Problem>& problems, int status) {
    const bool asked = read ? read->check && read->json : given("--check") && given("--json");
    if (!asked || problems.empty()) return;
    const Problem& p = problems.front();
    std::string option = p.entry ? OptionName(p.entry->entry) : p.option;
    if (option.empty() && defined && defined->open && !p.file.empty() && p.file == *defined->open)
      option = "--open";
    std::string text = "{\"status\": \"refused\", \"exit_status\": " + std::to_string(status) +
                       ", \"option\": " + (option.empty() ? "null" : JsonString(option)) +
                       ", \"file\": " + (p.file.empty() ? "null" : JsonString(p.file)) + ", \"problems\": [";
    const char* sep = "";
    for (const Problem& each : problems) {
      text += sep + JsonString(Words(each));
      sep = ", ";
    }
    out << text << "]}\n";
  };
  // A command line that cannot be run: told in its words, and no summary, since no run began.
  auto refuse = [&](const Problem& p) {
    err << "galaxy: " << Words(p) << "\n";
    const int status = ExitStatusOf(p);
    if (status == 2) err << "Run galaxy --help for the options.\n";
    refusedJson({p}, status);
    return status;
  };
  Result<BatchOptions> parsed = ParseBatchOptions(args);
  if (!parsed.ok()) return refuse(parsed.First());
  const Options& o = *parsed;
  read = &o;
  if (o.optionsJson) {
    out << OptionsJson(GALAXY_VERSION);
    return 0;
  }
  Numbers n;
  if (const Result<> read = CheckNumbers(o, n); !read.ok()) return refuse(read.First());
  if (o.replay) {
    if (const Result<> pictures = CheckRecordingOptions(o); !pictures.ok()) return refuse(pictures.First());
    return RunReplayBatch(o, n.threads, n.kernel, n.recording, out, err);
  }

  RunDef def = DefaultRunDef();
  def.open = o.open;
  if (o.hours) def.hours = ReadNum(*o.hours).value;
  def.seed = n.seed;
  def.threads = n.threads;
  def.kernel = n.kernel;
  def.culling = !o.noCull;
  def.frames = n.frames;
  def.log = o.log;
  def.recording = n.recording;
  def.resume = o.resume;
  def.check = o.check;
  defined = &def;
  // Everything is checked before any file is opened or written, so a refused run leaves every
  // named file as it was.
  // Two outputs that are one file come before what the pictures need of the options.
  if (const Result<> names = CheckOutputNames(def); !names.ok()) return refuse(names.First());
  if (const Result<> pictures = CheckRecordingOptions(o); !pictures.ok()) return refuse(pictures.First());
  if (const Result<> checked = CheckRunDef(def); !checked.ok()) return refuse(checked.First());
  Options withLog = o;
  withLog.galaxy.logFile = o.log.value_or("galaxy.txt");
  const Result<GalaxyDef> galaxy = ReadGalaxyEntries(withLog.galaxy);
  const Result<OpenDef> opened = ReadOpenEntries({o.galaxy.gravity, o.galaxy.logEvery});
  const std::vector<Problem>& refused = o.open ? opened.problems() : galaxy.problems();
  if (!refused.empty()) return refuse(refused.front());
  if (o.open) {
    def.galaxy.gravity = opened->gravity;
    def.galaxy.logEvery = opened->logEvery;
  } else {
    def.galaxy = *galaxy;
  }

  // From here on the options are accepted: every ending is told, with --json as one object.
  RunReport e = ReportOf(def);
  StopSignals* watching = nullptr;
  auto end = [&](int code) {
    if (watching) watching->Ending();
    // A check answers by its exit status and messages alone: no run ended, so there is no summary;
    // with --json a refusal is told as an object of its own (refusedJson).
    if (o.check) {
      if (code != 0) refusedJson(e.problems, code);
      return code;
    }
    if (e.signal) e.status = "interrupted";
    else if (code != 0) e.status = "failed";
    e.exitStatus = code;
    if (o.json) out << ReportJson(def, e, Words, GALAXY_VERSION);
    else if (code == 0 && !o.quiet) Summary(out, e);
    return code;
  };
  auto endRefused = [&](const std::vector<Problem>& problems) {
    int code = 0;
    for (const Problem& p : problems) {
      err << "galaxy: " << Words(p) << "\n";
      e.problems.push_back(p);
      code = std::max(code, ExitStatusOf(p));
    }
    return end(code);
  };

  Result<RunPlan> plan = Plan(def, e);
  for (const std::string& note : e.notes) err << "galaxy: " << note << "\n";
  if (!plan.ok()) return endRefused(plan.problems());
  if (plan->complete) return end(0);
  BatchEvents events(err, o.quiet);
  Run run(std::move(*plan), events);
  if (const Result<> prepared = run.Prepare(); !prepared.ok()) return endRefused(prepared.problems());
  // From here on a signal stops the run after its frame under way.
  StopSignals signals;
  watching = &signals;
  // A log or pipe whose reader has gone must not end the run: its writes fail instead, and the
  // run goes on to save what it computed.
  std::signal(SIGPIPE, SIG_IGN);
  SignalStop stop(signals);
  const Result<RunReport> ran = run.Go(stop);
  e = *ran;
  if (!e.stopped.empty()) err << "galaxy: " << e.stopped << "\n";
  return end(e.exitStatus);
}

}  // namespace galaxy
