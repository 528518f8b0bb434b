// Frames per wall-clock second with drawing on: the 1 ms timer, not painting, sets the pace.
#include <QElapsedTimer>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include "tests/ui/scripted_dialogs.h"
#include "ui/controls_window.h"
#include "ui/mod_main.h"
#include "views/galaxy_window.h"

using namespace galaxy;

namespace {

// QTest::qWait sleeps between its event passes, which would throttle the 1 ms timer.
void RunEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

class FrameRateTest : public QObject {
  Q_OBJECT

  // Frames per second of the real timer over two seconds.
  static double Rate(ControlsWindow& controls, bool draw) {
    controls.findChild<QCheckBox*>("chkDisp")->setChecked(draw);
    controls.findChild<QTimer*>("tmrGo")->start();
    RunEvents(200);  // settle
    const auto start = *controls.Eng().Run().FrameNo;
    QElapsedTimer clock;
    clock.start();
    RunEvents(2000);
    const double rate = (*controls.Eng().Run().FrameNo - start) / (clock.nsecsElapsed() / 1e9);
    controls.findChild<QTimer*>("tmrGo")->stop();
    return rate;
  }

 private slots:
  void initTestCase() { SetUpApplication(); }

  void keepsUpWithTheTimer() {
    testing::ScriptedDialogs dialogs;
    MainModule program(dialogs);
    program.Start();
    QVERIFY(QTest::qWaitForWindowExposed(&program.frmGal()));
    ControlsWindow& controls = program.Controls();
    controls.findChild<QLineEdit*>("txtSC")->setText("20");
    controls.Eng().cmdGo_Click();
    const double bare = Rate(controls, false);
    const double drawn = Rate(controls, true);
    qInfo("20 stars: %.0f frames per second drawn, %.0f not drawn", drawn, bare);
    // Drawing must not hold frames back; the timer itself loses a few ticks on a busy machine,
    // so the absolute figure (about 920 here) gets some room.
    QVERIFY2(drawn >= 0.95 * bare, qPrintable(QString::number(drawn)));
    QVERIFY2(drawn >= 800, qPrintable(QString::number(drawn)));
  }

  void drawingIsASmallPartOfAFrame() {
    testing::ScriptedDialogs dialogs;
    MainModule program(dialogs);
    program.Start();
    ControlsWindow& controls = program.Controls();
    controls.findChild<QLineEdit*>("txtSC")->setText("10000");
    controls.Eng().cmdGo_Click();
    controls.findChild<QTimer*>("tmrGo")->stop();
    controls.findChild<QCheckBox*>("chkDisp")->setChecked(false);
    QElapsedTimer clock;
    clock.start();
    controls.Eng().tmrGo_Timer();
    const double frame = clock.nsecsElapsed() / 1e3;
    controls.findChild<QCheckBox*>("chkDisp")->setChecked(true);
    clock.restart();
    for (int i = 0; i < 100; ++i) controls.DispStars();
    const double draw = clock.nsecsElapsed() / 1e3 / 100;
    qInfo("10000 stars: frame %.0f us without drawing, drawing %.0f us", frame, draw);
    QVERIFY(draw < 0.05 * frame);
  }
};

QTEST_MAIN(FrameRateTest)
#include "frame_rate_test.moc"
