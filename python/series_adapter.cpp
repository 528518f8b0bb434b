/*
 * Opens a recorded series and turns a session into one of its frames, every failed Result leaving
 * as BadValue. Into asks the series for the frame and passes it to SessionAdapter::BecomeFrame,
 * which is defined here, apart from the rest of its class.
 */
#include "python/series_adapter.h"

#include "core/numtext.h"
#include "run/replay.h"
#include "run/series.h"
#include "session/session.h"

namespace galaxy::python {
SeriesAdapter::SeriesAdapter(const std::string& name, int threads, std::size_t cacheBytes) {
  Result<std::unique_ptr<Series>> opened = Series::Open(name);
  if (!opened.ok()) throw BadValue(opened.First().message);
  series_ = std::move(*opened);
  series_->SetThreads(threads);
  series_->SetCacheLimit(cacheBytes);
}

SeriesAdapter::~SeriesAdapter() = default;

std::vector<std::int64_t> SeriesAdapter::Checkpoints() const { return series_->Checkpoints(); }
std::int64_t SeriesAdapter::LastFrame() const { return series_->LastFrame(); }
std::vector<std::pair<std::string, std::string>> SeriesAdapter::Options() const { return series_->Options(); }
std::vector<std::string> SeriesAdapter::Notes() const { return series_->Notes(); }
const std::string& SeriesAdapter::Save() const { return series_->Save(); }

// A frame that At refuses throws before the session is touched; `got` keeps the frame alive until
// BecomeFrame is done with it.
void SeriesAdapter::Into(std::int64_t frame, SessionAdapter& session) {
  Result<std::shared_ptr<const ReplayFrame>> got = series_->At(frame);
  if (!got.ok()) throw BadValue(got.First().message);
  session.BecomeFrame(*series_, **got);
}

void SessionAdapter::BecomeFrame(const Series& series, const ReplayFrame& frame) {
  // The log, if one is set, goes on from the next line the run would have written.
  session_->SetLogging(false);
  AnswerEveryQuestion answers(series.HoursNear(frame.frame));
  // Goes through the adapter, so that culling_ and the session's own setting stay the same.
  SetCulling(series.Culling());
  const Result<> became = galaxy::BecomeFrame(*session_, series, frame, answers, logFile_.value_or("galaxy.txt"));
  // Put back before the result is checked, so that logging agrees with logFile_ even when this
  // throws.
  session_->SetLogging(logFile_.has_value());
  if (!became.ok()) throw BadValue(became.First().message);
}

}  // namespace galaxy::python
