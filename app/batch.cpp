#include "app/batch.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <optional>
#include <ostream>
#include <thread>

#include "core/numtext.h"
#include "files/engine.h"

namespace galaxy {

const char* const BatchUsage =
    "galaxy --batch --frames K [--stars N] [--gravity G] [--spread S] [--seed X]\n"
    "       [--open FILE] [--hours H] [--save FILE] [--log FILE] [--log-every F]\n"
    "       [--no-cull] [--threads T]\n"
    "  Runs K frames without a window. Values are read as the Controls window reads its\n"
    "  boxes; the defaults are its initial texts (20 stars, gravity 1, spread 500, a log\n"
    "  line every 100 frames) with escaped stars removed. --seed makes the galaxy\n"
    "  reproducible; --open loads a snapshot instead (starting at --hours, default 0);\n"
    "  --save writes the snapshot after the last frame; --log starts a new log file.\n"
    "  Exit status: 0 success, 2 bad option or input, 1 a file could not be written.\n";

namespace {

struct Options {
  long long frames = -1;
  std::string stars = "20", gravity = "1", spread = "500", logEvery = "100";
  std::optional<std::uint64_t> seed;
  std::optional<std::string> open, save, log;
  std::string hours = "0";
  bool cull = true;
  int threads = 0;  // 0: every core
};

float SecondsSinceMidnight() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const double frac = duration<double>(now.time_since_epoch()).count() - static_cast<double>(t);
  return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + frac);
}

class BatchWindow final : public ControlsPort {
 public:
  BatchWindow(const Options& o, std::ostream& err) : o_(o), err_(err) {}

  std::string Text(Box box) override {
    switch (box) {
      case Box::Stars: return o_.stars;
      case Box::Gravity: return o_.gravity;
      case Box::Spread: return o_.spread;
      case Box::DefFile: return o_.log.value_or("galaxy.txt");
      case Box::SaveFreq: return o_.logEvery;
      case Box::SnapshotName: return snapshotName;
    }
    return {};
  }
  bool Checked(Check check) override {
    switch (check) {
      case Check::Save: return o_.log.has_value();
      case Check::EscapeNull: return o_.cull;
      case Check::Pause:
      case Check::DDraw: return false;
    }
    return false;
  }
  void SetTimer(Timer timer, bool on) override {
    if (timer == Timer::Go) frames = on;
  }
  void SetLogBoxesEnabled(bool) override {}
  void SetHelpLine(const std::string&) override {}
  void SetZoomLabel(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return true; }
  void ShowMessage(const std::string& text, Trouble t) override {
    err_ << "galaxy: " << text << "\n";
    if (t == Trouble::FileWrite) writeFailed = true;
    else badInput = true;
  }
  std::optional<std::string> AskText(const std::string&) override { return o_.hours; }
  float Clock() override { return SecondsSinceMidnight(); }
  void DispStars() override {}
  void ViewStars() override {}

  std::string snapshotName;
  bool frames = false;
  bool writeFailed = false;
  bool badInput = false;

 private:
  const Options& o_;
  std::ostream& err_;
};

template <typename Int>
bool ReadWhole(const std::string& text, Int& value) {
  auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Returns an error message, or empty when the options are sound.
std::string Parse(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--batch") continue;
    if (a == "--no-cull") {
      o.cull = false;
      continue;
    }
    if (i + 1 >= args.size()) return "option " + a + " needs a value (or is unknown)";
    const std::string& v = args[++i];
    auto number = [&](const std::string& name) -> std::string {
      NumRead r = ReadNum(v);
      if (r.ok()) return {};
      return name + " \"" + v + "\" is " +
             (r.fault == NumFault::TooLarge ? "too large to compute with" : "not a number");
    };
    std::string bad;
    if (a == "--frames") {
      if (!ReadWhole(v, o.frames) || o.frames < 0) bad = "--frames needs a whole number of at least 0";
    } else if (a == "--stars") {
      o.stars = v;
    } else if (a == "--gravity") {
      o.gravity = v;
    } else if (a == "--spread") {
      o.spread = v;
    } else if (a == "--log-every") {
      o.logEvery = v;
    } else if (a == "--seed") {
      std::uint64_t s = 0;
      if (!ReadWhole(v, s)) bad = "--seed needs a whole number from 0 to 18446744073709551615";
      o.seed = s;
    } else if (a == "--hours") {
      bad = number("--hours");
      o.hours = v;
    } else if (a == "--open") {
      o.open = v;
    } else if (a == "--save") {
      o.save = v;
    } else if (a == "--log") {
      o.log = v;
    } else if (a == "--threads") {
      if (!ReadWhole(v, o.threads) || o.threads < 1) bad = "--threads needs a whole number of at least 1";
    } else {
      bad = "unknown option " + a;
    }
    if (!bad.empty()) return bad;
  }
  if (o.frames < 0) return "--frames K is required";
  return {};
}

class Progress {
 public:
  Progress(long long total, std::ostream& err)
      : total_(total), err_(err), shown_(isatty(STDERR_FILENO) != 0), start_(Clock::now()) {}
  void Frame(long long done) {
    if (!shown_) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(2) || now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    drawn_ = true;
    const int width = 40;
    const int filled = static_cast<int>(width * done / (total_ ? total_ : 1));
    err_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
         << std::string(static_cast<size_t>(width - filled), ' ') << "] " << done << "/" << total_
         << " frames" << std::flush;
  }
  void Done() {
    if (drawn_) err_ << "\r" << std::string(80, ' ') << "\r" << std::flush;
  }

 private:
  using Clock = std::chrono::steady_clock;
  long long total_;
  std::ostream& err_;
  bool shown_;
  bool drawn_ = false;
  Clock::time_point start_, last_{};
};

}  // namespace

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  if (std::string bad = Parse(args, o); !bad.empty()) {
    err << "galaxy: " << bad << "\nusage: " << BatchUsage;
    return 2;
  }
  BatchWindow window(o, err);
  Engine engine(window);
  engine.Form_Load();
  engine.Control().SetThreads(o.threads);
  if (o.seed) engine.Control().Random().Seed(*o.seed);

  if (o.open) {
    if (o.log) engine.cmdSet_Click();  // a new log, as New Galaxy would start one
    window.snapshotName = *o.open;
    engine.cmdOpenState_Click();
  } else {
    engine.cmdGo_Click();
  }
  if (window.writeFailed) return 1;
  if (window.badInput || !window.frames) return 2;

  Progress progress(o.frames, err);
  const auto start = std::chrono::steady_clock::now();
  for (long long k = 0; k < o.frames; ++k) {
    engine.tmrGo_Timer();
    if (window.writeFailed) return 1;
    progress.Frame(k + 1);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  progress.Done();

  if (o.save) {
    window.snapshotName = *o.save;
    engine.cmdSaveState_Click();
    if (window.writeFailed) return 1;
  }
  out << o.frames << " frames, " << NumText(engine.Stars().lastStar + 1) << " stars left, ";
  if (seconds > 0)
    out << std::fixed << std::setprecision(1) << static_cast<double>(o.frames) / seconds;
  else
    out << "-";
  out << " frames per second\n";
  return 0;
}

}  // namespace galaxy
