// Frames per wall-clock second of the real program: the three windows offscreen, a 20-star
// galaxy, the 1 ms frame timer, the plan view drawn every frame. With so few stars the timer and
// the drawing set the pace, not the gravity step.
// The "pace" rows (--pace): the Galaxy window at 10000 stars against batch mode on the same number of
// threads, in turns in the same run, and how long an event posted from outside (as a click
// arrives) waits for the window while the frames run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/batch.h"

#include "ui/controls_window.h"
#include "ui/dialogs.h"
#include "ui/mod_main.h"

namespace {

class Yes final : public galaxy::Dialogs {
 public:
  bool YesNo(QWidget*, const std::string&) override { return true; }
  void Message(QWidget*, const std::string&) override {}
  std::optional<std::string> Input(QWidget*, const std::string&) override { return "0"; }
};

// Runs the event loop for `ms` without sleeping between passes, as the program's own loop does.
void RunEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// One iteration: two seconds of the real timer. Counter "frames_per_s" is the figure.
void WindowFrames(benchmark::State& state, int stars, bool draw, bool view3d) {
  Yes dialogs;
  galaxy::MainModule program(dialogs);
  program.Start();
  galaxy::ControlsWindow& controls = program.Controls();
  controls.findChild<QLineEdit*>("txtSC")->setText(QString::number(stars));
  controls.findChild<QCheckBox*>("chkDisp")->setChecked(draw);
  controls.findChild<QCheckBox*>("chkDDraw")->setChecked(view3d);
  controls.findChild<QPushButton*>("cmdGo")->click();  // as the user starts a galaxy
  RunEvents(300);  // windows shown, timer running
  double frames = 0, seconds = 0;
  for (auto _ : state) {
    const auto start = program.session().Run().FrameNo.value_or(0);
    QElapsedTimer clock;
    clock.start();
    RunEvents(2000);
    frames += static_cast<double>(program.session().Run().FrameNo.value_or(0) - start);
    seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
  }
  state.counters["frames_per_s"] = frames / seconds;
  state.counters["stars"] = stars;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// An event stamped when it was posted; the receiver notes how long it waited.
class Stamped final : public QEvent {
 public:
  explicit Stamped(Clock::time_point at) : QEvent(QEvent::User), at_(at) {}
  Clock::time_point at_;
};

// Posts an event to the UI thread from a thread of its own every 20 to 60 ms (at moments that
// have nothing to do with the frames, as clicks do) and keeps each one's wait.
class ClickProbe final : public QObject {
 public:
  ClickProbe() {
    poster_ = std::thread([this] {
      std::mt19937 random(7);
      std::uniform_int_distribution<int> pause(20, 60);
      while (!stop_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        if (on_.load()) QCoreApplication::postEvent(this, new Stamped(Clock::now()));
      }
    });
  }
  ~ClickProbe() override {
    stop_.store(true);
    poster_.join();
    QCoreApplication::removePostedEvents(this);
  }
  void SetOn(bool on) { on_.store(on); }
  std::vector<double> TakeWaits() {
    std::lock_guard lock(mutex_);
    return std::exchange(waits_, {});
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    const double ms = Seconds(Clock::now() - static_cast<Stamped*>(e)->at_) * 1e3;
    std::lock_guard lock(mutex_);
    waits_.push_back(ms);
    return true;
  }

 private:
  std::atomic<bool> stop_{false}, on_{false};
  std::mutex mutex_;
  std::vector<double> waits_;
  std::thread poster_;
};

// Per frame, the time from the moment the UI thread hears that a frame's step has ended (its
// queued call reaches the Controls window) to the start of the next frame's step (the timer's
// event that starts it, or the end's own): the drawing and the event loop, which the team waits
// for between frames.
class FrameGaps final : public QObject {
 public:
  FrameGaps(QObject& controls, QObject& timer, const galaxy::Session& session)
      : controls_(controls), timer_(timer), session_(session) {
    controls.installEventFilter(this);
    timer.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == &controls_ && e->type() == QEvent::MetaCall && !inside_) {
      inside_ = true;
      const auto heard = Clock::now();
      const auto frame = session_.Run().FrameNo;
      watched->event(e);
      inside_ = false;
      if (session_.Stepping() && session_.Run().FrameNo != frame) Add(heard);  // started at once
      else ended_ = heard;
      return true;
    }
    if (watched == &timer_ && e->type() == QEvent::Timer && ended_ && !session_.Stepping()) {
      Add(*ended_);
      ended_.reset();
    }
    return false;
  }
  double TakeMeanSeconds() {
    const double mean = frames_ > 0 ? seconds_ / frames_ : 0.0;
    seconds_ = 0;
    frames_ = 0;
    return mean;
  }

 private:
  void Add(Clock::time_point heard) {
    seconds_ += Seconds(Clock::now() - heard);
    ++frames_;
  }
  QObject& controls_;
  QObject& timer_;
  const galaxy::Session& session_;
  bool inside_ = false;
  std::optional<Clock::time_point> ended_;
  double seconds_ = 0;
  int frames_ = 0;
};

// Batch mode's seconds for `frames` frames after its first: the time of a run of frames + 1
// less that of a run of one, so that making the galaxy and the team is left out of both.
double BatchSeconds(int stars, int threads, int frames) {
  const auto run = [&](int n) {
    std::ostringstream out, err;
    const auto start = Clock::now();
    const int status = galaxy::RunBatch({"--batch", "--quiet", "--frames", std::to_string(n), "--stars",
                                         std::to_string(stars), "--seed", "1", "--threads",
                                         std::to_string(threads)},
                                        out, err);
    if (status != 0) std::fprintf(stderr, "%s", err.str().c_str());
    return Seconds(Clock::now() - start);
  };
  const double one = run(1);
  return run(frames + 1) - one;
}

// The window and batch mode in turns, `seconds` each, three times; batch mode runs as many
// frames as the window managed just before. Counters: both frame rates (all frames over all
// their time), their ratio, and the waits of the posted events while the window ran.
void Pace(benchmark::State& state, int stars, int threads, bool draw, bool view3d) {
  Yes dialogs;
  galaxy::MainModule program(dialogs);
  program.Start();
  program.session().SetThreads(threads);
  galaxy::ControlsWindow& controls = program.Controls();
  controls.findChild<QLineEdit*>("txtSC")->setText(QString::number(stars));
  controls.findChild<QCheckBox*>("chkDisp")->setChecked(draw);
  controls.findChild<QCheckBox*>("chkDDraw")->setChecked(view3d);
  controls.findChild<QCheckBox*>("chkPause")->setChecked(true);
  controls.findChild<QPushButton*>("cmdGo")->click();
  ClickProbe probe;
  FrameGaps gaps(controls, *controls.findChild<QTimer*>("tmrGo"), program.session());
  std::vector<double> waits;
  double windowFrames = 0, windowSeconds = 0, batchFrames = 0, batchSeconds = 0, between = 0;
  for (auto _ : state) {
    constexpr int Turns = 3;
    for (int turn = 0; turn < Turns; ++turn) {
      controls.findChild<QCheckBox*>("chkPause")->setChecked(false);
      RunEvents(200);  // the team made and the first frames past
      probe.TakeWaits();
      gaps.TakeMeanSeconds();
      probe.SetOn(true);
      const auto from = program.session().Run().FrameNo.value_or(0);
      const auto start = Clock::now();
      RunEvents(3000);
      const auto frames = program.session().Run().FrameNo.value_or(0) - from;
      windowSeconds += Seconds(Clock::now() - start);
      windowFrames += static_cast<double>(frames);
      between += gaps.TakeMeanSeconds() / Turns;
      probe.SetOn(false);
      controls.findChild<QCheckBox*>("chkPause")->setChecked(true);
      RunEvents(50);
      const std::vector<double> w = probe.TakeWaits();
      waits.insert(waits.end(), w.begin(), w.end());
      const int batch = std::max(10, static_cast<int>(frames));
      batchSeconds += BatchSeconds(stars, threads, batch);
      batchFrames += batch;
    }
  }
  std::sort(waits.begin(), waits.end());
  const auto at = [&](double q) {
    return waits.empty() ? 0.0 : waits[static_cast<size_t>(q * static_cast<double>(waits.size() - 1))];
  };
  state.counters["window_fps"] = windowFrames / windowSeconds;
  state.counters["batch_fps"] = batchFrames / batchSeconds;
  state.counters["ratio"] = (windowFrames / windowSeconds) / (batchFrames / batchSeconds);
  // Per frame, in microseconds: the time between a frame's step and the next (FrameGaps).
  state.counters["between_us"] = between / static_cast<double>(state.iterations()) * 1e6;
  state.counters["click_ms_median"] = at(0.5);
  state.counters["click_ms_max"] = waits.empty() ? 0.0 : waits.back();
  state.counters["clicks"] = static_cast<double>(waits.size());
  state.counters["threads"] = threads;
}

// One redraw of a full galaxy, plan or perspective, to set against the frame it follows
// (bench/run.sh prints the step's figures for 10000 stars above).
void DrawCost(benchmark::State& state, bool perspective) {
  Yes dialogs;
  galaxy::MainModule program(dialogs);
  program.Start();
  galaxy::ControlsWindow& controls = program.Controls();
  controls.findChild<QLineEdit*>("txtSC")->setText("10000");
  controls.findChild<QPushButton*>("cmdGo")->click();  // as the user starts a galaxy
  controls.findChild<QTimer*>("tmrGo")->stop();
  while (program.session().Stepping()) RunEvents(5);  // the first frame drawn, the stars free
  for (auto _ : state) {
    if (perspective)
      controls.ViewStars();
    else
      controls.DispStars();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // --pace: the window against batch mode at 10000 stars (about 20 s a row), instead of the
  // small galaxy's rows.
  bool pace = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--pace") {
      pace = true;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  QApplication app(argc, argv);
  galaxy::SetUpApplication();
  struct Scenario {
    const char* name;
    int stars;
    bool draw, view3d;
  };
  const Scenario scenarios[] = {
      {"window/20/not_drawn", 20, false, false},
      {"window/20/drawn", 20, true, false},
      {"window/20/drawn_3d", 20, true, true},
  };
  struct PaceScenario {
    std::string how;
    int threads;
    bool draw, view3d;
  };
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const std::string all = std::to_string(cores);
  const PaceScenario paces[] = {
      {"threads:2", 2, true, false},
      {"threads:4", 4, true, false},
      {"threads:4/3d", 4, true, true},
      {"threads:" + all, cores, true, false},
      {"threads:" + all + "/3d", cores, true, true},
      {"threads:" + all + "/not_drawn", cores, false, false},
      // Every core the process may use (run it under taskset to choose them), the team fitted to
      // the machine as the window's default is.
      {"threads:all", 0, true, false},
  };
  if (pace) {
    for (const PaceScenario& s : paces)
      benchmark::RegisterBenchmark(("pace/10000/" + s.how).c_str(), Pace, 10000, s.threads, s.draw, s.view3d)
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
  } else {
    for (const Scenario& s : scenarios)
      benchmark::RegisterBenchmark(s.name, WindowFrames, s.stars, s.draw, s.view3d)
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("draw/10000/plan", DrawCost, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("draw/10000/perspective", DrawCost, true)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
