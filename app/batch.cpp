#include "app/batch.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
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

#include "core/numtext.h"
#include "core/pair_kernel.h"
#include "core/parallel_step.h"
#include "app/pictures.h"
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
    "  Options take their value as --frames 5 or --frames=5.\n"
    "  Exit status: 0 success, 2 a bad option or bad input, 1 a file could not be written.\n";
}  // namespace

std::string KernelNames() {
  std::string names;
  for (PairKernel k : BuiltPairKernels()) names += (names.empty() ? "" : "|") + std::string(PairKernelName(k));
  return names;
}

std::string BatchUsage() {
  std::string text = UsageText;
  const std::string mark = "%KERNELS%";
  text.replace(text.find(mark), mark.size(), KernelNames());
  return text;
}

namespace {

/// The options as typed; numbers are checked after parsing, so that a message can quote them.
struct Options {
  std::string frames;
  GalaxyEntries galaxy;
  std::optional<std::string> seed, open, hours, save, log, threads, kernel;
  std::optional<std::string> saveEvery, picture, pictureSize, picturesEvery, view, video, stats,
      statsEvery;
  bool noCull = false, quiet = false, json = false;
};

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

template <typename Int>
bool ReadWhole(const std::string& text, Int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The parser takes "--frames" as the value of "--stars" in "--stars --frames 5", and lets
// "--stars=" swallow the next argument; it also words unknown options as one list. This pass
// runs first, so that each of those is refused naming the option, in the command line's terms.
std::optional<std::string> CheckShape(const std::vector<std::string>& args,
                                      const std::set<std::string>& valued,
                                      const std::set<std::string>& flags) {
  std::map<std::string, int> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0 || a == "--") {
      if (a.size() > 1 && a[0] == '-') return "unknown option " + a;
      return "unexpected argument \"" + a + "\" (options start with --)";
    }
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    if (valued.count(name)) {
      if (eq != std::string::npos && eq + 1 == a.size()) return "option " + name + " needs a value";
      if (eq == std::string::npos) {
        if (i + 1 >= args.size()) return "option " + name + " needs a value";
        if (args[i + 1].rfind("--", 0) == 0)
          return "option " + name + " needs a value, not the option " + args[i + 1];
        ++i;
      }
    } else if (flags.count(name)) {
      if (eq != std::string::npos) return "option " + name + " takes no value";
    } else {
      return "unknown option " + name;
    }
    if (++seen[name] > 1) return "option " + name + " is given more than once";
  }
  return std::nullopt;
}

std::optional<Refusal> Parse(const std::vector<std::string>& args, Options& o) {
  CLI::App app("galaxy --batch");
  app.set_help_flag();  // --help is answered before batch mode starts
  std::set<std::string> valued, flags;
  auto value = [&](const char* name, auto& target) {
    valued.insert(name);
    return app.add_option(name, target);
  };
  auto flag = [&](const char* name, bool& target) {
    flags.insert(name);
    return app.add_flag(name, target);
  };
  bool batch = false;
  flag("--batch", batch);
  value("--frames", o.frames)->required();
  CLI::Option* stars = value("--stars", o.galaxy.stars);
  value("--gravity", o.galaxy.gravity);
  CLI::Option* spread = value("--spread", o.galaxy.spread);
  CLI::Option* seed = value("--seed", o.seed);
  CLI::Option* open = value("--open", o.open);
  open->excludes(stars)->excludes(spread)->excludes(seed);
  value("--hours", o.hours)->needs(open);
  value("--save", o.save);
  value("--log", o.log);
  value("--log-every", o.galaxy.logEvery);
  value("--threads", o.threads);
  value("--kernel", o.kernel);
  CLI::Option* save = app.get_option("--save");
  value("--save-every", o.saveEvery)->needs(save);
  CLI::Option* picture = value("--picture", o.picture);
  CLI::Option* video = value("--video", o.video);
  value("--picture-size", o.pictureSize);
  value("--pictures-every", o.picturesEvery);
  value("--view", o.view);
  CLI::Option* stats = value("--stats", o.stats);
  value("--stats-every", o.statsEvery)->needs(stats);
  (void)picture, (void)video;
  flag("--no-cull", o.noCull);
  flag("--quiet", o.quiet);
  flag("--json", o.json);

  if (auto bad = CheckShape(args, valued, flags)) return Refusal{2, *bad};

  // Values go to the parser joined to their option, so that none can be mistaken for one.
  std::vector<std::string> joined;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (valued.count(a)) {
      joined.push_back(a + "=" + args[i + 1]);
      ++i;
    } else {
      joined.push_back(a);
    }
  }
  std::vector<std::string> reversed(joined.rbegin(), joined.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    if (dynamic_cast<const CLI::RequiredError*>(&e) && what.find("--frames") != std::string::npos)
      what = "--frames K is required";
    else if (dynamic_cast<const CLI::ExcludesError*>(&e))
      what.replace(what.find(" excludes "), 10, " cannot be used with "),
          what += " (a snapshot brings its own stars)";
    return Refusal{2, what};
  }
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
  if (o.hours) {
    const NumRead r = ReadNum(*o.hours);
    if (!r.ok())
      return Refusal{2, "--hours \"" + *o.hours + "\" is " +
                            (r.fault == NumFault::TooLarge ? "a number too large to compute with."
                                                           : "not a number.")};
  }
  return std::nullopt;
}

// A file that cannot be written whatever happens in the run is refused before the run, in the
// words its writing would use.
std::optional<Refusal> CheckTarget(const std::string& what, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string reason;
  const fs::path folder = fs::path(name).parent_path().empty() ? fs::path(".") : fs::path(name).parent_path();
  if (name.empty())
    reason = "no file name given";
  else if (fs::is_directory(name, ec))
    reason = "it is a folder";
  else if (!fs::exists(folder, ec))
    reason = std::strerror(ENOENT);
  else if (!fs::is_directory(folder, ec))
    reason = std::strerror(ENOTDIR);
  else if (fs::exists(name, ec) && access(name.c_str(), W_OK) != 0)
    reason = std::strerror(errno);
  // A device or pipe is written where it is; anything else is replaced through its folder.
  else if ((!fs::exists(name, ec) || fs::is_regular_file(name, ec)) &&
           access(folder.c_str(), W_OK | X_OK) != 0)
    reason = std::strerror(errno);
  if (reason.empty()) return std::nullopt;
  return Refusal{1, what + " \"" + name + "\": " + reason + "."};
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

// Pictures and video need what this build and this machine may lack; said before any frame.
std::optional<Refusal> CheckRecording(const Options& o) {
  if ((o.picturesEvery || o.pictureSize || o.view) && !o.picture && !o.video)
    return Refusal{2, std::string(o.view ? "--view" : o.pictureSize ? "--picture-size" : "--pictures-every") +
                          " needs --picture or --video."};
  if ((o.picture || o.video) && !PicturesBuilt())
    return Refusal{2, std::string(o.picture ? "--picture" : "--video") +
                          " needs pictures, and this build has none (it was built without Qt)."};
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
  void Done() {
    if (drawn_) err_ << "\r" << std::string(79, ' ') << "\r" << std::flush;
  }

 private:
  using Steady = std::chrono::steady_clock;
  long long total_;
  std::ostream& err_;
  bool shown_;
  bool drawn_ = false;
  Steady::time_point start_, last_{};
};

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void Summary(std::ostream& out, const Options& o, long long frames, double stars, double seconds,
             const Recorded& recorded) {
  const double fps = seconds > 0 ? static_cast<double>(frames) / seconds : 0;
  if (o.json) {
    out << "{\"frames\": " << frames << ", \"stars\": " << JsonNumber(stars)
        << ", \"seconds\": " << JsonNumber(seconds)
        << ", \"frames_per_second\": " << (seconds > 0 ? JsonNumber(fps) : "null")
        << ", \"snapshots\": " << recorded.snapshots << ", \"pictures\": " << recorded.pictures
        << ", \"video_frames\": " << recorded.videoFrames << ", \"stats_rows\": " << recorded.statsRows
        << ", \"files\": {";
    const char* sep = "";
    for (const auto& [key, file] :
         {std::pair{"opened", o.open}, std::pair{"saved", o.save}, std::pair{"log", o.log},
          std::pair{"stats", o.stats}, std::pair{"picture", o.picture}, std::pair{"video", o.video}}) {
      if (!file) continue;
      out << sep << "\"" << key << "\": " << JsonString(*file);
      sep = ", ";
    }
    out << "}}\n";
    return;
  }
  out << frames << " frames, " << NumText(stars) << " stars left, ";
  if (seconds > 0) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, fps, std::chars_format::fixed, 1);
    out << std::string_view(buf, static_cast<size_t>(r.ptr - buf));
  } else {
    out << "-";
  }
  out << " frames per second\n";
}

}  // namespace

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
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
  for (const auto& [what, name] : {std::pair{"Cannot save the galaxy to", o.save},
                                   std::pair{"Cannot write the figures to", o.stats},
                                   std::pair{"Cannot write the picture to", o.picture},
                                   std::pair{"Cannot write the video to", o.video}})
    if (name)
      if (auto bad = CheckTarget(what, *name)) return refuse(*bad);

  // A log or pipe whose reader has gone must not end the run: its writes fail instead, and the
  // run goes on to save what it computed.
  std::signal(SIGPIPE, SIG_IGN);

  int status = 0;
  auto tell = [&](const std::vector<Problem>& problems) {
    for (const Problem& p : problems) {
      err << "galaxy: " << (p.entry ? OptionMessage(*p.entry) : p.message) << "\n";
      status = std::max(status, p.trouble == Trouble::BadInput ? 2 : 1);
    }
  };
  Session session([] { return SecondsSinceMidnight(); }, PipePolicy::Wait);
  CommandLineAnswers answers(o.hours.value_or("0"));
  session.SetThreads(n.threads);
  session.SetKernel(n.kernel);
  session.SetCulling(!o.noCull);
  session.SetLogging(o.log.has_value());
  if (n.seed) session.Seed(*n.seed);
  if (o.open) {
    tell(session.OpenState(*o.open, *opened, answers).problems());
    // The log starts only once the snapshot has been read and found sound.
    if (status == 0 && o.log) tell(session.SetLogFile(*o.log, answers).problems());
  } else {
    tell(session.NewGalaxy(*galaxy, answers).problems());
  }
  if (status != 0) return status;

  const std::unique_ptr<PictureDrawer> drawer = MakePictureDrawer();
  Recorder recorder(n.recording, session, drawer.get());
  // Whatever went wrong in a recording, the run was sound: status 1, a file not written.
  auto told = [&](const Result<>& recorded) {
    for (const Problem& p : recorded.problems()) err << "galaxy: " << p.message << "\n";
    if (!recorded.ok()) status = std::max(status, 1);
  };
  told(recorder.Start());
  if (status != 0) return status;

  Progress progress(n.frames, err, o.quiet);
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (long long k = 0; k < n.frames; ++k) {
    tell(session.Tick().problems());
    told(recorder.AfterFrame(elapsed()));
    progress.Frame(k + 1);
  }
  const double seconds = elapsed();
  progress.Done();

  told(recorder.Finish());
  if (status == 0 && !o.quiet)
    Summary(out, o, n.frames, session.Stars().lastStar + 1, seconds, recorder.Done());
  return status;
}

}  // namespace galaxy
