// Frames per wall-clock second of the real program: the three windows offscreen, a 20-star
// galaxy, the 1 ms frame timer, the plan view drawn every frame. With so few stars the timer and
// the drawing set the pace, not the gravity step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <string>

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
  for (const Scenario& s : scenarios)
    benchmark::RegisterBenchmark(s.name, WindowFrames, s.stars, s.draw, s.view3d)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("draw/10000/plan", DrawCost, false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("draw/10000/perspective", DrawCost, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
