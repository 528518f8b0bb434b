/*
 * Rebuilds one frame of a recorded run inside a session, then ticks the session forward while a
 * recorder writes what was asked for. The frame's snapshot text travels through a temporary file
 * into the session's usual opening path, and its counters are set afterwards. The stretch is
 * checked and its first frame computed before the recorder starts, so a bad request ends before an
 * output is begun.
 */
#include "run/replay.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "core/numtext.h"
#include "session/session.h"

namespace galaxy {
namespace {

// Takes the leading number of the option's text. An absent option, a text with no number at its
// start, or one too large for 64 bits gives nothing, so the caller's value_or supplies the
// default.
std::optional<std::int64_t> WholeOption(const Series& series, std::string_view name) {
  const std::optional<std::string> text = series.Option(name);
  std::int64_t v = 0;
  if (!text || std::from_chars(text->data(), text->data() + text->size(), v).ec != std::errc()) return std::nullopt;
  return v;
}

}  // namespace

AnswerEveryQuestion::AnswerEveryQuestion(double hours) : hours_(NumTextExact(hours)) {}

Result<> BecomeFrame(Session& session, const Series& series, const ReplayFrame& frame,
                     Questions& questions, const std::string& logFile) {
  // Through a snapshot file, as Open State reads one: the fields keep their texts, and the
  // questions come in their place among Open State's steps.
  std::string name = (std::filesystem::temp_directory_path() / "galaxy-frame-XXXXXX").string();
  // mkstemp writes the chosen letters over the X's in `name`, so from here on `name` is the real
  // file.
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    return NotWritten("Cannot write the frame to a file of its own in " +
                      std::filesystem::temp_directory_path().string() + ": " + std::strerror(errno) + ".");
  const std::string text = frame.Snapshot();
  bool written = true;
  for (size_t at = 0; at < text.size() && written;) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    // A signal may interrupt the write before a byte is taken; the same stretch is then tried
    // again. A short write moves `at` on by what was taken.
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    at += n > 0 ? static_cast<size_t>(n) : 0;
  }
  ::close(fd);
  if (!written) {
    ::unlink(name.c_str());
    return NotWritten("Cannot write the frame to " + name + ".");
  }
  Result<> opened = session.OpenState(name, OpenDef{series.Gravity(), series.LogEvery()}, questions);
  ::unlink(name.c_str());
  // A declined question is handed back as it came, and the counters below stay untouched.
  if (!opened.ok() || opened.declined()) return opened;
  // Comes after OpenState because it puts the run's own frame count, countdown and last star on
  // the galaxy just opened.
  session.CarryOn(frame.frame, series.CountdownAt(frame.frame), frame.lastStar, logFile);
  return opened;
}

Result<ReplayDone> RunReplay(const ReplayDef& def, PictureDrawer* drawer, const ReplayProgress& progress) {
  Result<std::unique_ptr<Series>> opened = Series::Open(def.series);
  if (!opened.ok()) return opened.problems();
  return RunReplay(def, **opened, drawer, progress);
}

Result<ReplayDone> RunReplay(const ReplayDef& def, Series& series, PictureDrawer* drawer,
                             const ReplayProgress& progress) {
  series.SetThreads(def.threads);
  series.SetKernel(def.kernel);
  series.SetCacheLimit(def.cacheBytes);
  if (def.from > def.to)
    return BadInput("The stretch from frame " + std::to_string(def.from) + " to frame " + std::to_string(def.to) +
                    " runs backwards.");
  if (def.to > series.LastFrame())
    return BadInput("Frame " + std::to_string(def.to) + " is not in the run, which holds frames 0 to " +
                    std::to_string(series.LastFrame()) + ".");
  Result<std::shared_ptr<const ReplayFrame>> first = series.At(def.from, progress);
  if (!first.ok()) return first.problems();
  // After At: a checkpoint that would not open is out of the list by now.
  const std::int64_t startedFrom = series.StartFor(def.from);

  Session session([] { return SecondsSinceMidnight(); }, PipePolicy::Wait);
  session.SetThreads(def.threads);
  session.SetKernel(def.kernel);
  session.SetLogging(false);
  session.SetCulling(series.Culling());
  AnswerEveryQuestion yes(series.HoursNear(def.from));
  if (Result<> became = BecomeFrame(session, series, **first, yes, ""); !became.ok()) return became.problems();

  // What the run's recording did, unless asked otherwise.
  Recording r;
  r.save = def.save;
  r.picture = def.picture;
  r.video = def.video;
  r.stats = def.stats;
  // The request wins, then the run's own option, then the default: pictures 0, figures 1.
  r.picturesEvery = def.picturesEvery.value_or(WholeOption(series, "--pictures-every").value_or(0));
  r.statsEvery = def.statsEvery.value_or(WholeOption(series, "--stats-every").value_or(1));
  r.pictureSide = def.pictureSide.value_or(static_cast<int>(WholeOption(series, "--picture-size").value_or(0)));
  r.perspective = def.perspective.value_or(series.Option("--view") == std::optional<std::string>("perspective"));

  Recorder recorder(r, session, drawer);
  Result<ReplayDone> done{ReplayDone{}};
  done->notes = series.Notes();
  done->startedFrom = startedFrom;
  if (Result<> started = recorder.Start(); !started.ok()) {
    (void)recorder.Finish(false);
    return started.problems();
  }
  // Frame `from` is in the session already, so from 10 to 12 ticks twice and ends on 12; equal
  // ends tick not at all. Problems are gathered without ending the loop.
  for (std::int64_t f = def.from; f < def.to; ++f) {
    done.Add(session.Tick().problems());
    done.Add(recorder.AfterFrame(0).problems());
  }
  done.Add(recorder.Finish(true).problems());
  done->recorded = recorder.Done();
  done->starsLeft = LastRow(session.Stars().lastStar) + 1;
  return done;
}

}  // namespace galaxy
