/*
 * Finds a recorded run from a name and gives back any of its frames by computing on from the
 * nearest state at hand. Open resolves the name, and Init reads the state file, sorts out the
 * usable checkpoints and fixes the range of frames. At then tries the cache, picks a start (the
 * session's own position, a kept frame, a checkpoint or frame 0) and ticks one Session forward.
 * position_ is cleared before the session is reloaded and set again once the session stands at a
 * known frame, so a failed reload is never carried on from.
 */
#include "run/series.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/numtext.h"
#include "files/snapshot.h"
#include "files/text_file.h"
#include "record/file_names.h"
#include "run/checkpoint_check.h"
#include "session/session.h"

namespace galaxy {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string Whole(std::int64_t v) { return std::to_string(v); }

// A folder of that name does not count, and a failed lookup reads as absent instead of throwing,
// because the error goes into ec.
bool Exists(const std::string& name) {
  std::error_code ec;
  return fs::is_regular_file(name, ec);
}

/// Every question answered Yes; the hours go on from 0 (the computing session's clock stands).
class Yes final : public Questions {
 public:
  bool Confirm(Question) override { return true; }
  std::optional<std::string> StartingHours() override { return std::string("0"); }
};

// The snapshot a numbered name was made from: "run-00000500.txt" -> "run.txt", when the digits
// sit where NumberedName puts them.
std::optional<std::string> Unnumbered(const std::string& name) {
  const fs::path p(name);
  const std::string file = p.filename().string();
  const std::string ext = p.extension().string();
  const std::string stem = file.substr(0, file.size() - ext.size());
  const size_t dash = stem.rfind('-');
  // At least 8 digits must follow the last dash: "run-00000500" has it at 3 and is 12 long, so 12
  // - 3 - 1 = 8 passes, while "run-500" leaves 3 and is refused.
  if (dash == std::string::npos || stem.size() - dash - 1 < 8) return std::nullopt;
  const std::string digits = stem.substr(dash + 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const std::string base = (p.parent_path() / (stem.substr(0, dash) + ext)).string();
  std::int64_t frame = 0;
  // More digits than an int64 can hold make from_chars report an error, and the name then counts
  // as no checkpoint's.
  if (std::from_chars(digits.data(), digits.data() + digits.size(), frame).ec != std::errc())
    return std::nullopt;
  // Numbering the base again must give the same file name, which turns away digits padded
  // otherwise than NumberedName pads them.
  if (fs::path(NumberedName(base, frame)).filename() != p.filename()) return std::nullopt;
  return base;
}

// Where the series of `name` keeps its snapshot: the name itself, the one its numbered or
// state file name comes from, or a sweep's run folder's "snapshot.txt".
std::optional<std::string> SeriesSave(const std::string& name) {
  std::error_code ec;
  if (fs::is_directory(name, ec)) {
    const std::string sweep = (fs::path(name) / "snapshot.txt").string();
    if (Exists(StateFileName(sweep))) return sweep;
    // Any other folder that holds exactly one series.
    std::optional<std::string> found;
    for (fs::directory_iterator it(name, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string f = it->path().string();
      if (f.size() > 6 && f.compare(f.size() - 6, 6, ".state") == 0) {
        // A second state file makes the folder ambiguous, so nothing is found rather than
        // whichever the directory happens to list first.
        if (found) return std::nullopt;
        found = f.substr(0, f.size() - 6);
      }
    }
    return found;
  }
  if (Exists(StateFileName(name))) return name;
  if (name.size() > 6 && name.compare(name.size() - 6, 6, ".state") == 0 && Exists(name))
    return name.substr(0, name.size() - 6);
  if (const auto base = Unnumbered(name); base && Exists(StateFileName(*base))) return base;
  return std::nullopt;
}

// An absent option and one whose text is no number both give nothing, so a caller's value_or
// supplies the default for either.
std::optional<double> Number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const NumRead r = ReadNum(*text);
  if (!r.ok()) return std::nullopt;
  return r.value;
}

}  // namespace

// The texts count by capacity, since that is what they occupy. A frame of 1000 stars without texts
// is 1000 * 6 * 8 = 48000 bytes and the struct, so the default limit holds some 5500 of them.
std::size_t ReplayFrame::Bytes() const {
  std::size_t bytes = sizeof(ReplayFrame) + values.size() * sizeof(double);
  for (const std::string& t : texts) bytes += sizeof(std::string) + t.capacity();
  return bytes;
}

void ReplayFrame::Into(StarTable& table) const {
  const int n = Stars();
  for (int i = 0; i < n; ++i)
    for (int c = col::X; c <= col::VZ; ++c)
      table.at(i, c) = values[static_cast<size_t>(i) * SavedColumns + static_cast<size_t>(c)];
  table.lastStar = lastStar;
  // Clearing matters when the table is reused: texts of an earlier frame would otherwise stay
  // beside this frame's numbers.
  if (texts.empty())
    table.texts.Clear();
  else
    table.texts.Hold(n, texts);
}

std::string ReplayFrame::Snapshot() const {
  const auto table = std::make_unique<StarTable>();
  Into(*table);
  return SnapshotText(*table);
}

ReplayFrame ReplayFrame::From(const StarTable& table, std::int64_t frame) {
  ReplayFrame f;
  f.frame = frame;
  f.lastStar = table.lastStar;
  const int n = LastRow(table.lastStar) + 1;
  f.values.resize(static_cast<size_t>(n) * SavedColumns);
  for (int c = col::X; c <= col::VZ; ++c)
    for (int i = 0; i < n; ++i)
      f.values[static_cast<size_t>(i) * SavedColumns + static_cast<size_t>(c)] = table.at(i, c);
  // The last live row speaks for all: when it holds texts, those of every row are copied. Testing
  // n > 0 first keeps an empty table from being asked about row -1.
  if (n > 0 && table.texts.Holds(n - 1)) {
    f.texts.reserve(static_cast<size_t>(n) * SavedColumns);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < SavedColumns; ++c) f.texts.emplace_back(table.texts.Text(i, c));
  }
  return f;
}

std::shared_ptr<const ReplayFrame> FrameCache::Find(std::int64_t frame) {
  const auto at = where_.find(frame);
  if (at == where_.end()) return nullptr;
  // Moving the node to the front marks the frame as just used. splice keeps list iterators valid,
  // so the entry in where_ needs no update.
  order_.splice(order_.begin(), order_, at->second);
  return *at->second;
}

// Puts the frame in front as the most recently used, replacing one of the same number. The old
// one's bytes come off first, or bytes_ would count the frame twice and Trim would evict too
// early.
void FrameCache::Keep(std::shared_ptr<const ReplayFrame> frame) {
  if (const auto at = where_.find(frame->frame); at != where_.end()) {
    bytes_ -= (*at->second)->Bytes();
    order_.erase(at->second);
    where_.erase(at);
  }
  bytes_ += frame->Bytes();
  // The number is read before the move, which leaves the pointer empty.
  const std::int64_t number = frame->frame;
  order_.push_front(std::move(frame));
  where_[number] = order_.begin();
  Trim();
}

std::shared_ptr<const ReplayFrame> FrameCache::Newest(std::int64_t first, std::int64_t last) const {
  // upper_bound gives the first frame past `last`, so the one before it is the candidate. With 10,
  // 20 and 30 kept, a search from 15 to 25 lands on 30, steps back to 20 and returns it; from 21
  // to 25 it returns null.
  auto at = where_.upper_bound(last);
  if (at == where_.begin()) return nullptr;
  --at;
  return at->first >= first ? *at->second : nullptr;
}

void FrameCache::SetLimit(std::size_t bytes) {
  limit_ = bytes;
  Trim();
}

void FrameCache::Clear() {
  order_.clear();
  where_.clear();
  bytes_ = 0;
}

// Evicts from the least recently used end until the bytes fit. A frame larger than the whole limit
// goes as well, even when just kept; a caller that holds its shared_ptr still has it.
void FrameCache::Trim() {
  while (bytes_ > limit_ && !order_.empty()) {
    bytes_ -= order_.back()->Bytes();
    // The map entry goes before the list node, because its key is read from that node.
    where_.erase(order_.back()->frame);
    order_.pop_back();
  }
}

Result<std::unique_ptr<Series>> Series::Open(const std::string& name) {
  const std::optional<std::string> save = SeriesSave(name);
  if (!save)
    return BadInput(Quoted(name) + " is no recorded run: there is no state file " +
                    Quoted(StateFileName(name)) +
                    " beside it (a run records one with --save FILE --save-every F).");
  // The constructor is private, which make_unique cannot call.
  std::unique_ptr<Series> series(new Series());
  if (Result<> ok = series->Init(*save); !ok.ok()) return ok.problems();
  return series;
}

// Defined here, where Session is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
Series::~Series() = default;

Result<> Series::Init(std::string save) {
  save_ = std::move(save);
  stateFile_ = StateFileName(save_);
  Result<SeriesState> state = ReadStateFile(stateFile_);
  if (!state.ok())
    return BadInput("The state file " + Quoted(stateFile_) + " cannot be read (" + state.First().message + ").");
  state_ = std::move(*state);

  gravity_ = Number(Option("--gravity")).value_or(1);
  logEvery_ = Number(Option("--log-every")).value_or(100);
  // A flag is stored with an empty value, so its presence is what counts and not its text.
  culling_ = !Option("--no-cull");
  logged_ = Option("--log").has_value();

  // The checkpoints the state file describes must be the files beside it, as long as it says.
  int contradicted = 0, found = 0;
  std::string contradiction;
  // The points are taken to be in ascending order of frame: the front is the oldest and the back
  // the newest. -1 stands for a state file that lists none.
  const std::int64_t oldestListed = state_.points.empty() ? -1 : state_.points.front().frame;
  for (const SeriesPoint& p : state_.points) {
    const std::string file = NumberedName(save_, p.frame);
    std::error_code ec;
    if (!Exists(file)) {
      notes_.push_back("The checkpoint " + file + " is missing; its frames are computed from the one before.");
      continue;
    }
    // Counted before the length is looked at, so that found covers matching and contradicted files
    // alike and missing ones stay out of the comparison below.
    ++found;
    const auto size = fs::file_size(file, ec);
    if (ec || size != p.snapshotBytes) {
      ++contradicted;
      const std::string why = "it holds " + Whole(static_cast<std::int64_t>(size)) + " bytes, not the " +
                              Whole(static_cast<std::int64_t>(p.snapshotBytes)) + " the state file gives";
      if (contradiction.empty()) contradiction = file + " (" + why + ")";
      notes_.push_back("The checkpoint " + file + " is passed over: " + why +
                       "; its frames are computed from the one before.");
      continue;
    }
    // Read whole once here, rather than at each opening: what is opened later is what was summed.
    if (CheckpointAltered(file, p)) {
      notes_.push_back("The checkpoint " + file +
                       " is passed over: it is not as it was written (its checksum differs); its frames are "
                       "computed from the one before.");
      continue;
    }
    usable_.push_back(p.frame);
  }
  // One checkpoint cut short is damage; every one of several at another length is another
  // series' state file.
  if (found >= 2 && contradicted == found)
    return BadInput("The state file " + Quoted(stateFile_) + " is not that of the checkpoints beside it: " +
                    "no checkpoint it lists is as long as it says, such as " + contradiction + ".");
  // Older checkpoints than the state file keeps (it keeps the newest few) are opened as they
  // are, checked for their star count when opened.
  for (const std::int64_t f : NumberedFrames(save_))
    if (f > 0 && (oldestListed < 0 || f < oldestListed)) usable_.push_back(f);
  // StartFor searches by bisection and needs the order; the older frames were appended after the
  // newer ones.
  std::sort(usable_.begin(), usable_.end());

  last_ = std::max<std::int64_t>(state_.completeAt.value_or(0),
                                 state_.points.empty() ? 0 : state_.points.back().frame);
  if (state_.completeAt && Exists(save_)) final_ = save_;
  return {};
}

std::optional<std::string> Series::Option(std::string_view name) const {
  for (const auto& [n, v] : state_.options)
    if (n == name) return v;
  return std::nullopt;
}

// Takes the newest listed point at or before the frame and counts on from there. With logEvery_
// 100 and a point at frame 50 whose countdown is 50, frame 100 reaches 0 and is set back to 100,
// and frame 120 gives 80.
double Series::CountdownAt(std::int64_t frame) const {
  if (!logged_) return logEvery_;  // it stands still while nothing is logged
  std::int64_t at = 0;
  double countdown = logEvery_;
  for (const SeriesPoint& p : state_.points)
    if (p.frame <= frame && p.frame >= at) at = p.frame, countdown = p.countdown;
  // The tick's own arithmetic, so that the countdown is the run's to the bit.
  for (; at < frame; ++at) {
    countdown = countdown - 1;
    if (countdown <= 0) countdown = logEvery_;
  }
  return countdown;
}

double Series::HoursNear(std::int64_t frame) const {
  double hours = Number(Option("--hours")).value_or(0);
  // The last match wins, which is the newest one because the points ascend. Before the first point
  // the answer is the --hours option, or 0 without it.
  for (const SeriesPoint& p : state_.points)
    if (p.frame <= frame) hours = p.hours;
  return hours;
}

std::int64_t Series::StartFor(std::int64_t frame) const {
  // upper_bound finds the first checkpoint past the frame, and the one before it is the start.
  // With 200 and 500 usable, frame 499 starts from 200, frame 500 from 500 itself, and frame 100
  // from 0.
  const auto after = std::upper_bound(usable_.begin(), usable_.end(), frame);
  return after == usable_.begin() ? 0 : *(after - 1);
}

// The value is remembered as well as passed on, because the session is not made until a frame
// first has to be computed; StartAt applies it then.
void Series::SetThreads(int threads) {
  threads_ = threads;
  if (session_) session_->SetThreads(threads);
}

void Series::SetKernel(PairKernel kernel) {
  kernel_ = kernel;
  if (session_) session_->SetKernel(kernel);
}

Result<> Series::StartAt(std::int64_t start) {
  if (!session_) {
    // A clock that stands: the computing session's hours are never shown.
    session_ = std::make_unique<Session>([] { return 0.0f; }, PipePolicy::Refuse);
    session_->SetThreads(threads_);
    session_->SetKernel(kernel_);
    session_->SetCulling(culling_);
    session_->SetLogging(false);
  }
  // Cleared before anything is loaded: if a step below fails, the session holds neither the old
  // frame nor the new one, and At must not tick on from it.
  position_.reset();
  Yes yes;
  const OpenDef open{gravity_, logEvery_};
  auto opened = [&](const std::string& file, int stars) -> Result<> {
    Result<> r = session_->OpenState(file, open, yes);
    if (!r.ok()) return r.problems();
    // A file that opens but has another star count belongs to another state of affairs than the
    // recorded one, so it is refused before position_ is set.
    if (LastRow(session_->Stars().lastStar) + 1 != stars)
      return BadInput(Quoted(file) + " holds " + Whole(LastRow(session_->Stars().lastStar) + 1) +
                      " stars, not the " + Whole(stars) + " of the run at that frame.");
    return {};
  };
  if (start == 0) {
    const int stars = LastRow(state_.starsAtStart - 1) + 1;
    if (const std::optional<std::string> from = Option("--open")) {
      if (Result<> r = opened(*from, stars); !r.ok())
        return BadInput("the run started from the snapshot " + Quoted(*from) + ", which cannot be used: " +
                        r.First().message);
    } else {
      // Without an opened snapshot, frame 0 has to be generated, which takes the seed as well as
      // the star count and the spread. The session is seeded before NewGalaxy so that the galaxy
      // is drawn from the run's seed.
      if (!state_.seed)
        return BadInput("the state file keeps no seed to make the run's galaxy again");
      const std::optional<double> spread = Number(Option("--spread"));
      if (!spread || !Option("--stars"))
        return BadInput("the state file keeps no definition to make the run's galaxy again");
      GalaxyDef def;
      def.stars = stars;
      def.gravity = gravity_;
      def.spread = *spread;
      def.logEvery = logEvery_;
      session_->Seed(*state_.seed);
      if (Result<> r = session_->NewGalaxy(def, yes); !r.ok()) return r.problems();
    }
  } else {
    const std::string file = NumberedName(save_, start);
    // -1 marks a checkpoint the state file does not list; 0 would not do, since a listed one may
    // hold no stars.
    int stars = -1;
    for (const SeriesPoint& p : state_.points)
      if (p.frame == start) stars = LastRow(p.lastStar) + 1;
    double lastStar = 0;
    if (stars >= 0) {
      if (Result<> r = opened(file, stars); !r.ok()) return r;
      for (const SeriesPoint& p : state_.points)
        if (p.frame == start) lastStar = p.lastStar;
    } else {
      // Older than the state file's points: a star count between the run's start and its
      // oldest listed checkpoint is the only check there is.
      Result<> r = session_->OpenState(file, open, yes);
      if (!r.ok()) return r.problems();
      const int n = LastRow(session_->Stars().lastStar) + 1;
      const int most = LastRow(state_.starsAtStart - 1) + 1;
      // If the run began with 500 stars and its oldest listed checkpoint has 420, a file with 450
      // passes while 510 or 400 is refused. With no points listed the lower bound is 0.
      const int least = state_.points.empty() ? 0 : LastRow(state_.points.front().lastStar) + 1;
      if (n > most || n < least)
        return BadInput(Quoted(file) + " holds " + Whole(n) + " stars, which the run never had at that frame.");
      lastStar = session_->Stars().lastStar;
    }
    // Gives the session the run's own frame number, log countdown and lastStar, so that it goes on
    // as the run did rather than as a newly opened file.
    session_->CarryOn(start, CountdownAt(start), lastStar, "");
  }
  position_ = start;
  return {};
}

// Needs an existing session, which At makes sure of by looking for a kept frame only when there is
// one.
Result<> Series::StartAtKept(const ReplayFrame& frame) {
  position_.reset();
  const int n = frame.Stars();
  std::vector<double> positions(static_cast<size_t>(n) * 3), velocities(static_cast<size_t>(n) * 3);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      const size_t row = static_cast<size_t>(i) * SavedColumns;
      // The frame has SavedColumns values per star, the two arrays three each: star 2 is read from
      // row offset 12 and written to places 6 to 8 of both.
      positions[static_cast<size_t>(i) * 3 + static_cast<size_t>(c)] = frame.values[row + col::X + static_cast<size_t>(c)];
      velocities[static_cast<size_t>(i) * 3 + static_cast<size_t>(c)] = frame.values[row + col::VX + static_cast<size_t>(c)];
    }
  // The step starts every force from 0 and reads nothing else of the table, so the frames
  // computed from here are those computed from the checkpoint.
  if (Result<> set = session_->SetStars(positions, velocities); !set.ok()) return set;
  session_->CarryOn(frame.frame, CountdownAt(frame.frame), frame.lastStar, "");
  position_ = frame.frame;
  return {};
}

Result<std::shared_ptr<const ReplayFrame>> Series::At(std::int64_t frame, const ReplayProgress& progress,
                                                      const ReplayCancel* cancel) {
  if (frame < 0 || frame > last_)
    return BadInput("Frame " + Whole(frame) + " is not in the run, which holds frames 0 to " + Whole(last_) + ".");
  if (auto kept = cache_.Find(frame)) return kept;
  // Carried on from where the last computation stopped when that is on the way; else from the
  // newest checkpoint that opens, older ones in turn when one does not.
  const std::int64_t start = StartFor(frame);
  // The session can only go forward. Standing at 700 with a checkpoint at 500, it serves frame 800
  // directly, but frame 650 needs another start.
  const bool onTheWay = position_ && *position_ >= start && *position_ <= frame;
  // A frame kept nearer than where the computation stands (or than the checkpoint) is gone on
  // from: going back to a stretch left earlier costs only the frames after what it kept.
  if (const auto kept = session_ ? cache_.Newest(onTheWay ? *position_ + 1 : start, frame) : nullptr) {
    if (Result<> set = StartAtKept(*kept); !set.ok()) return set.problems();
  } else if (!onTheWay) {
    // Each failure removes one checkpoint from usable_, so StartFor gives an older one next time
    // and the loop ends at frame 0 at the latest.
    for (;;) {
      const std::int64_t from = StartFor(frame);
      Result<> started = StartAt(from);
      if (started.ok()) break;
      if (from == 0)
        return BadInput("Frame " + Whole(frame) + " cannot be reached: " + started.First().message +
                        ", and no checkpoint before it can be opened.");
      notes_.push_back("The checkpoint " + NumberedName(save_, from) + " cannot be opened (" +
                       started.First().message + "); its frames are computed from the one before.");
      usable_.erase(std::find(usable_.begin(), usable_.end(), from));
    }
  }
  const std::int64_t first = *position_, total = frame - first;
  // Hands back its own pointer, since the cache may evict the frame at once.
  auto keep = [&] {
    auto f = std::make_shared<const ReplayFrame>(ReplayFrame::From(session_->Stars(), *position_));
    cache_.Keep(f);
    return f;
  };
  // Without a cache only the frame asked for is copied out of the session.
  const bool keepEach = cache_.Limit() > 0;
  std::shared_ptr<const ReplayFrame> now;
  // The starting frame is kept too, and when it is the very frame asked for the loop below never
  // runs, so `now` has to be set here.
  if (keepEach || first == frame) {
    now = cache_.Find(first);
    if (!now) now = keep();
  }
  while (*position_ < frame) {
    // Asked between ticks, so a stop leaves the session at a whole frame with position_ matching.
    // Stopped at 620 on the way to 800, a later request for 800 can go on from 620.
    if ((cancel && cancel->Cancelled()) || (progress && !progress(*position_ - first, total)))
      return Result<std::shared_ptr<const ReplayFrame>>::Declined();
    (void)session_->Tick();
    position_ = *position_ + 1;
    if (keepEach || *position_ == frame) now = keep();
  }
  // The answer is ignored, because the frame is already computed and there is nothing left to
  // cancel.
  if (progress) (void)progress(total, total);
  return now;
}

}  // namespace galaxy
