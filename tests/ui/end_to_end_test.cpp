// The program on a real X display (run under xvfb-run): start-up as the executable does it, a
// real pointer click on New Galaxy through the X server, then what the X server shows.
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "tests/ui/scripted_dialogs.h"
#include "ui/controls_window.h"
#include "ui/mod_main.h"
#include "ui/galaxy_window.h"
#include "ui/space_picture.h"

using namespace galaxy;

namespace {

// Pointer moves and clicks as a user's, delivered by the X server.
bool XClick(QPoint global) {
  return QProcess::execute("xdotool", {"mousemove", QString::number(global.x()),
                                       QString::number(global.y()), "click", "1"}) == 0;
}

long FrameCounter(QLabel* counter) {
  bool ok = false;
  const long n = counter->text().toLong(&ok);
  return ok ? n : -1;
}

}  // namespace

class EndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void newGalaxyMovesOnScreen() {
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    SetUpApplication();
    testing::ScriptedDialogs dialogs;
    MainModule program(dialogs);
    program.Start();
    GalaxyWindow& gal = program.frmGal();
    ControlsWindow& controls = program.Controls();
    QVERIFY(QTest::qWaitForWindowExposed(&gal));
    QVERIFY(QTest::qWaitForWindowExposed(&controls));
    controls.raise();
    QTest::qWait(200);

    auto* go = controls.findChild<QPushButton*>("cmdGo");
    QVERIFY(XClick(go->mapToGlobal(go->rect().center())));
    QTRY_VERIFY_WITH_TIMEOUT(controls.findChild<QTimer*>("tmrGo")->isActive(), 5000);

    auto* frame = controls.findChild<QLabel*>("lblFrame");
    QTRY_VERIFY_WITH_TIMEOUT(FrameCounter(frame) > 0, 5000);
    const long first = FrameCounter(frame);
    QTest::qWait(300);
    const long later = FrameCounter(frame);
    QVERIFY2(later > first, qPrintable(QString("%1 then %2").arg(first).arg(later)));

    // What the X server holds for the Galaxy window: black with white points.
    gal.raise();
    QTest::qWait(300);
    const SpacePicture& pic = gal.picSpace();
    const QImage shot = gal.screen()->grabWindow(gal.winId()).toImage()
                            .copy(pic.geometry()).convertToFormat(QImage::Format_RGB32);
    int white = 0, black = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        white += shot.pixel(x, y) == 0xFFFFFFFFu;
        black += shot.pixel(x, y) == 0xFF000000u;
      }
    QVERIFY2(white >= 5 && white <= 20, qPrintable(QString::number(white)));
    QCOMPARE(white + black, shot.width() * shot.height());
  }
};

QTEST_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
