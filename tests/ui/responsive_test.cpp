// The windows while long frames run: a click is answered at once, and what it asks of the stars
// (a picture at the new zoom) comes when the frame ends.
#include <QImage>
#include <QPushButton>
#include <QtTest>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/ui/window_test_helpers.h"
#include "ui/mod_main.h"
#include "ui/space_picture.h"
#include "views/plan_view.h"

using namespace galaxy;
using namespace galaxy::testing;

class ResponsiveTest : public ProgramTest {
  Q_OBJECT

  const QImage& Space() { return program_->frmGal().picSpace().Image(); }

 private slots:
  void init() { StartProgram(); }
  void cleanup() { EndProgram(); }

  void clicksAreAnsweredWhileAFrameRuns() {
    // Ten thousand stars on one thread: a third of a second a frame or more, during which a
    // window that computed the frame itself would answer nothing.
    S().SetThreads(1);
    SetText("txtSC", "10000");
    Click("cmdGo");
    QTRY_VERIFY_WITH_TIMEOUT(S().Stepping(), 30000);

    // The clicks come from outside at moments of their own, as the window system's do: queued
    // from another thread, each timed from its sending to its handling.
    constexpr int Clicks = 6;
    using Clock = std::chrono::steady_clock;
    std::array<Clock::time_point, Clicks> sent{}, handled{};
    std::array<bool, Clicks> duringStep{};
    std::array<QString, Clicks> zoom{};
    std::atomic<int> done{0};
    auto* plus = Get<QPushButton>("cmdZoom(0)");
    std::thread user([&] {
      for (int i = 0; i < Clicks; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
        sent[i] = Clock::now();
        QMetaObject::invokeMethod(
            plus,
            [&, i, plus] {
              handled[i] = Clock::now();
              duringStep[i] = S().Stepping();
              plus->click();
              zoom[i] = Shown("lblZoom");
              ++done;
            },
            Qt::QueuedConnection);
      }
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load() == Clicks, 60000);
    user.join();

    long long longest = 0;
    int whileStepping = 0;
    for (int i = 0; i < Clicks; ++i) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(handled[i] - sent[i]);
      longest = std::max<long long>(longest, waited.count());
      whileStepping += duringStep[i];
      // The label follows each click at once, whether or not the stars could be drawn.
      QCOMPARE(zoom[i], QString::fromStdString(ZoomLabel(1000.0 / (2 << i))));
    }
    QVERIFY2(longest < 100, qPrintable(QString("a click waited %1 ms").arg(longest)));
    // Most clicks met a step running: the frames were long, and the window answered anyway.
    QVERIFY2(whileStepping >= Clicks / 2, qPrintable(QString("%1 clicks met a step").arg(whileStepping)));

    // Paused, the frame that was running ends and is drawn at the last zoom, as a fresh drawing
    // of the same stars is, with its counters.
    Click("chkPause");
    QTRY_VERIFY_WITH_TIMEOUT(!S().Stepping(), 30000);
    const QImage ended = Space().copy();
    QCOMPARE(Shown("lblFrame"), QString::number(*S().Run().FrameNo));
    Controls().DispStars();
    QCOMPARE(Space(), ended);
    QVERIFY(WhitePixels(ended) > 0);
  }
};

QTEST_MAIN(ResponsiveTest)
#include "responsive_test.moc"
