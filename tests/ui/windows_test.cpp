// The three windows offscreen: layout, hover help, the plan and perspective views on screen, and
// every control's wiring to the session, with dialogs answered from a script.
#include <cmath>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/numtext.h"
#include "tests/ui/window_test_helpers.h"
#include "ui/controls_window.h"
#include "ui/mod_main.h"
#include "ui/disc_picture.h"
#include "ui/galaxy_window.h"
#include "ui/space_picture.h"
#include "views/twips.h"
#include "ui/texts.h"
#include "ui/viewer_window.h"

using namespace galaxy;
using namespace galaxy::testing;

namespace {

// Goes by widget class: a check box or push button is read as a QAbstractButton, and a widget of
// no listed class gives its window title, which is how the windows themselves are read.
QString Caption(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return w->windowTitle();
}

}  // namespace

// QtTest calls init() and cleanup() around each data row as well as each plain test, so a row
// starts with a new program in an empty folder and may leave files, timers and answers as they
// fall. The relative file names in the tests land in that folder.
class WindowsTest : public testing::ProgramTest {
  Q_OBJECT

  const QImage& Space() { return program_->frmGal().picSpace().Image(); }

 private slots:
  // Runs once, ahead of the first init(), so the application is set up before a window exists.
  void initTestCase() { SetUpApplication(); }

  // Without a script the answer queues are empty: questions get Yes and an input prompt gets
  // Cancel until a test fills them.
  void init() { StartProgram(); }
  // Runs after a failed test too. A test that has already reset program_ is no problem, since
  // resetting an empty pointer does nothing.
  void cleanup() { EndProgram(); }

  void windows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");   // client, twips
    QTest::addColumn<int>("height");  // client, twips; 0: set by the resize rule
    QTest::addColumn<bool>("fixed");
    QTest::newRow("Galaxy") << "frmGal" << "Galaxy" << 13005 << 0 << false;
    QTest::newRow("Controls") << "Controls" << "Controls" << 7215 << 4275 << true;
    QTest::newRow("3D Viewer") << "frmView" << "3D Viewer" << 3000 << 3720 << true;
  }
  // Checks the windows as they stand right after the start, before any click.
  void windows() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, fixed);
    QWidget* w = Get(name);
    QVERIFY(w->isWindow());
    QVERIFY(w->isVisible());
    QVERIFY(w->parentWidget() == nullptr);  // no owner
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->width(), Px(width));
    if (height) QCOMPARE(w->height(), Px(height));
    // Compared with the flag rather than just verified, so the Galaxy window must be resizable as
    // strictly as the other two must be fixed.
    QCOMPARE(w->minimumSize() == w->maximumSize(), fixed);
    const Qt::WindowFlags f = w->windowFlags();
    // The maximize button goes with resizing: present on the Galaxy window, absent on the fixed
    // ones.
    QCOMPARE(bool(f & Qt::WindowMaximizeButtonHint), !fixed);
    QVERIFY(f & Qt::WindowMinimizeButtonHint);
  }

  // Left, top, width and height are in twips and relative to the named parent, so a control inside
  // a frame counts from the frame's corner and not the window's.
  void layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("checked");  // -1: not a check box
    // The state comes last and defaults to -1, so that the check box rows alone have to give it.
    auto row = [](const char* name, const char* parent, int l, int t, int w, int h,
                  const char* text, int checked = -1) {
      QTest::newRow(name) << name << parent << QRect(l, t, w, h) << text << checked;
    };
    row("Frame3", "Controls", 120, 120, 2655, 1695, "New Galaxy");
    row("Label1", "Frame3", 120, 240, 975, 255, "Stars:");
    row("txtSC", "Frame3", 240, 480, 975, 285, "20");
    row("Label2", "Frame3", 1320, 240, 975, 255, "Gravity:");
    row("txtG", "Frame3", 1440, 480, 975, 285, "1");
    row("Label3", "Frame3", 120, 960, 975, 255, "Init Spread:");
    row("txtSpread", "Frame3", 240, 1200, 975, 285, "500");
    row("cmdGo", "Frame3", 1440, 1080, 1095, 375, "New Galaxy");
    row("Frame4", "Controls", 120, 1920, 2655, 1935, "Data Save Options");
    row("chkSave", "Frame4", 120, 360, 2415, 255, "Save Galaxy Definitions", 0);
    row("lblSave", "Frame4", 120, 720, 855, 255, "Def. File:");
    row("txtSave", "Frame4", 840, 720, 1695, 285, "galaxy.txt");
    row("cmdSet", "Frame4", 1440, 1080, 1095, 255, "Set Filename");
    row("Label6", "Frame4", 120, 1440, 1335, 255, "Save Frequency:");
    row("txtFreq", "Frame4", 1440, 1440, 1095, 285, "100");
    row("Frame2", "Controls", 2880, 120, 2175, 3735, "Controls");
    row("chkPause", "Frame2", 120, 240, 1095, 255, "Pause", 0);
    // Index 1 is minus and index 0 is plus, for varZoom as well; the tests below click by these
    // indexes.
    row("cmdZoom(1)", "Frame2", 240, 600, 495, 495, "-");
    row("cmdZoom(0)", "Frame2", 720, 600, 495, 495, "+");
    row("lblZoom", "Frame2", 120, 1200, 1215, 255, "Zoom: 1");
    row("chkDisp", "Frame2", 120, 1560, 1215, 255, "Draw Galaxy", 1);
    row("chkDDraw", "Frame2", 120, 2040, 1815, 255, "3D Draw", 0);
    row("chkEscapeNull", "Frame2", 120, 2400, 1935, 615, "Null Escaped Stars (clean up simulation)", 1);
    row("Frame1", "Controls", 5160, 120, 1935, 3735, "Data");
    row("Label4", "Frame1", 120, 240, 735, 255, "Frame:");
    row("lblFrame", "Frame1", 720, 240, 1095, 255, "0");
    row("Label5", "Frame1", 120, 600, 735, 255, "Stars:");
    row("lblSC", "Frame1", 720, 600, 1095, 255, "0");
    row("Label7", "Frame1", 120, 960, 615, 255, "Hours:");
    row("lblHours", "Frame1", 720, 960, 1095, 255, "0");
    row("txtSaveState", "Frame1", 240, 2640, 1455, 285, "snapshot.txt");
    row("cmdSaveState", "Frame1", 240, 3000, 735, 495, "Save State");
    row("cmdOpenState", "Frame1", 960, 3000, 735, 495, "Open State");
    row("lblHelp", "Controls", 120, 3960, 6975, 255, "Ready.");
    // The two discs have no caption; the empty text makes layout() skip that comparison.
    row("picXY", "frmView", 120, 120, 1695, 1695, "");
    row("lblVAxy", "frmView", 1920, 120, 975, 255, "0");
    row("varZoom(1)", "frmView", 1920, 480, 495, 495, "-");
    row("varZoom(0)", "frmView", 2400, 480, 495, 495, "+");
    row("picXZ", "frmView", 120, 1920, 1695, 1695, "");
    row("lblVAxz", "frmView", 1920, 1920, 975, 255, "0");
  }
  void layout() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, twips);
    QFETCH(QString, text);
    QFETCH(int, checked);
    QWidget* w = Get(name);
    // Get() searches a window to any depth, so finding the control does not show which frame holds
    // it; the parent's name does.
    QCOMPARE(w->parentWidget()->objectName(), parent);
    // The four numbers are converted to pixels one by one, so the width is the rounded width and
    // not the difference of two rounded edges.
    QCOMPARE(w->geometry(), QRect(Px(twips.x()), Px(twips.y()), Px(twips.width()),
                                  Px(twips.height())));
    if (!text.isEmpty()) QCOMPARE(Caption(w), text);
    // A check box gives 0 or 1 and so can't match the default -1: a check box row without a state
    // fails here, and a state given for another control fails in the other branch.
    if (auto* box = qobject_cast<QCheckBox*>(w)) QCOMPARE(int(box->isChecked()), checked);
    else QCOMPARE(checked, -1);
    // Holds for txtSave and txtFreq too, although chkSave starts unchecked;
    // logBoxesAndSetFilename() shows them disabled after the box has been switched on and off
    // again.
    QVERIFY(w->isEnabled());
  }

  // Each caption must fit inside its control at the default font.
  void captionsFit_data() {
    QTest::addColumn<QString>("name");
    // chkEscapeNull is left out because its caption runs over several lines; wrappedCaptionFits()
    // measures it.
    for (const char* n : {"Label1", "Label2", "Label3", "cmdGo", "chkSave", "lblSave", "cmdSet",
                          "Label6", "chkPause", "lblZoom", "chkDisp", "chkDDraw", "Label4",
                          "Label5", "Label7", "cmdSaveState", "cmdOpenState", "lblHelp"})
      QTest::newRow(n) << n;
  }
  // Measures the caption as a single line in the control's own font and compares it with the width
  // left after the control's own decoration.
  void captionsFit() {
    QFETCH(QString, name);
    QWidget* w = Get(name);
    const QFontMetrics m(w->font());
    int room = w->width();
    if (qobject_cast<QPushButton*>(w)) room -= 2;  // the one-pixel outline on either side
    if (qobject_cast<QCheckBox*>(w)) {
      // The box and the gap before its text are as wide as the current style makes them, so they
      // are asked for rather than written as numbers.
      room -= w->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
              w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    }
    QVERIFY2(m.horizontalAdvance(Caption(w)) <= room,
             qPrintable(QString("%1 needs %2 of %3").arg(Caption(w)).arg(m.horizontalAdvance(Caption(w))).arg(room)));
    QVERIFY(m.height() <= w->height());
  }

  // Lays the caption out with word wrap in the width beside the box, then checks that the wrapped
  // block fits both ways.
  void wrappedCaptionFits() {
    QWidget* w = Get("chkEscapeNull");
    const int room = w->width() - w->style()->pixelMetric(QStyle::PM_IndicatorWidth) -
                     w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) - 2;
    // The 1000 pixels of height are just more than enough, so the result is the height the text
    // needs and not the height it was given.
    const QRect need = QFontMetrics(w->font()).boundingRect(QRect(0, 0, room, 1000),
                                                            Qt::TextWordWrap, Caption(w));
    // Word wrap does not break inside a word, so a word wider than the room shows up here as a
    // rectangle wider than asked for.
    QVERIFY(need.width() <= room);
    QVERIFY(need.height() <= w->height());
  }

  void styles() {
    for (const char* name : {"lblFrame", "lblSC", "lblHours"}) {
      QLabel* c = Get<QLabel>(name);
      QCOMPARE(c->font().family(), QString("Times New Roman"));
      QCOMPARE(c->font().pointSize(), 12);
      QCOMPARE(c->font().weight(), QFont::Normal);
      QCOMPARE(c->alignment(), Qt::AlignCenter);
      // The palette colour checked next is painted behind a child label only when the label fills
      // its own background.
      QVERIFY(c->autoFillBackground());
      QCOMPARE(c->palette().color(QPalette::Window), QColor(128, 128, 128));
    }
    QLabel* help = Get<QLabel>("lblHelp");
    QCOMPARE(help->palette().color(QPalette::Window), QColor(128, 128, 128));
    QCOMPARE(help->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(help->alignment(), Qt::AlignCenter);
    QCOMPARE(Get<QLabel>("lblZoom")->alignment(), Qt::AlignCenter);
    for (const char* name : {"lblVAxy", "lblVAxz"}) {
      QCOMPARE(Get<QLabel>(name)->palette().color(QPalette::Window), QColor(128, 128, 128));
      QCOMPARE(Get<QLabel>(name)->alignment(), Qt::AlignCenter);
    }
    // The picture starts out black, away from where anything is drawn; WhitePixels() in the later
    // tests counts against this background.
    QCOMPARE(Space().pixel(10, 10), 0xFF000000u);
  }

  // State right after the start: the simulation waits for a galaxy, while the help timer already
  // runs. Tests that need the help timer off must therefore call tmrHelp_Timer() first.
  void timers() {
    QTimer* go = Timer("tmrGo");
    QTimer* help = Timer("tmrHelp");
    QCOMPARE(go->interval(), 1);
    QCOMPARE(go->timerType(), Qt::PreciseTimer);
    QVERIFY(!go->isActive());
    QCOMPARE(help->interval(), 3000);
    QVERIFY(help->isActive());
  }

  void focusOrder() {
    // Not the order on screen: the minus button comes first and has the focus at the start.
    const QStringList expected = {"cmdZoom(1)", "cmdZoom(0)", "txtSpread", "txtG", "txtSC",
                                  "cmdGo", "chkDisp", "chkPause", "chkEscapeNull", "chkSave",
                                  "txtSave", "txtFreq", "cmdSet", "chkDDraw", "cmdSaveState",
                                  "txtSaveState", "cmdOpenState"};
    QWidget& controls = program_->Controls();
    QCOMPARE(controls.focusWidget()->objectName(), expected.front());
    QStringList order;
    QWidget* w = controls.focusWidget();
    // The focus chain is a ring that also holds labels and frames. The walk goes round once from
    // the focused control, which the do loop takes in before the end test, and the filter keeps
    // what the Tab key can reach.
    do {
      if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
      w = w->nextInFocusChain();
    } while (w != controls.focusWidget());
    QCOMPARE(order, expected);
  }

  // The captions beside a text box must give the same text as the box, so those rows share one
  // string.
  void hoverHelp_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const char* stars = "Sets the number of stars in the new galaxy. (more = slower)";
    const char* gravity = "Sets the gravitational constant. Higher number = more gravity.";
    const char* spread = "The size of the area in which the stars are generated.";
    const char* zoom = "Use these keys to zoom in and out.";
    QTest::newRow("cmdGo") << "cmdGo" << "Creates a new galaxy with specified settings.";
    QTest::newRow("txtSC") << "txtSC" << stars;
    QTest::newRow("Label1 forwards to txtSC") << "Label1" << stars;
    QTest::newRow("txtG") << "txtG" << gravity;
    QTest::newRow("Label2 forwards to txtG") << "Label2" << gravity;
    QTest::newRow("txtSpread") << "txtSpread" << spread;
    QTest::newRow("Label3 forwards to txtSpread") << "Label3" << spread;
    QTest::newRow("chkPause") << "chkPause" << "Pauses the simulation in order to free up the CPU.";
    QTest::newRow("cmdZoom(0)") << "cmdZoom(0)" << zoom;
    QTest::newRow("cmdZoom(1)") << "cmdZoom(1)" << zoom;
    QTest::newRow("lblZoom") << "lblZoom" << "Zoom Factor. Higher the number, the more zoomed out you are.";
    QTest::newRow("chkDisp") << "chkDisp" << "Turns on and off drawing the galaxy. Off = faster calculation.";
    QTest::newRow("chkEscapeNull") << "chkEscapeNull" << "Removes escaped stars from calculation. (less wasted CPU time)";
    // The 3D Viewer's controls show theirs in the same line.
    QTest::newRow("picXY") << "picXY" << "Drag on this disc with the left button to turn the camera up and down around the galaxy.";
    QTest::newRow("picXZ") << "picXZ" << "Drag on this disc with the left button to turn the camera left and right around the galaxy.";
    QTest::newRow("lblVAxy") << "lblVAxy" << "The camera's angle on the upper disc, in degrees.";
    QTest::newRow("lblVAxz") << "lblVAxz" << "The camera's angle on the lower disc, in degrees.";
    QTest::newRow("varZoom(0)") << "varZoom(0)" << "Moves the camera closer: halves its distance from the galaxy.";
    QTest::newRow("varZoom(1)") << "varZoom(1)" << "Moves the camera away: doubles its distance from the galaxy.";
  }
  // Takes a control through the whole cycle: status line, help on a mouse move, help again with a
  // button held, and the status once more when the timer fires.
  void hoverHelp() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    Controls().tmrHelp_Timer();  // the line shows the status, the help timer is off
    QVERIFY(!Timer("tmrHelp")->isActive());
    SendMove(Get(name), Qt::NoButton, QPointF(3, 3));
    QCOMPARE(Shown("lblHelp"), text);
    QVERIFY(Timer("tmrHelp")->isActive());
    SendMove(Get(name), Qt::LeftButton, QPointF(4, 4));  // with a button held too
    QCOMPARE(Shown("lblHelp"), text);
    // Called by hand in place of waiting out the 3000 ms.
    Controls().tmrHelp_Timer();
    QCOMPARE(Shown("lblHelp"), QString("Ready."));
  }

  // The frames and windows are listed along with the controls in them, since Qt passes a mouse
  // event that a widget doesn't accept on to its parent, which could show a help text of its own.
  void noHelp_data() {
    QTest::addColumn<QString>("name");
    for (const char* n : {"chkSave", "lblSave", "txtSave", "cmdSet", "Label6", "txtFreq",
                          "chkDDraw", "Label4", "lblFrame", "Label5", "lblSC", "Label7",
                          "lblHours", "txtSaveState", "cmdSaveState", "cmdOpenState", "Frame1",
                          "Frame2", "Frame3", "Frame4", "lblHelp", "Controls", "picSpace",
                          "frmView"})
      QTest::newRow(n) << n;
  }
  void noHelp() {
    QFETCH(QString, name);
    // Needed because the help timer runs from the start; without this call the last check would
    // fail even though the move did nothing.
    Controls().tmrHelp_Timer();
    SendMove(Get(name), Qt::NoButton, QPointF(3, 3));
    QCOMPARE(Shown("lblHelp"), QString("Ready."));
    QVERIFY(!Timer("tmrHelp")->isActive());
  }

  // Help has priority over the status for 3000 ms, counted from the latest help text.
  void helpLineShowsHelpThenTheStatus() {
    Controls().DispHelp("Creates a new galaxy with specified settings.");
    QCOMPARE(Shown("lblHelp"), QString("Creates a new galaxy with specified settings."));
    QVERIFY(Timer("tmrHelp")->isActive());
    QTest::qWait(1500);
    // About 1500 of the 3000 ms are left after the wait. The bounds 2000 here and 2500 below leave
    // room for a slow machine and still tell a running timer from a restarted one.
    QVERIFY(Timer("tmrHelp")->remainingTime() < 2000);
    Controls().DispHelp("again");
    QVERIFY(Timer("tmrHelp")->remainingTime() > 2500);  // switched off and on: 3000 ms anew
    Click("cmdGo");
    QCOMPARE(Shown("lblHelp"), QString("again"));  // a new status waits for the help timer
    Controls().tmrHelp_Timer();
    QCOMPARE(Shown("lblHelp"), QString("Galaxy simulation underway..."));
    QVERIFY(!Timer("tmrHelp")->isActive());
  }

  // The fault is given in the row and not worked out from the text, so these rows pin down the
  // wording alone. The enums travel as ints and are cast back in the test.
  void boxMessagesNameTheBox_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    const int nan = static_cast<int>(EntryFault::NotANumber);
    const int large = static_cast<int>(EntryFault::TooLarge);
    const int many = static_cast<int>(EntryFault::TooManyStars);
    const int count = static_cast<int>(EntryFault::NotAStarCount);
    auto row = [](const char* name, Entry e, const char* text, int fault, const char* message) {
      QTest::newRow(name) << static_cast<int>(e) << text << fault << message;
    };
    row("abc", Entry::Stars, "abc", nan, "The Stars box holds \"abc\", which is not a number.");
    row("empty", Entry::Stars, "", nan, "The Stars box holds \"\", which is not a number.");
    // One more than the 10000 a galaxy holds, the first count that is too many.
    row("10001", Entry::Stars, "10001", many,
        "The Stars box holds \"10001\", more stars than a galaxy holds (at most 10000).");
    // The message quotes the box as typed, 2e4, and not the 20000 it stands for.
    row("2e4", Entry::Stars, "2e4", many,
        "The Stars box holds \"2e4\", more stars than a galaxy holds (at most 10000).");
    row("-5", Entry::Stars, "-5", count,
        "The Stars box holds \"-5\", which is not a whole number from 0 to 10000.");
    row("2.5", Entry::Stars, "2.5", count,
        "The Stars box holds \"2.5\", which is not a whole number from 0 to 10000.");
    // Beyond the largest double, about 1.8e308, which sets this apart from a number that is merely
    // too many stars.
    row("1e999", Entry::Stars, "1e999", large,
        "The Stars box holds \"1e999\", a number too large to compute with.");
    row("one", Entry::Gravity, "one", nan, "The Gravity box holds \"one\", which is not a number.");
    row("1e400", Entry::Gravity, "1e400", large,
        "The Gravity box holds \"1e400\", a number too large to compute with.");
    // The text holds two capital letters O where zeros belong, so quoting it back is what lets a
    // user find the mistake.
    row("5OO", Entry::Spread, "5OO", nan, "The Init Spread box holds \"5OO\", which is not a number.");
    row("often", Entry::LogEvery, "often", nan,
        "The Save Frequency box holds \"often\", which is not a number.");
  }
  // Calls BoxMessage() directly; nothing is typed into the window.
  void boxMessagesNameTheBox() {
    QFETCH(int, entry);
    QFETCH(QString, text);
    QFETCH(int, fault);
    QFETCH(QString, message);
    const BadEntry bad{static_cast<Entry>(entry), text.toStdString(), static_cast<EntryFault>(fault)};
    QCOMPARE(QString::fromStdString(BoxMessage(bad)), message);
  }

  void newGalaxyRunsAndPauseStops() {
    SetText("txtSC", "30");
    Click("cmdGo");
    QVERIFY(Timer("tmrGo")->isActive());
    QCOMPARE(QString::fromUtf8(StatusText(S().Status()).data()), QString("Galaxy simulation underway..."));
    // The macro runs the event loop while it waits, which lets the timer fire and the queued end
    // of a step arrive. FrameNo can hold nothing, hence the value_or.
    QTRY_VERIFY(S().Run().FrameNo.value_or(0) >= 5);  // the real 1 ms timer
    QVERIFY(WhitePixels(Space()) > 0);
    Click("chkPause");
    QVERIFY(Get<QCheckBox>("chkPause")->isChecked());
    QVERIFY(!Timer("tmrGo")->isActive());
    // Pausing first shows a passing message in the help line; the standing status follows when the
    // help timer fires.
    QCOMPARE(Shown("lblHelp"), QString("Simulation paused."));
    QVERIFY(Timer("tmrHelp")->isActive());
    Controls().tmrHelp_Timer();
    QCOMPARE(Shown("lblHelp"), QString("! ! ! Paused ! ! !"));
    QVERIFY(!Timer("tmrHelp")->isActive());
    // A frame whose step was running at the click still ends, and is shown; no other starts.
    QTRY_VERIFY(!S().Stepping());
    // Read once no step is running, so the number can't change between here and the comparisons
    // below.
    const auto frames = *S().Run().FrameNo;
    QCOMPARE(Shown("lblFrame"), QString::fromStdString(NumText(static_cast<double>(frames))));
    // lastStar is the index of the last row, so the count shown is one more: 29 gives 30.
    QCOMPARE(Shown("lblSC"), QString::fromStdString(NumText(S().Stars().lastStar + 1)));
    // Thirty times the timer's interval, enough for a timer still running to start another frame.
    QTest::qWait(30);
    QCOMPARE(*S().Run().FrameNo, frames);
    Click("chkPause");
    QVERIFY(Timer("tmrGo")->isActive());
    QCOMPARE(Shown("lblHelp"), QString("Simulation resumed."));
    QTRY_VERIFY(*S().Run().FrameNo > frames);
  }

  // Covers both answers: after No the frame count stays at 3, after Yes it is 0 again.
  void secondNewGalaxyAsks() {
    Click("cmdGo");
    // The real timer would add frames of its own; with it stopped, Frames(3) gives exactly 3.
    Timer("tmrGo")->stop();
    Frames(3);
    dialogs_->yesNo = {false};
    Click("cmdGo");
    // Comparing the whole list also shows that the first click, with no galaxy to lose, asked
    // nothing.
    QCOMPARE(dialogs_->questions,
             std::vector<std::string>{
                 "Really forget this galaxy completely and start a new one from scratch?"});
    QCOMPARE(*S().Run().FrameNo, 3);  // No: the old galaxy goes on
    dialogs_->yesNo = {true};
    Click("cmdGo");
    QCOMPARE(*S().Run().FrameNo, 0);
  }

  // The entry is refused with a single message that quotes it, and neither the timer nor the
  // status moves.
  void badBoxTellsAndChangesNothing() {
    SetText("txtSC", "many");
    Click("cmdGo");
    QCOMPARE(dialogs_->messages.size(), size_t{1});
    QVERIFY(QString::fromStdString(dialogs_->messages[0]).contains("many"));
    QVERIFY(!Timer("tmrGo")->isActive());
    QCOMPARE(QString::fromUtf8(StatusText(S().Status()).data()), QString("Ready."));
  }

  // Saves a galaxy, opens it again with new starting hours, then tries a file that does not exist.
  void saveAndOpenState() {
    SetText("txtSC", "12");
    Click("cmdGo");
    Timer("tmrGo")->stop();
    Frames(2);
    // The seed is the clock's, and a close pair may fling a star out in two frames.
    const double saved = S().Stars().lastStar;
    SetText("txtSaveState", "state.txt");
    Click("cmdSaveState");
    QVERIFY(dialogs_->messages.empty());
    QVERIFY(QFile::exists("state.txt"));

    dialogs_->yesNo = {true};
    // The state is opened with the hours the user types at the prompt, here 2.5, which is what
    // Run().Hours must hold below.
    dialogs_->input = {std::string("2.5")};
    Click("cmdOpenState");
    QCOMPARE(dialogs_->questions.back(),
             std::string("Really load this galaxy state and forget about the current galaxy?"));
    QCOMPARE(dialogs_->prompts, std::vector<std::string>{"Starting hours:"});
    QCOMPARE(S().Run().Hours, 2.5);
    QCOMPARE(S().Stars().lastStar, saved);
    // The test stopped this timer itself, so opening a state is what started it again.
    QVERIFY(Timer("tmrGo")->isActive());

    SetText("txtSaveState", "missing.txt");
    dialogs_->yesNo = {true};
    Click("cmdOpenState");
    QCOMPARE(dialogs_->messages.back(), std::string("Cannot find file missing.txt"));
  }

  // The two log boxes follow chkSave, while Set Filename works with the box off.
  void logBoxesAndSetFilename() {
    QLineEdit* save = Get<QLineEdit>("txtSave");
    QLineEdit* freq = Get<QLineEdit>("txtFreq");
    Click("chkSave");
    QVERIFY(save->isEnabled() && freq->isEnabled());
    Click("chkSave");
    QVERIFY(!save->isEnabled() && !freq->isEnabled());
    // Setting the text from code works on a disabled box, where typing would not.
    SetText("txtSave", "other.txt");
    dialogs_->yesNo = {true};
    Click("cmdSet");
    QCOMPARE(dialogs_->questions.back(), std::string("Really start writing to new file?"));
    QVERIFY(S().LogOpen());
    // The file is there as soon as the question is answered, before any galaxy or frame.
    QVERIFY(QFile::exists("other.txt"));
  }

  // The label shows Run().Zoom divided by 1000. Plus halves it, 1000 to 500, shown as 0.5; two
  // clicks on minus then give 1000 and 2000, shown as 2.
  void zoomButtons() {
    Click("cmdZoom(0)");
    QCOMPARE(Shown("lblZoom"), QString("Zoom: 0.5"));
    QCOMPARE(S().Run().Zoom, 500.0);
    Click("cmdZoom(1)");
    Click("cmdZoom(1)");
    QCOMPARE(Shown("lblZoom"), QString("Zoom: 2"));
    // Before any galaxy the zoom redraw shows the unset counters and row 0 at the centre.
    QCOMPARE(Shown("lblFrame"), QString(""));
    // With lastStar at 0 the count shown is 1, which matches the single point drawn for row 0.
    QCOMPARE(Shown("lblSC"), QString("1"));
    QCOMPARE(Shown("lblHours"), QString("0"));
    QCOMPARE(WhitePixels(Space()), 1);
    QCOMPARE(Space().pixel(Space().width() / 2, Space().height() / 2), 0xFFFFFFFFu);
  }

  // Draws two stars placed by hand and checks the exact pixel of the one that can be drawn.
  void planViewOnPicture() {
    // The first Zoom / 4 right of and above the view centre; the second not drawn, and the
    // loop goes on.
    const double positions[] = {250, -250, 0, std::nan(""), 0, 0};
    // Three numbers a star, as in the positions, so both stars are at rest.
    const double velocities[6] = {};
    QVERIFY(S().SetStars(positions, velocities).ok());
    QTest::mouseClick(&program_->frmGal().picSpace(), Qt::LeftButton);  // picSpace_Click
    const int side = Space().width();
    QCOMPARE(Space().height(), side);
    QCOMPARE(WhitePixels(Space()), 1);
    // The side spans Zoom, here 1000: x 250 lies a quarter of the side right of the middle, at
    // 3/4, and y -250 a quarter above it, at 1/4, so y grows downwards.
    QCOMPARE(Space().pixel(side * 3 / 4, side / 4), 0xFFFFFFFFu);
    // A star that can't be drawn is still counted.
    QCOMPARE(Shown("lblSC"), QString("2"));
  }

  // With drawing off the simulation goes on, but the picture and the frame counter stay as they
  // were; the zoom label still follows its buttons.
  void drawGalaxyOffFreezes() {
    Click("cmdGo");
    Timer("tmrGo")->stop();
    Frames(2);
    // A copy, because Space() returns a reference to the live picture, and comparing that with
    // itself would pass whatever was drawn.
    const QImage before = Space().copy();
    Click("chkDisp");
    Frames(5);
    Click("cmdZoom(0)");
    QTest::mouseClick(&program_->frmGal().picSpace(), Qt::LeftButton);
    QCOMPARE(Shown("lblFrame"), QString("2"));
    QCOMPARE(Shown("lblZoom"), QString("Zoom: 0.5"));
    QVERIFY(Space() == before);
    Click("chkDisp");
    Frames(1);
    // The five unseen frames count as well: 2 + 5 + 1 = 8.
    QCOMPARE(Shown("lblFrame"), QString("8"));
  }

  // The number in the suggested name is the frame count, so pictures saved at different frames get
  // different names.
  void savePictureSuggestsTheFrame() {
    QCOMPARE(program_->frmGal().SuggestedPictureName(), QString("galaxy.png"));  // before any galaxy
    Click("cmdGo");
    Timer("tmrGo")->stop();
    Frames(3);
    QCOMPARE(program_->frmGal().SuggestedPictureName(), QString("galaxy-3.png"));
  }

  void hoursCounterRoundsDown() {
    // The hours a galaxy opened with start from the answer to the prompt.
    Click("cmdGo");
    Timer("tmrGo")->stop();
    SetText("txtSaveState", "state.txt");
    Click("cmdSaveState");
    // The question needs no scripted answer here, since an empty queue means Yes.
    dialogs_->input = {std::string("2.999")};
    Click("cmdOpenState");
    // Opening the state has started the timer again; a frame would move the hours on from 2.999.
    Timer("tmrGo")->stop();
    QVERIFY(dialogs_->messages.empty());
    QCOMPARE(S().Run().Hours, 2.999);
    Controls().DispStars();
    // Rounding to the nearest hundredth would show 3, so 2.99 proves that the rest is cut off.
    QCOMPARE(Shown("lblHours"), QString("2.99"));
  }

  // The rule behind the numbers: the outer height is the outer width plus 300 twips and the side
  // is the outer width less 200, so 9000 gives 9300 and 8800.
  void galaxyWindowKeepsSquare_data() {
    QTest::addColumn<int>("width");  // outer, twips
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("side");
    QTest::newRow("9000 wide") << 9000 << 9300 << 8800;
    QTest::newRow("narrow") << 3000 << 3300 << 2800;
  }
  void galaxyWindowKeepsSquare() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, side);
    GalaxyWindow& gal = program_->frmGal();
    // resize() sets the client size while the widths in the rows include the frame, so the border
    // is taken off first.
    const int borderW = gal.frameGeometry().width() - gal.width();
    gal.resize(Px(width) - borderW, 100);  // whatever height is asked for
    // Retried because the window may correct its height in a later event and not within resize().
    QTRY_COMPARE(gal.frameGeometry().height(), Px(height));
    QCOMPARE(gal.picSpace().geometry(), QRect(0, 0, Px(side), Px(side)));
    // The image must follow the widget, or the views would draw to the old size.
    QCOMPARE(Space().size(), QSize(Px(side), Px(side)));
  }

  // The same rule must hold before any resize. The client width is the fixed number here, so the
  // expected values are worked out from whatever outer width the frame makes of it.
  void galaxyWindowAtStart() {
    GalaxyWindow& gal = program_->frmGal();
    const int outer = gal.frameGeometry().width();
    QCOMPARE(gal.width(), Px(13005));
    QCOMPARE(gal.frameGeometry().height(), outer + Px(300));
    QCOMPARE(gal.picSpace().geometry(), QRect(0, 0, Px(Twips(outer) - 200), Px(Twips(outer) - 200)));
  }

  // Points are given as offsets from the disc's centre c. First come the events that must do
  // nothing, then a press on the upper disc, a move on the lower one, and a move that is ignored.
  void discMovesSteerTheCamera() {
    QWidget* xy = Get("picXY");
    QWidget* xz = Get("picXZ");
    const double c = xy->width() / 2.0;
    SendMove(xy, Qt::NoButton, QPointF(c + 10, c - 10));
    SendMove(xy, Qt::RightButton, QPointF(c + 10, c - 10));
    // Left and right held together don't count as the left button, so a handler has to compare the
    // whole button set and not just test for the left one.
    SendMove(xy, Qt::LeftButton | Qt::RightButton, QPointF(c + 10, c - 10));
    SendPress(xy, Qt::RightButton, QPointF(c + 10, c - 10));
    SendPress(xz, Qt::LeftButton, QPointF(c + 10, c - 10));  // no press handler on picXZ
    // Still the plain 0 of the start; once the camera has been steered the labels carry "deg",
    // even for an angle of 0.
    QCOMPARE(Shown("lblVAxy"), QString("0"));
    QCOMPARE(Shown("lblVAxz"), QString("0"));
    QCOMPARE(program_->frmView().Cam().Cam[cam::CamZ], -3000.0);

    SendPress(xy, Qt::LeftButton, QPointF(c + 10, c - 10));  // right of and above the centre
    QCOMPARE(Shown("lblVAxy"), QString("-135 deg"));
    QCOMPARE(Shown("lblVAxz"), QString("0 deg"));
    // Get() returns a plain QWidget, and the cast gives access to the picture the disc has drawn.
    const QImage& disc = static_cast<DiscPicture*>(xy)->Image();
    int blue = 0;
    for (int y = 0; y < disc.height(); ++y)
      for (int x = 0; x < disc.width(); ++x) blue += disc.pixel(x, y) == qRgb(0, 0, 255);
    // A lower bound, since the test needs the blue mark to be there and not to have an exact
    // shape.
    QVERIFY(blue >= 9);
    QCOMPARE(WhitePixels(disc), 1);
    // The move redrew the perspective view: one star, row 0, at the origin, seen from the disc.
    QCOMPARE(WhitePixels(Space()), 1);

    // Moving on one disc changes that disc's angle and leaves the other label as it was. This
    // point lies opposite the one pressed before, and its angle is 180 degrees away: 45 against
    // -135.
    SendMove(xz, Qt::LeftButton, QPointF(c - 10, c + 10));
    QCOMPARE(Shown("lblVAxy"), QString("-135 deg"));
    QCOMPARE(Shown("lblVAxz"), QString("45 deg"));
    SendMove(xy, Qt::LeftButton, QPointF(c, c + 20));  // on the centre line: ignored
    QCOMPARE(Shown("lblVAxy"), QString("-135 deg"));
  }

  // Halves the camera distance from 3000 to 1500 and doubles it back, while the picture on screen
  // stays the same to the pixel.
  void distanceButtonsDoNotRedraw() {
    // Puts a plan view on screen first, so that a redraw would have something to change.
    QTest::mouseClick(&program_->frmGal().picSpace(), Qt::LeftButton);
    const QImage before = Space().copy();
    QTest::mouseClick(Get("varZoom(0)"), Qt::LeftButton);
    QCOMPARE(program_->frmView().Cam().CamDist, 1500.0);
    QVERIFY(Space() == before);
    QTest::mouseClick(Get("varZoom(1)"), Qt::LeftButton);
    QCOMPARE(program_->frmView().Cam().CamDist, 3000.0);
  }

  // Thousands of clicks drive the zoom to 0 or infinity and the camera distance to its ends:
  // nothing non-finite reaches the pictures or the camera, and nothing crashes.
  void runawayZoomIn() {
    Click("cmdGo");
    Frames(1);
    // Halving 1000 drops below the smallest double after some 1085 steps and gives exactly 0, so
    // 3000 calls are ample. The handler is called directly, which also keeps the event loop, and
    // with it the timer, out of the way.
    for (int i = 0; i < 3000; ++i) Controls().cmdZoom_Click(0);
    QCOMPARE(S().Run().Zoom, 0.0);
    QCOMPARE(WhitePixels(Space()), 0);  // every point lands at infinity or nowhere
  }

  // Zero is a zoom with no way back, so the way out starts from a program of its own.
  void runawayZoomOutAndDistance() {
    Click("cmdGo");
    Frames(1);
    QCOMPARE(S().Run().Zoom, 1000.0);
    // Doubling 1000 passes the largest double after about 1015 steps and stays infinite from then
    // on.
    for (int i = 0; i < 3000; ++i) Controls().cmdZoom_Click(1);
    QVERIFY(std::isinf(S().Run().Zoom));
    QVERIFY(WhitePixels(Space()) <= 1);  // all stars collapse onto the centre, or vanish
    // The plus button goes first, so the second round starts from the near end and has to cover
    // the whole range to the far one.
    for (int button : {0, 1}) {
      for (int i = 0; i < 3000; ++i)
        QTest::mouseClick(Get(button == 0 ? "varZoom(0)" : "varZoom(1)"), Qt::LeftButton);
      const Camera& cam = program_->frmView().Cam();
      // Unlike the zoom, the distance must stop short of both ends: 3000 halvings with no limit
      // would end at 0.
      QVERIFY(cam.CamDist > 0 && std::isfinite(cam.CamDist));
      // Steers the camera from the disc, so its position is worked out with the extreme distance
      // before the coordinates are checked.
      QTest::mousePress(Get("picXY"), Qt::LeftButton, {}, QPoint(100, 30));
      for (double c : cam.Cam) QVERIFY(std::isfinite(c));
    }
  }

  // Puts one resting star at x 100 and checks that a frame with 3D Draw on shows it where the
  // perspective view puts it. The plan view would put it at 0.6 of the side.
  void threeDDrawEveryFrame() {
    // A galaxy without gravity, so that the star stays where it is put.
    SetText("txtG", "0");
    Click("cmdGo");
    Timer("tmrGo")->stop();
    QCOMPARE(S().Run().Gravity, 0.0);
    // Off the plan view's centre, but 100 of 3000 right in 3D.
    const double positions[] = {100, 0, 0};
    const double velocities[3] = {};
    QVERIFY(S().SetStars(positions, velocities).ok());
    Click("chkDDraw");
    Frames(1);
    const int side = Space().width();
    // Perspective: 100 of 3000 to the right at z 0 is about 0.0333 rad, near the middle.
    const double h = std::asin(100.0 / 3000) + LoadCamera().ViewAngle / 2;
    // The picture spans ViewAngle from left to right: half the angle was added above so that
    // straight ahead falls in the middle, and the share of the full angle gives the column.
    const int x = static_cast<int>(side * h / LoadCamera().ViewAngle);
    QCOMPARE(WhitePixels(Space()), 1);
    QCOMPARE(Space().pixel(x, side / 2), 0xFFFFFFFFu);
  }

  // One row a window, since closing any of the three must have the same effect.
  void closingAnyWindowEndsTheProgram_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("Galaxy") << "frmGal";
    QTest::newRow("Controls") << "Controls";
    QTest::newRow("3D Viewer") << "frmView";
  }
  void closingAnyWindowEndsTheProgram() {
    QFETCH(QString, window);
    Click("chkSave");
    // A frequency of 1 logs every frame, so the four frames below must give four lines.
    SetText("txtFreq", "1");
    Click("cmdGo");
    Timer("tmrGo")->stop();
    Frames(4);
    QSignalSpy closed(program_.get(), &MainModule::closed);
    Get(window)->close();  // the question is answered Yes
    // One question in all: the windows that go down along with the closed one do not ask again,
    // and neither chkSave nor the first New Galaxy asked anything.
    QCOMPARE(dialogs_->questions.size(), size_t{1});
    QCOMPARE(closed.count(), 1);
    program_.reset();  // what the end of the event loop leads to
    // Binary mode keeps the carriage returns, which the last check looks for. The file is read
    // after the program is gone, when the log has been closed.
    std::ifstream log("galaxy.txt", std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    const std::string s = text.str();
    QCOMPARE(std::count(s.begin(), s.end(), '\n'), 4);
    // The size test comes first because the unsigned subtraction would wrap round on a shorter
    // text and make substr throw.
    QVERIFY(s.size() > 3 && s.substr(s.size() - 3) == "=\r\n");
  }
};

// Supplies main() with a QApplication and runs the private slots in the order they are declared.
// The moc file has to be included below because the Q_OBJECT class is defined in a source file and
// not a header.
QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
