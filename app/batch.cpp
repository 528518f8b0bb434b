#include "app/batch.h"

#include <sys/stat.h>
#include <unistd.h>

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
#include "app/outputs.h"
#include "app/pictures.h"
#include "app/replay_batch.h"
#include "app/resume.h"
#include "app/signals.h"
#include "files/text_file.h"
#include "record/checkpoints.h"
#include "record/file_names.h"
#include "record/video.h"
#include "session/session.h"

namespace galaxy {

namespace {
const char* const UsageText =
    "galaxy --batch --frames K [options]\n"
    "  Runs K frames without a window and saves or logs what they did.\n"
    "  A new galaxy (numbers as 12, -0.5 or 2e3):\n"
    "    --stars N        star count, at most 10000 (default 20)\n"
    "    --gravity G      gravity constant (default 1)\n"
    "    --spread S       side of the cube the stars start in (default 500)\n"
    "    --seed X         a whole number that makes the galaxy reproducible\n"
    "  Or a saved one:\n"
    "    --open FILE      load a snapshot instead of making a galaxy\n"
    "    --hours H        the hours its clock goes on from (default 0; needs --open)\n"
    "  What to keep:\n"
    "    --save FILE      write the snapshot after the last frame\n"
    "    --save-every F   and every F frames FILE with the frame in its name (run-00000100.txt)\n"
    "    --resume         carry the run on from its newest checkpoint FILE-<frame>.txt (needs\n"
    "                     --save and --save-every); without one, start it\n"
    "    --log FILE       start a new definitions log\n"
    "    --log-every F    frames between two log lines (default 100)\n"
    "    --stats FILE     the figures of every frame as CSV: momentum, centre, energy, ...\n"
    "    --stats-every F  a row every F frames instead\n"
    "    --picture FILE   the plan view after the last frame as a PNG file\n"
    "    --pictures-every F  and every F frames FILE with the frame in its name\n"
    "    --picture-size PX   the pictures' side (default 854, the Galaxy picture's)\n"
    "    --view plan|perspective  what the pictures show (default plan; perspective from\n"
    "                     the 3D Viewer's starting camera)\n"
    "    --video FILE     a picture per frame (or per --pictures-every F) as .mp4, .webm or\n"
    "                     .mkv, encoded by ffmpeg\n"
    "  How to run:\n"
    "    --no-cull        keep escaped stars\n"
    "    --threads T      threads for the gravity step, 1 to 256 (default: every core)\n"
    "    --kernel %KERNELS%\n"
    "                     the code that computes the pulls; every one gives the same bits\n"
    "                     (default auto: the fastest this CPU runs)\n"
    "    --quiet          print nothing on success\n"
    "    --json           print the summary as one JSON object\n"
    "    --check          check the options, the files and the snapshot or checkpoint to\n"
    "                     open as a run would, and stop there: nothing is written\n"
    "  Options take their value as --frames 5 or --frames=5.\n"
    "  SIGINT, SIGTERM or SIGHUP ends the run after the frame under way, saving as at its\n"
    "  last frame (and a checkpoint of that frame); a second one ends it at once.\n"
    "  Exit status: 0 success, 2 a bad option or bad input, 1 a file could not be written,\n"
    "  128 + the signal's number when a signal stopped the run (130, 143, 129).\n";
}  // namespace

std::string KernelNames() {
  std::string names;
  for (PairKernel k : BuiltPairKernels()) {
    if (!names.empty()) names += '|';
    names += PairKernelName(k);
  }
  return names;
}

std::string BatchUsage() {
  std::string text = UsageText;
  const std::string mark = "%KERNELS%";
  text.replace(text.find(mark), mark.size(), KernelNames());
  return text + ReplayUsage();
}

namespace {

using Options = BatchOptions;

/// Where a refusal leaves the run.
struct Refusal {
  int status;
  std::string message;
};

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

// A session message in the command line's terms: a refused snapshot leaves no galaxy "not
// changed" here, since none was running; the run does not start.
std::string BatchWords(std::string message) {
  const size_t at = message.rfind(GalaxyNotChanged);
  if (at != std::string::npos && at + GalaxyNotChanged.size() == message.size())
    message.replace(at, GalaxyNotChanged.size(), " The run did not start and wrote no file.");
  return message;
}

template <typename Int>
bool ReadWhole(const std::string& text, Int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::optional<Refusal> Parse(const std::vector<std::string>& args, Options& o) {
  if (std::optional<std::string> bad = ParseBatchOptions(args, o)) return Refusal{2, *bad};
  return std::nullopt;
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

std::optional<Refusal> CheckNumbers(const Options& o, Numbers& n) {
  if (!ReadWhole(o.frames, n.frames) || n.frames < 0)
    return Refusal{2, "--frames \"" + o.frames + "\" is not a whole number of at least 0."};
  if (o.seed) {
    std::uint64_t s = 0;
    if (!ReadWhole(*o.seed, s))
      return Refusal{2, "--seed \"" + *o.seed +
                            "\" is not a whole number from 0 to 18446744073709551615."};
    n.seed = s;
  }
  if (o.threads) {
    if (!ReadWhole(*o.threads, n.threads) || n.threads < 1 || n.threads > MaxStepThreads)
      return Refusal{2, "--threads \"" + *o.threads + "\" is not a whole number from 1 to " +
                            std::to_string(MaxStepThreads) + "."};
  }
  auto every = [](const std::optional<std::string>& text, const char* option,
                  std::int64_t& value) -> std::optional<Refusal> {
    if (!text) return std::nullopt;
    if (!ReadWhole(*text, value) || value < 1)
      return Refusal{2, std::string(option) + " \"" + *text + "\" is not a whole number of at least 1."};
    return std::nullopt;
  };
  if (auto bad = every(o.saveEvery, "--save-every", n.recording.saveEvery)) return bad;
  if (auto bad = every(o.picturesEvery, "--pictures-every", n.recording.picturesEvery)) return bad;
  if (auto bad = every(o.statsEvery, "--stats-every", n.recording.statsEvery)) return bad;
  if (o.pictureSize) {
    int side = 0;
    if (!ReadWhole(*o.pictureSize, side) || side < 1 || side > MaxPictureSide)
      return Refusal{2, "--picture-size \"" + *o.pictureSize + "\" is not a whole number from 1 to " +
                            std::to_string(MaxPictureSide) + "."};
    n.recording.pictureSide = side;
  }
  if (o.kernel) {
    const std::optional<PairKernel> k = PairKernelFromName(*o.kernel);
    bool built = false;
    for (PairKernel b : BuiltPairKernels()) built = built || (k && b == *k);
    if (!built) return Refusal{2, "--kernel \"" + *o.kernel + "\" is not one of " + KernelNames() + "."};
    if (!CpuRuns(*k))
      return Refusal{2, "--kernel " + *o.kernel + " needs instructions this processor lacks; " +
                            "leave it at auto, which picks the best it has."};
    n.kernel = *k;
  }
  if (o.view && *o.view != "plan" && *o.view != "perspective")
    return Refusal{2, "--view \"" + *o.view + "\" is neither plan nor perspective."};
  n.recording.perspective = o.view && *o.view == "perspective";
  n.recording.save = o.save;
  n.recording.picture = o.picture;
  n.recording.video = o.video;
  n.recording.stats = o.stats;
  if (o.resume && (!o.save || !o.saveEvery))
    return Refusal{2, "--resume needs --save FILE and --save-every F: it carries the run on from "
                      "the checkpoints FILE-<frame>.txt that they write."};
  if (o.hours) {
    const NumRead r = ReadNum(*o.hours);
    if (!r.ok())
      return Refusal{2, "--hours \"" + *o.hours + "\" is " +
                            (r.fault == NumFault::TooLarge ? "a number too large to compute with."
                                                           : "not a number.")};
  }
  return std::nullopt;
}

// Every file the run will write, the numbered ones included, from frame `firstFrame` on (a run
// carried on from its checkpoint writes its video into a piece named by that frame, `video`).
OutputPlan Outputs(const Options& o, const Numbers& n, std::int64_t firstFrame,
                   const std::optional<std::string>& video) {
  OutputPlan plan;
  const char* const saving = "Cannot save the galaxy to";
  const char* const picturing = "Cannot write the picture to";
  for (const auto& [option, name, what] :
       {std::tuple{"--save", o.save, saving}, std::tuple{"--log", o.log, "Cannot create the log file"},
        std::tuple{"--stats", o.stats, "Cannot write the figures to"},
        std::tuple{"--picture", o.picture, picturing},
        std::tuple{"--video", video, "Cannot write the video to"}})
    if (name)
      plan.fixed.push_back({option, *name, what, option == std::string_view("--log") ||
                                                     option == std::string_view("--stats")});
  if (o.save && n.recording.saveEvery > 0) {
    // The series' state file beside its checkpoints, and the checkpoints themselves, of which a
    // stop writes one at whatever frame it comes.
    plan.fixed.push_back({"--save-every", StateFileName(*o.save), "Cannot write the state file", false});
    plan.numbered.push_back({"--save-every", *o.save, n.recording.saveEvery, saving, true});
  }
  if (o.picture && n.recording.picturesEvery > 0)
    plan.numbered.push_back({"--pictures-every", *o.picture, n.recording.picturesEvery, picturing});
  plan.firstFrame = firstFrame;
  plan.lastFrame = n.frames;
  return plan;
}

// Two options naming one file would have one of them replace or read the other's writing.
std::optional<Refusal> CheckNames(const Options& o) {
  const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
      {"--save", &o.save},     {"--log", &o.log},      {"--stats", &o.stats},
      {"--picture", &o.picture}, {"--video", &o.video}};
  for (size_t i = 0; i < std::size(outputs); ++i) {
    const auto& [a, fa] = outputs[i];
    if (!*fa) continue;
    // The snapshot saved at the end may replace the one opened: that is how a run is continued.
    if (o.open && std::string_view(a) != "--save" && SameFile(*o.open, **fa))
      return Refusal{2, std::string("--open and ") + a + " name the same file; " +
                            (std::string_view(a) == "--log" ? "the log would replace the snapshot."
                                                            : "it would replace the snapshot.")};
    for (size_t j = i + 1; j < std::size(outputs); ++j) {
      const auto& [b, fb] = outputs[j];
      if (*fb && SameFile(**fa, **fb))
        return Refusal{2, std::string(a) + " and " + b + " name the same file; " +
                              (std::string_view(a) == "--save" && std::string_view(b) == "--log"
                                   ? "the snapshot would replace the log."
                                   : "one would replace the other.")};
    }
  }
  return std::nullopt;
}

bool EndsWith(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - end.size() + i])) != end[i]) return false;
  return true;
}

// What the pictures and the video need (their options, a name, ffmpeg), said before any frame.
std::optional<Refusal> CheckRecording(const Options& o) {
  if ((o.picturesEvery || o.pictureSize || o.view) && !o.picture && !o.video)
    return Refusal{2, std::string(o.view ? "--view" : o.pictureSize ? "--picture-size" : "--pictures-every") +
                          " needs --picture or --video."};
  if (o.picture && !EndsWith(*o.picture, ".png"))
    return Refusal{2, "--picture \"" + *o.picture + "\" is not a name ending in .png."};
  if (o.video)
    if (Result<> named = VideoProblem(*o.video); !named.ok())
      return Refusal{2, named.problems().front().message};
  return std::nullopt;
}

/// Every question has its answer on the command line already.
class CommandLineAnswers final : public Questions {
 public:
  explicit CommandLineAnswers(std::string hours) : hours_(std::move(hours)) {}
  bool Confirm(Question) override { return true; }
  std::optional<std::string> StartingHours() override { return hours_; }

 private:
  std::string hours_;
};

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
    drawn_ = true;
    const int width = 40;
    const int filled = static_cast<int>(width * done / (total_ ? total_ : 1));
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double left = done > 0 ? elapsed * static_cast<double>(total_ - done) / static_cast<double>(done) : 0;
    err_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
         << std::string(static_cast<size_t>(width - filled), ' ') << "] " << done << "/" << total_
         << " frames, " << Clock(left) << " left  " << std::flush;
  }
  /// Takes the bar off its line, so that what comes next starts at the line's beginning; the
  /// next frame draws it again.
  void Clear() {
    if (drawn_) err_ << "\r" << std::string(79, ' ') << "\r" << std::flush;
    drawn_ = false;
    last_ = {};
  }

 private:
  using Steady = std::chrono::steady_clock;
  long long total_;
  std::ostream& err_;
  bool shown_;
  bool drawn_ = false;
  Steady::time_point start_, last_{};
};

}  // namespace

std::string JsonString(std::string_view s) {
  static const char* const hex = "0123456789abcdef";
  auto escaped = [](std::string& out, unsigned u) {
    out += "\\u00";
    out += hex[u >> 4];
    out += hex[u & 15];
  };
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u == '"' || u == '\\') {
      out += '\\';
      out += static_cast<char>(u);
      ++i;
      continue;
    }
    if (u < 0x20 || u == 0x7f) {
      escaped(out, u);
      ++i;
      continue;
    }
    if (u < 0x80) {
      out += static_cast<char>(u);
      ++i;
      continue;
    }
    // A well-formed UTF-8 letter goes as it is; any other byte of a file name (names are bytes,
    // not text) as the letter of the same number, U+0080 to U+00FF.
    const size_t length = u >= 0xc2 && u <= 0xdf ? 2 : u >= 0xe0 && u <= 0xef ? 3 : u >= 0xf0 && u <= 0xf4 ? 4 : 0;
    bool whole = length > 0 && i + length <= s.size();
    for (size_t k = 1; whole && k < length; ++k)
      whole = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    if (whole && length >= 3) {
      // No overlong forms, UTF-16 halves or numbers beyond U+10FFFF.
      const auto v = static_cast<unsigned char>(s[i + 1]);
      whole = !(u == 0xe0 && v < 0xa0) && !(u == 0xed && v >= 0xa0) && !(u == 0xf0 && v < 0x90) &&
              !(u == 0xf4 && v >= 0x90);
    }
    if (whole) {
      out.append(s.substr(i, length));
      i += length;
    } else {
      escaped(out, u);
      ++i;
    }
  }
  return out + "\"";
}

namespace {

std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// How the run ended, for the summary and --json.
struct Ending {
  const char* status = "complete";  // complete, interrupted or failed
  int signal = 0;
  std::int64_t firstFrame = 0, frames = 0;
  double starsLeft = 0, starsAtStart = 0;
  double gravity = 1, logEvery = 100;
  std::optional<double> spread;
  std::optional<std::uint64_t> seed;
  bool galaxyKnown = false;  // whether the run got as far as having its galaxy
  double seconds = 0;
  Recorded recorded;
  std::vector<std::pair<std::string, std::string>> written;  // what, file
  std::vector<std::string> problems, notes;
};

void Summary(std::ostream& out, const Ending& e) {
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

void Json(std::ostream& out, const Options& o, const Numbers& n, const Ending& e, int code) {
  const std::int64_t computed = e.frames - e.firstFrame;
  auto optional = [](const auto& v, auto show) { return v ? show(*v) : std::string("null"); };
  out << "{\"status\": \"" << e.status << "\"";
  out << ", \"signal\": " << (e.signal ? JsonString(SignalName(e.signal)) : "null");
  out << ", \"exit_status\": " << code;
  out << ", \"first_frame\": " << e.firstFrame << ", \"frames\": " << e.frames
      << ", \"stars\": " << (e.galaxyKnown ? JsonNumber(e.starsLeft) : "null")
      << ", \"seconds\": " << JsonNumber(e.seconds) << ", \"frames_per_second\": "
      << (e.seconds > 0 && computed > 0 ? JsonNumber(static_cast<double>(computed) / e.seconds) : "null")
      << ", \"snapshots\": " << e.recorded.snapshots << ", \"pictures\": " << e.recorded.pictures
      << ", \"video_frames\": " << e.recorded.videoFrames << ", \"stats_rows\": " << e.recorded.statsRows
      << ", \"files\": {";
  const char* sep = "";
  for (const auto& [key, file] :
       {std::pair{"opened", o.open}, std::pair{"saved", o.save}, std::pair{"log", o.log},
        std::pair{"stats", o.stats}, std::pair{"picture", o.picture}, std::pair{"video", o.video}}) {
    if (!file) continue;
    out << sep << "\"" << key << "\": " << JsonString(*file);
    sep = ", ";
  }
  out << "}, \"written\": {";
  sep = "";
  for (const auto& [key, file] : e.written) {
    out << sep << JsonString(key) << ": " << JsonString(file);
    sep = ", ";
  }
  out << "}, \"parameters\": {\"stars\": " << (e.galaxyKnown ? JsonNumber(e.starsAtStart) : "null")
      << ", \"gravity\": " << JsonNumber(e.gravity)
      << ", \"spread\": " << optional(e.spread, [](double v) { return JsonNumber(v); })
      << ", \"seed\": " << optional(e.seed, [](std::uint64_t v) { return std::to_string(v); })
      << ", \"opened\": " << optional(o.open, [](const std::string& v) { return JsonString(v); })
      << ", \"culling\": " << (o.noCull ? "false" : "true")
      << ", \"log_every\": " << (o.log ? JsonNumber(e.logEvery) : "null")
      << ", \"kernel\": " << JsonString(std::string(PairKernelName(ResolvePairKernel(n.kernel))))
      << ", \"threads\": " << (n.threads > 0 ? n.threads : UsableCores())
      << ", \"frames\": " << n.frames << "}, \"version\": " << JsonString(GALAXY_VERSION)
      << ", \"problems\": [";
  sep = "";
  for (const std::string& p : e.problems) {
    out << sep << JsonString(p);
    sep = ", ";
  }
  out << "], \"notes\": [";
  sep = "";
  for (const std::string& p : e.notes) {
    out << sep << JsonString(p);
    sep = ", ";
  }
  out << "]}\n";
}

// The options that decide what a checkpoint series holds, as its state file keeps them: numbers
// in their exact form, so that 1 and 1.0 agree, and file names made absolute.
OptionValues SeriesOptions(const Options& o, const Numbers& n, const GalaxyDef& g,
                           const OpenDef& od) {
  namespace fs = std::filesystem;
  auto file = [](const std::string& f) {
    std::error_code ec;
    const fs::path p = fs::absolute(f, ec);
    return (ec ? fs::path(f) : p).lexically_normal().string();
  };
  auto whole = [](std::int64_t v) { return std::to_string(v); };
  OptionValues v;
  v.emplace_back("--save-every", whole(n.recording.saveEvery));
  v.emplace_back("--log-every", NumTextExact(o.open ? od.logEvery : g.logEvery));
  if (o.log) v.emplace_back("--log", file(*o.log));
  if (o.open) {
    v.emplace_back("--open", file(*o.open));
    if (o.hours) v.emplace_back("--hours", NumTextExact(ReadNum(*o.hours).value));
  } else {
    v.emplace_back("--stars", NumTextExact(g.stars));
    v.emplace_back("--spread", NumTextExact(g.spread));
    if (n.seed) v.emplace_back("--seed", std::to_string(*n.seed));
  }
  v.emplace_back("--gravity", NumTextExact(o.open ? od.gravity : g.gravity));
  if (o.noCull) v.emplace_back("--no-cull", "");
  if (o.stats) {
    v.emplace_back("--stats", file(*o.stats));
    v.emplace_back("--stats-every", whole(n.recording.statsEvery));
  }
  if (o.picture) v.emplace_back("--picture", file(*o.picture));
  if (o.video) v.emplace_back("--video", file(*o.video));
  if (o.picture || o.video) {
    if (n.recording.picturesEvery) v.emplace_back("--pictures-every", whole(n.recording.picturesEvery));
    if (n.recording.pictureSide) v.emplace_back("--picture-size", whole(n.recording.pictureSide));
    v.emplace_back("--view", n.recording.perspective ? "perspective" : "plan");
  }
  return v;
}

std::optional<std::uint64_t> FileBytes(const std::optional<std::string>& name) {
  struct stat st {};
  if (!name || ::stat(name->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (AsksReplay(args)) return RunReplayBatch(args, out, err);
  auto refuse = [&](const Refusal& r) {
    err << "galaxy: " << r.message << "\n";
    if (r.status == 2) err << "Run galaxy --help for the options.\n";
    return r.status;
  };
  Options o;
  if (auto bad = Parse(args, o)) return refuse(*bad);
  Numbers n;
  if (auto bad = CheckNumbers(o, n)) return refuse(*bad);
  o.galaxy.logFile = o.log.value_or("galaxy.txt");

  // Everything is checked before any file is opened or written, so a refused run leaves every
  // named file as it was.
  if (auto bad = CheckNames(o)) return refuse(*bad);
  if (auto bad = CheckRecording(o)) return refuse(*bad);
  const Result<GalaxyDef> galaxy = ReadGalaxyEntries(o.galaxy);
  const Result<OpenDef> opened = ReadOpenEntries({o.galaxy.gravity, o.galaxy.logEvery});
  const std::vector<Problem>& refused = o.open ? opened.problems() : galaxy.problems();
  if (!refused.empty()) return refuse({2, OptionMessage(*refused.front().entry)});
  // From here on the options are accepted: every ending is told, with --json as one object.
  Ending e;
  e.gravity = o.open ? opened->gravity : galaxy->gravity;
  if (!o.open) e.spread = galaxy->spread;
  e.logEvery = o.open ? opened->logEvery : galaxy->logEvery;
  int status = 0;
  Progress* progress = nullptr;  // a message starts on a line of its own, not after the bar
  auto say = [&](const std::string& message, int level) {
    if (progress) progress->Clear();
    err << "galaxy: " << message << "\n";
    e.problems.push_back(message);
    status = std::max(status, level);
  };
  auto note = [&](const std::string& message) {
    if (progress) progress->Clear();
    err << "galaxy: " << message << "\n";
    e.notes.push_back(message);
  };
  StopSignals* watching = nullptr;
  auto end = [&](int code) {
    if (watching) watching->Ending();
    // A check answers by its exit status and messages alone: no run ended, so there is no summary.
    if (o.check) return code;
    if (e.signal) e.status = "interrupted";
    else if (code != 0) e.status = "failed";
    if (o.json) Json(out, o, n, e, code);
    else if (code == 0 && !o.quiet) Summary(out, e);
    return code;
  };
  auto endRefused = [&](const std::string& message, int code) {
    err << "galaxy: " << message << "\n";
    e.problems.push_back(message);
    return end(code);
  };


  // Where the run begins: a new one, or carried on from its checkpoint series.
  const bool series = o.save && n.recording.saveEvery > 0;
  const OptionValues seriesOptions = SeriesOptions(o, n, *galaxy, *opened);
  ResumePlan plan;
  if (o.resume) {
    plan = PlanResume(*o.save, seriesOptions, n.frames);
    if (plan.kind == ResumePlan::Kind::Refused) return endRefused(plan.message, 2);
    for (const std::string& m : plan.notes) note(m);
    if (plan.kind == ResumePlan::Kind::Complete) {
      e.firstFrame = e.frames = n.frames;
      e.galaxyKnown = true;
      e.starsAtStart = plan.state->starsAtStart;
      e.seed = plan.state->seed;
      e.starsLeft = plan.state->points.empty() ? e.starsAtStart : LastRow(plan.state->points.back().lastStar) + 1;
      note("the run is complete already: its " + std::to_string(n.frames) + " frames were computed and " +
           *o.save + " holds the last; nothing was changed.");
      return end(0);
    }
  }
  const bool carry = plan.kind == ResumePlan::Kind::Carry;
  // Every name the run will write, the numbered ones and the state file included: none is
  // another, each can be written, and none is being written by another run. The locks are held
  // from here on, before --resume cuts back the log and the figures.
  const std::optional<std::string> video =
      carry && o.video ? std::optional(NumberedName(*o.video, plan.point.frame)) : o.video;
  const OutputPlan outputs = Outputs(o, n, carry ? plan.point.frame + 1 : 1, video);
  for (const OutputPlan::Fixed& f : outputs.fixed)
    if (f.option == "--save-every")
      for (const OutputPlan::Fixed& other : outputs.fixed)
        if (&other != &f && SameFile(other.name, f.name))
          return endRefused(other.option + " \"" + other.name + "\" is the state file that --save-every keeps "
                            "beside the checkpoints; one would replace the other.", 2);
  if (const std::optional<OutputFault> bad = OutputProblem(outputs))
    return endRefused(bad->message, bad->clash ? 2 : 1);
  OutputClaims claims;
  if (const std::optional<std::string> held = claims.Claim(outputs)) return endRefused(*held, 1);
  if (!o.resume) {
    // A numbered file belongs to a run of its own; replacing it would lose that run's frame.
    if (const auto clash = ExistingNumberedFile(outputs)) {
      const std::string option = clash->first == "--save-every" ? "--save" : "--picture";
      return endRefused(clash->second + " exists already, and this run would replace it. --resume carries "
                        "on the run that wrote it; another " + option + " name starts a separate run.", 2);
    }
  }
  if (carry) {
    // What a run killed after this checkpoint wrote goes first; checked whole before any is cut.
    for (const bool apply : {false, true}) {
      if (apply && o.check) break;
      for (const auto& [file, bytes, what] :
           {std::tuple{o.log, plan.point.logBytes, "log"}, std::tuple{o.stats, plan.point.statsBytes, "figures file"}}) {
        if (!file) continue;
        // A pipe or device has no length to go back to; a regular file must have had one.
        std::optional<std::string> why;
        if (bytes)
          why = CutFileTo(*file, *bytes, apply);
        else if (FileBytes(*file) || !std::filesystem::exists(*file))
          why = "the state file does not say how long it was";
        if (why)
          return endRefused("--resume: the " + std::string(what) + " \"" + *file +
                            "\" cannot be carried on from " + plan.checkpoint + ": " + *why +
                            "; nothing was changed.", 2);
      }
    }
  }

  if (o.resume && !o.check) {
    // The hidden files of whatever the series replaces whole (the log and the figures are
    // written in place and leave none), and of the video and its pieces.
    std::vector<std::string> names;
    for (const OutputPlan::Fixed& f : outputs.fixed)
      if (!f.inPlace) names.push_back(f.name);
    if (o.video) names.push_back(*o.video);
    const std::vector<std::string> removed = RemoveLeftovers(names);
    if (!removed.empty())
      note("removed " + std::to_string(removed.size()) + " unfinished file" +
           (removed.size() == 1 ? "" : "s") + " of a run that was killed, such as " + removed.front() + ".");
  }
  // From here on a signal stops the run after its frame under way.
  StopSignals signals;
  watching = &signals;
  // A log or pipe whose reader has gone must not end the run: its writes fail instead, and the
  // run goes on to save what it computed.
  std::signal(SIGPIPE, SIG_IGN);

  auto tell = [&](const std::vector<Problem>& problems) {
    for (const Problem& p : problems)
      say(p.entry ? OptionMessage(*p.entry) : BatchWords(p.message),
          p.trouble == Trouble::BadInput ? 2 : 1);
  };
  Session session([] { return SecondsSinceMidnight(); }, PipePolicy::Wait);
  session.SetThreads(n.threads);
  session.SetKernel(n.kernel);
  session.SetCulling(!o.noCull);
  // The log starts last (below), so that an output that fails to start empties no file.
  session.SetLogging(false);
  // A galaxy made without --seed still gets a seed the summary can give, so it can be made again.
  const std::uint64_t seed = n.seed ? *n.seed : std::bit_cast<std::uint32_t>(SecondsSinceMidnight());
  session.Seed(seed);
  Recording recording = n.recording;
  SeriesState state;
  double secondsBefore = 0;
  if (carry) {
    state = *plan.state;
    CommandLineAnswers answers(NumTextExact(plan.point.hours));
    tell(session.OpenState(plan.checkpoint, *opened, answers).problems());
    if (status != 0 || o.check) return end(status);
    session.CarryOn(plan.point.frame, plan.point.countdown, plan.point.lastStar,
                    o.log.value_or("galaxy.txt"));
    e.firstFrame = plan.point.frame;
    e.seed = state.seed;
    secondsBefore = plan.point.seconds;
    recording.continueStats = true;
    // A finished video is never opened again: the rest goes into a piece named by its start.
    recording.video = video;
  } else if (o.open) {
    CommandLineAnswers answers(o.hours.value_or("0"));
    tell(session.OpenState(*o.open, *opened, answers).problems());
    if (o.check) return end(status);
    state.starsAtStart = session.Stars().lastStar + 1;
  } else if (o.check) {
    return end(0);
  } else {
    CommandLineAnswers answers("0");
    tell(session.NewGalaxy(*galaxy, answers).problems());
    state.starsAtStart = galaxy->stars;
    state.seed = seed;
    e.seed = seed;
  }
  if (status != 0) return end(status);
  e.galaxyKnown = true;
  e.starsAtStart = state.starsAtStart;
  e.starsLeft = session.Stars().lastStar + 1;
  e.frames = e.firstFrame;

  auto stoppedEarly = [&] {
    signals.Ending();
    e.signal = signals.Signal();
    err << "galaxy: stopped by " << SignalName(e.signal)
        << " before its first frame; nothing was saved.\n";
    return end(128 + e.signal);
  };
  if (signals.Stopping()) return stoppedEarly();

  // The state file goes first, so that no numbered file is ever without it.
  state.options = seriesOptions;
  state.completeAt.reset();
  const std::string stateFile = series ? StateFileName(*o.save) : std::string();
  bool stateOn = series;
  auto writeState = [&] {
    if (!stateOn) return;
    if (const Result<> written = ReplaceFile(stateFile, StateText(state), PipePolicy::Wait);
        !written.ok()) {
      say("Cannot write the state file \"" + stateFile + "\": " + written.First().message +
              ". The run goes on, but --resume cannot carry it on.", 1);
      stateOn = false;
    }
  };
  if (carry) {
    // The course the run had after this checkpoint is taken again.
    state.Add(plan.point);
  }
  writeState();

  const std::unique_ptr<PictureDrawer> drawer = MakePictureDrawer();
  Recorder recorder(recording, session, drawer.get());
  recorder.SetHurry([&signals] { return signals.Stopping(); });
  // Whatever went wrong in a recording, the run was sound: status 1, a file not written.
  auto told = [&](const Result<>& recorded) {
    for (const Problem& p : recorded.problems()) say(p.message, 1);
  };
  told(recorder.Start());
  if (status != 0) {
    e.recorded = recorder.Done();
    return end(status);
  }
  if (signals.Stopping()) {
    signals.Ending();
    told(recorder.Finish(false));
    return stoppedEarly();
  }

  // Once the snapshot has been read and found sound, and every other output has started. A
  // run carried on appends to its log from the next line on (CarryOn).
  if (o.log) {
    session.SetLogging(true);
    if (!carry) {
      CommandLineAnswers answers("0");
      tell(session.SetLogFile(*o.log, answers).problems());
      if (status != 0) {
        told(recorder.Finish(false));
        e.recorded = recorder.Done();
        return end(status);
      }
    }
  }

  Progress bar(n.frames - e.firstFrame, err, o.quiet);
  progress = &bar;
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  auto checkpointTaken = [&](std::int64_t frame) {
    if (!stateOn || recorder.LastCheckpoint() != frame) return;
    SeriesPoint p;
    p.frame = frame;
    p.hours = session.Run().Hours;
    p.countdown = session.Run().SaveCountdown;
    p.lastStar = session.Stars().lastStar;
    p.seconds = secondsBefore + elapsed();
    p.snapshotBytes = FileBytes(NumberedName(*o.save, frame)).value_or(0);
    p.logBytes = FileBytes(o.log);
    p.statsBytes = FileBytes(o.stats);
    state.Add(p);
    writeState();
  };
  std::int64_t frame = e.firstFrame;
  signals.FramesBegin();
  while (frame < n.frames && !signals.Stopping()) {
    tell(session.Tick().problems());
    told(recorder.AfterFrame(secondsBefore + elapsed()));
    ++frame;
    checkpointTaken(frame);
    bar.Frame(frame - e.firstFrame);
  }
  e.seconds = elapsed();
  bar.Clear();
  progress = nullptr;
  e.frames = frame;
  const bool computed = frame > e.firstFrame;
  // A signal after the last frame was computed stops nothing: the run is complete.
  const int stoppedBy = frame < n.frames ? signals.Signal() : 0;

  if (stoppedBy && computed) {
    // Nothing computed is lost: the frame the run stopped at becomes a checkpoint of its own.
    told(recorder.Checkpoint());
    checkpointTaken(frame);
  }
  told(recorder.Finish(computed || !stoppedBy));
  e.recorded = recorder.Done();
  e.starsLeft = session.Stars().lastStar + 1;
  if (stoppedBy == 0) {
    state.completeAt = frame;
    writeState();
  }
  if (computed || !stoppedBy) {
    if (o.save) e.written.emplace_back("snapshot", *o.save);
    if (recorder.LastCheckpoint()) e.written.emplace_back("checkpoint", NumberedName(*o.save, *recorder.LastCheckpoint()));
    if (o.picture && e.recorded.pictures > 0) e.written.emplace_back("picture", *o.picture);
  }
  if (stateOn) e.written.emplace_back("state", stateFile);
  if (o.log && session.LogOpen()) e.written.emplace_back("log", *o.log);
  if (o.stats && e.recorded.statsRows > 0) e.written.emplace_back("stats", *o.stats);
  if (recording.video && e.recorded.videoFrames > 0 && std::filesystem::exists(*recording.video))
    e.written.emplace_back("video", *recording.video);

  if (stoppedBy) {
    e.signal = stoppedBy;
    std::string where;
    if (!computed)
      where = "before its first frame; nothing was saved";
    else {
      where = "after frame " + std::to_string(frame) + " of " + std::to_string(n.frames);
      if (o.save)
        where += "; the snapshot is in " + *o.save +
                 (recorder.LastCheckpoint() == frame ? " and " + NumberedName(*o.save, frame) : "");
      else
        where += "; no snapshot was asked for (--save)";
    }
    err << "galaxy: stopped by " << SignalName(stoppedBy) << " " << where << ".\n";
    return end(128 + stoppedBy);
  }
  return end(status);
}

}  // namespace galaxy
