#include "app/replay_batch.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "run/pictures.h"
#include "core/parallel_step.h"
#include "record/file_names.h"
#include "record/video.h"
#include "run/replay.h"
#include "session/session.h"

namespace galaxy {
namespace {

template <typename Int>
bool ReadWhole(const std::string& text, Int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

struct Refused {
  int status;
  std::string message;
};

// The options as typed, then as numbers; the first fault in the command line's words.
std::optional<Refused> Read(const std::vector<std::string>& args, ReplayDef& def, bool& quiet) {
  std::map<std::string, std::string> v;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--batch") continue;
    if (a == "--quiet") {
      quiet = true;
      continue;
    }
    static const char* const valued[] = {"--replay", "--at", "--from", "--to", "--save", "--picture",
                                         "--pictures-every", "--picture-size", "--view", "--video",
                                         "--stats", "--stats-every", "--threads", "--kernel"};
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    if (std::find(std::begin(valued), std::end(valued), name) == std::end(valued))
      return Refused{2, a.rfind("--", 0) == 0 ? "--replay cannot be used with " + name
                                              : "unexpected argument \"" + a + "\" (options start with --)"};
    std::string value;
    if (eq != std::string::npos)
      value = a.substr(eq + 1);
    else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
      value = args[++i];
    if (value.empty()) return Refused{2, "option " + name + " needs a value"};
    if (!v.emplace(name, value).second) return Refused{2, "option " + name + " is given more than once"};
  }
  def.series = v["--replay"];
  auto frame = [&](const char* option, std::int64_t& out) -> std::optional<Refused> {
    if (!ReadWhole(v[option], out) || out < 0)
      return Refused{2, std::string(option) + " \"" + v[option] + "\" is not a whole number of at least 0."};
    return std::nullopt;
  };
  const bool at = v.count("--at"), from = v.count("--from"), to = v.count("--to");
  if (at && (from || to)) return Refused{2, "--at cannot be used with --from or --to"};
  if (!at && !(from && to)) return Refused{2, "--replay needs --at F, or --from A and --to B"};
  if (at) {
    if (auto bad = frame("--at", def.from)) return bad;
    def.to = def.from;
  } else {
    if (auto bad = frame("--from", def.from)) return bad;
    if (auto bad = frame("--to", def.to)) return bad;
    if (def.from > def.to) return Refused{2, "--from " + v["--from"] + " comes after --to " + v["--to"] + "."};
  }
  for (auto [option, field] : {std::pair{"--save", &def.save}, std::pair{"--picture", &def.picture},
                               std::pair{"--video", &def.video}, std::pair{"--stats", &def.stats}})
    if (v.count(option)) *field = v[option];
  if (!def.save && !def.picture && !def.video && !def.stats)
    return Refused{2, "--replay needs something to write: --save, --picture, --video or --stats"};
  if (def.video && at) return Refused{2, "--video needs a stretch: --from A --to B"};
  if (def.video)
    if (Result<> named = VideoProblem(*def.video); !named.ok()) return Refused{2, named.First().message};
  for (auto [option, field] : {std::pair{"--pictures-every", &def.picturesEvery}, std::pair{"--stats-every", &def.statsEvery}})
    if (v.count(option)) {
      std::int64_t n = 0;
      if (!ReadWhole(v[option], n) || n < 1)
        return Refused{2, std::string(option) + " \"" + v[option] + "\" is not a whole number of at least 1."};
      *field = n;
    }
  if (v.count("--picture-size")) {
    int side = 0;
    if (!ReadWhole(v["--picture-size"], side) || side < 1 || side > 8192)
      return Refused{2, "--picture-size \"" + v["--picture-size"] + "\" is not a whole number from 1 to 8192."};
    def.pictureSide = side;
  }
  if (v.count("--view")) {
    if (v["--view"] != "plan" && v["--view"] != "perspective")
      return Refused{2, "--view \"" + v["--view"] + "\" is neither plan nor perspective."};
    def.perspective = v["--view"] == "perspective";
  }
  if (v.count("--threads") && (!ReadWhole(v["--threads"], def.threads) || def.threads < 1 || def.threads > MaxStepThreads))
    return Refused{2, "--threads \"" + v["--threads"] + "\" is not a whole number from 1 to " +
                          std::to_string(MaxStepThreads) + "."};
  if (v.count("--kernel")) {
    const std::optional<PairKernel> k = PairKernelFromName(v["--kernel"]);
    if (!k || !CpuRuns(*k)) return Refused{2, "--kernel \"" + v["--kernel"] + "\" is not one this processor runs."};
    def.kernel = *k;
  }
  return std::nullopt;
}

// An output that is one of the series' own files would replace what the replay reads.
std::optional<std::string> SeriesFileAmong(const ReplayDef& def) {
  Result<std::unique_ptr<Series>> series = Series::Open(def.series);
  if (!series.ok()) return std::nullopt;  // RunReplay says why
  std::vector<std::string> own = {(*series)->Save(), (*series)->StateFile()};
  for (std::int64_t f : (*series)->Checkpoints()) own.push_back(NumberedName((*series)->Save(), f));
  if (const auto from = (*series)->Option("--open")) own.push_back(*from);
  for (const auto& [option, name] : {std::pair{"--save", def.save}, std::pair{"--picture", def.picture},
                                     std::pair{"--video", def.video}, std::pair{"--stats", def.stats}})
    if (name)
      for (const std::string& f : own)
        if (SameFile(*name, f))
          return std::string(option) + " \"" + *name + "\" is " + f + " of the run being replayed; it would replace it.";
  return std::nullopt;
}

}  // namespace

bool AsksReplay(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--replay" || a.rfind("--replay=", 0) == 0) return true;
  return false;
}

const char* ReplayUsage() {
  return "galaxy --batch --replay RUN (--at F | --from A --to B) [--save FILE] [--picture FILE]\n"
         "       [--video FILE] [--stats FILE] [--threads T]\n"
         "  Makes frames of a recorded run again, exactly: RUN is its --save FILE, a checkpoint of\n"
         "  it, its state file or a galaxy-sweep run's folder. --at F writes frame F; --from A\n"
         "  --to B the pictures, video and figures of that stretch as the run recorded them, and\n"
         "  frame B's snapshot and picture.\n";
}

int RunReplayBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ReplayDef def;
  bool quiet = false;
  if (auto bad = Read(args, def, quiet)) {
    err << "galaxy: " << bad->message << "\nRun galaxy --help for the options.\n";
    return bad->status;
  }
  if (auto clash = SeriesFileAmong(def)) {
    err << "galaxy: " << *clash << "\n";
    return 2;
  }
  const std::unique_ptr<PictureDrawer> drawer = MakePictureDrawer();
  const Result<ReplayDone> done = RunReplay(def, drawer.get());
  if (done.has_value())
    for (const std::string& note : done->notes) err << "galaxy: " << note << "\n";
  int status = 0;
  for (const Problem& p : done.problems()) {
    err << "galaxy: --replay: " << p.message << "\n";
    status = std::max(status, p.trouble == Trouble::BadInput ? 2 : 1);
  }
  if (status == 0 && !quiet) {
    if (def.from == def.to)
      out << "frame " << def.from << " of " << def.series << ", " << done->starsLeft << " stars\n";
    else
      out << "frames " << def.from << " to " << def.to << " of " << def.series << ", " << done->starsLeft
          << " stars left\n";
  }
  return status;
}

}  // namespace galaxy
