#include "app/replay_batch.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>

#include "core/numtext.h"
#include "record/file_names.h"
#include "record/video.h"
#include "run/json_text.h"
#include "run/options_table.h"
#include "run/pictures.h"
#include "run/replay.h"

namespace galaxy {
namespace {

template <typename Int>
bool ReadWhole(const std::string& text, Int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The replay's own numbers, and what it takes of the options it shares with a run; the first
// fault in the command line's words.
Result<> ReadReplay(const BatchOptions& o, int threads, PairKernel kernel, const Recording& recording,
                    ReplayDef& def) {
  def.series = *o.replay;
  auto frame = [](const char* option, const std::string& text, std::int64_t& out) -> Result<> {
    if (!ReadWhole(text, out) || out < 0)
      return BadInput(std::string(option) + " \"" + text + "\" is not a whole number of at least 0.");
    return {};
  };
  if (o.at) {
    if (Result<> bad = frame("--at", *o.at, def.from); !bad.ok()) return bad;
    def.to = def.from;
  } else {
    if (Result<> bad = frame("--from", *o.from, def.from); !bad.ok()) return bad;
    if (Result<> bad = frame("--to", *o.to, def.to); !bad.ok()) return bad;
    if (def.from > def.to) return BadInput("--from " + *o.from + " comes after --to " + *o.to + ".");
  }
  if (o.cacheMb) {
    std::size_t mb = 0;
    // Bounded so that the bytes cannot overflow.
    if (!ReadWhole(*o.cacheMb, mb) || mb > (std::size_t{1} << 40))
      return BadInput("--cache-mb \"" + *o.cacheMb + "\" is not a whole number of megabytes from 0 to " +
                      std::to_string(std::size_t{1} << 40) + ".");
    def.cacheBytes = mb << 20;
  }
  def.save = recording.save;
  def.picture = recording.picture;
  def.video = recording.video;
  def.stats = recording.stats;
  if (def.video)
    if (Result<> named = VideoProblem(*def.video); !named.ok()) return named;
  // Those not given are the run's own.
  if (o.picturesEvery) def.picturesEvery = recording.picturesEvery;
  if (o.statsEvery) def.statsEvery = recording.statsEvery;
  if (o.pictureSize) def.pictureSide = recording.pictureSide;
  if (o.view) def.perspective = recording.perspective;
  def.threads = threads;
  def.kernel = kernel;
  return {};
}

// An output that is one of the series' own files would replace what the replay reads.
std::optional<std::string> SeriesFileAmong(const ReplayDef& def, const Series& series) {
  std::vector<std::string> own = {series.Save(), series.StateFile()};
  for (std::int64_t f : series.Checkpoints()) own.push_back(NumberedName(series.Save(), f));
  if (const auto from = series.Option("--open")) own.push_back(*from);
  for (const auto& [option, name] : {std::pair{"--save", def.save}, std::pair{"--picture", def.picture},
                                     std::pair{"--video", def.video}, std::pair{"--stats", def.stats}})
    if (name)
      for (const std::string& f : own)
        if (SameFile(*name, f))
          return std::string(option) + " \"" + *name + "\" is " + f + " of the run being replayed; it would replace it.";
  return std::nullopt;
}

std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonString(items[i]);
  return out + "]";
}

// The replay's summary with a run's keys where they mean the same (docs/formats.md).
struct ReplaySummary {
  int exitStatus = 0;
  std::optional<ReplayDone> done;
  double seconds = 0;
  std::vector<std::string> problems, notes;
};

std::string ReplayJson(const ReplayDef& d, const ReplaySummary& s) {
  const Recorded r = s.done ? s.done->recorded : Recorded{};
  const std::int64_t frames = d.to - d.from;
  std::string out = std::string("{\"status\": \"") + (s.exitStatus == 0 ? "complete" : "failed") + "\"";
  out += ", \"exit_status\": " + std::to_string(s.exitStatus);
  out += ", \"replay\": " + JsonString(d.series);
  out += ", \"first_frame\": " + std::to_string(d.from) + ", \"frames\": " + std::to_string(d.to);
  out += ", \"started_from\": " + (s.done ? std::to_string(s.done->startedFrom) : std::string("null"));
  out += ", \"stars\": " + (s.done ? JsonNumber(s.done->starsLeft) : std::string("null"));
  out += ", \"seconds\": " + JsonNumber(s.seconds);
  out += ", \"snapshots\": " + std::to_string(r.snapshots) + ", \"pictures\": " + std::to_string(r.pictures) +
         ", \"video_frames\": " + std::to_string(r.videoFrames) + ", \"stats_rows\": " + std::to_string(r.statsRows);
  out += ", \"files\": {";
  const char* sep = "";
  for (const auto& [key, file] : {std::pair{"saved", d.save}, std::pair{"stats", d.stats},
                                  std::pair{"picture", d.picture}, std::pair{"video", d.video}}) {
    if (!file) continue;
    out += sep + std::string("\"") + key + "\": " + JsonString(*file);
    sep = ", ";
  }
  out += "}, \"parameters\": {\"kernel\": " +
         JsonString(std::string(PairKernelName(ResolvePairKernel(d.kernel)))) +
         ", \"threads\": " + std::to_string(StepThreads(d.threads)) +
         ", \"cache_mb\": " + std::to_string(d.cacheBytes >> 20) + ", \"frames\": " + std::to_string(frames) + "}";
  out += ", \"version\": " + JsonString(GALAXY_VERSION);
  out += ", \"problems\": " + JsonList(s.problems) + ", \"notes\": " + JsonList(s.notes);
  return out + "}\n";
}

}  // namespace

int RunReplayBatch(const BatchOptions& o, int threads, PairKernel kernel, const Recording& recording,
                   std::ostream& out, std::ostream& err) {
  ReplayDef def;
  if (Result<> read = ReadReplay(o, threads, kernel, recording, def); !read.ok()) {
    err << "galaxy: " << read.First().message << "\nRun galaxy --help for the options.\n";
    return 2;
  }
  // From here on the options are accepted: every ending is told, with --json as one object.
  const auto start = std::chrono::steady_clock::now();
  ReplaySummary summary;
  auto end = [&](int status) {
    summary.exitStatus = status;
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (o.json) {
      out << ReplayJson(def, summary);
    } else if (status == 0 && !o.quiet) {
      if (def.from == def.to)
        out << "frame " << def.from << " of " << def.series << ", " << NumText(summary.done->starsLeft) << " stars\n";
      else
        out << "frames " << def.from << " to " << def.to << " of " << def.series << ", "
            << NumText(summary.done->starsLeft) << " stars left\n";
    }
    return status;
  };
  auto refused = [&](const std::vector<Problem>& problems) {
    int status = 0;
    for (const Problem& p : problems) {
      err << "galaxy: --replay: " << p.message << "\n";
      summary.problems.push_back("--replay: " + p.message);
      status = std::max(status, p.trouble == Trouble::BadInput ? 2 : 1);
    }
    return status;
  };
  // Opened once, for the check of the outputs and for the frames.
  Result<std::unique_ptr<Series>> series = Series::Open(def.series);
  if (!series.ok()) return end(refused(series.problems()));
  if (auto clash = SeriesFileAmong(def, **series)) {
    err << "galaxy: " << *clash << "\n";
    summary.problems.push_back(*clash);
    return end(2);
  }
  const std::unique_ptr<PictureDrawer> drawer = MakePictureDrawer();
  const Result<ReplayDone> done = RunReplay(def, **series, drawer.get());
  if (done.has_value()) {
    for (const std::string& note : done->notes) err << "galaxy: " << note << "\n";
    summary.notes = done->notes;
    summary.done = *done;
  }
  return end(refused(done.problems()));
}

}  // namespace galaxy
