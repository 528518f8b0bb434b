// The Galaxy picture, the help and what assistive technology is told, offscreen: frames reach the
// screen with their counters, the wheel zooms about the pointer, New Galaxy and Open State put the view back on the origin, F1 and the menu's
// "Help" and "About Galaxy", the file dialogs' columns, the live labels' values, the windows as
// frames, the discs worked by the keys, and the first sizes and places on screens of every size.
// What a real reader hears while a galaxy runs is the accessibility test's, under a real bus.
#include <QAccessible>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeView>
#include <QtTest>
#include <cmath>

#include "tests/ui/window_test_helpers.h"
#include "ui/disc_picture.h"
#include "ui/galaxy_window.h"
#include "ui/help.h"
#include "ui/live_labels.h"
#include "ui/plan_navigation.h"
#include "ui/screen_fit.h"
#include "ui/snapshot_choice.h"
#include "ui/space_picture.h"
#include "ui/viewer_window.h"
#include "views/camera.h"
#include "views/plan_view.h"
#include "views/twips.h"

using namespace galaxy;
using namespace galaxy::testing;

namespace {

void WheelAt(QWidget* w, QPointF at, int delta) {
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// Notes the frame counted when the picture was last painted (every tick draws the newest frame
// into the picture's image, so that is the frame the paint put on the screen).
class PaintWatch final : public QObject {
 public:
  PaintWatch(QWidget& picture, Session& session) : session_(session) { picture.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = session_.Run().FrameNo.value_or(-1);
    return false;
  }
  std::int64_t painted = -1;

 private:
  Session& session_;
};

}  // namespace

class PictureAndReaderTest : public ProgramTest {
  Q_OBJECT

  SpacePicture& Pic() { return program_->frmGal().picSpace(); }
  void NewGalaxy(const char* stars = "20") {
    SetText("txtSC", stars);
    Controls().cmdGo_Click();
    Timer("tmrGo")->stop();
  }
  // The one live star moved to world (x, y), at rest, no gravity.
  void OneStarAt(double x, double y) {
    SetText("txtG", "0");
    NewGalaxy("1");
    const double position[3] = {x, y, 0}, velocity[3] = {0, 0, 0};
    QVERIFY(S().SetStars(position, velocity).ok());
  }
  // The lit pixel of the picture; (-1, -1) for none.
  QPoint Lit() {
    const QImage& image = Pic().Image();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == 0xFFFFFFFFu) return {x, y};
    return {-1, -1};
  }

 private slots:
  void initTestCase() {
    SetUpApplication();
  }
  void init() {
    // "0" made from a character: the literal trips a -Wrestrict false alarm of GCC 12 here.
    StartProgram([](ScriptedDialogs& d) { d.inputOnceEmpty.emplace(1, '0'); });
  }
  void cleanup() { EndProgram(); }

  // The world point under the pointer stays under it, wherever the pointer is and whichever
  // way the wheel turns; a zoom about the centre would move a point off the centre.
  void wheelZoomsAboutThePointer_data() {
    QTest::addColumn<QPointF>("world");  // a star there, the pointer put on it
    QTest::addColumn<QList<int>>("deltas");
    QTest::newRow("in, right and up") << QPointF(200, -150) << QList<int>{120};
    QTest::newRow("out, left and down") << QPointF(-180, 220) << QList<int>{-120};
    QTest::newRow("in three times") << QPointF(90, 60) << QList<int>{120, 120, 120};
    QTest::newRow("in and out") << QPointF(-240, -240) << QList<int>{240, -120};
    QTest::newRow("at the centre") << QPointF(0, 0) << QList<int>{120};
  }
  void wheelZoomsAboutThePointer() {
    QFETCH(QPointF, world);
    QFETCH(QList<int>, deltas);
    OneStarAt(world.x(), world.y());
    Controls().picSpace_Click();
    const QPoint at = Lit();
    QVERIFY(at.x() >= 0);
    // The pointer right on the star, where the plan view puts it.
    const double w = Pic().width(), h = Pic().height(), zoom0 = S().Run().Zoom;
    const QPointF pointer(world.x() * (w / zoom0) + w * 0.5, world.y() * (h / zoom0) + h * 0.5);
    double zoom = zoom0;
    for (int d : deltas) {
      WheelAt(&Pic(), pointer, d);
      for (int step = 0; step < std::abs(d) / 120; ++step) zoom = d > 0 ? zoom / 2 : zoom * 2;
    }
    QCOMPARE(S().Run().Zoom, zoom);
    const QPoint after = Lit();
    QVERIFY2((after - at).manhattanLength() <= 1,
             qPrintable(QString("(%1, %2) then (%3, %4)").arg(at.x()).arg(at.y()).arg(after.x()).arg(after.y())));
    // About the centre instead, an off-centre star would have moved by as far again as it lies
    // from the centre.
    if (!world.isNull()) QVERIFY((at - QPoint(int(w / 2), int(h / 2))).manhattanLength() > 20);
  }

  // The offset keeps the world point under the pointer to the last bits the sums allow.
  void wheelOffset_data() {
    QTest::addColumn<double>("atX");
    QTest::addColumn<double>("atY");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");
    QTest::newRow("in, off centre") << 100.0 << 400.0 << 1000.0 << 500.0;
    QTest::newRow("out, a corner") << 0.0 << 0.0 << 1000.0 << 2000.0;
    QTest::newRow("the centre changes nothing") << 280.0 << 280.0 << 1000.0 << 250.0;
    QTest::newRow("a tiny zoom") << 33.0 << 500.0 << 1e-9 << 5e-10;
  }
  void wheelOffset() {
    QFETCH(double, atX);
    QFETCH(double, atY);
    QFETCH(double, before);
    QFETCH(double, after);
    const double w = 560, h = 560;
    const PlanOffset start{12.5, -40};
    const PlanOffset moved = WheelOffset(start, atX, atY, w, h, before, after);
    const auto worldX = [&](PlanOffset o, double zoom) { return o.x + (atX - w / 2) * zoom / w; };
    const auto worldY = [&](PlanOffset o, double zoom) { return o.y + (atY - h / 2) * zoom / h; };
    QVERIFY(std::abs(worldX(moved, after) - worldX(start, before)) <= 1e-12 * (1 + before));
    QVERIFY(std::abs(worldY(moved, after) - worldY(start, before)) <= 1e-12 * (1 + before));
    if (atX == w / 2) QCOMPARE(moved.x, start.x);
    // No finite scale: the offset stays.
    QCOMPARE(WheelOffset(start, atX, atY, w, h, INFINITY, after), start);
  }

  // New Galaxy and Open State (a missing file too) put the view back on the origin; a No at
  // their question leaves the pan as it was.
  void newGalaxyAndOpenStateResetThePan_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("reset");
    QTest::newRow("New Galaxy") << "new" << true;
    QTest::newRow("New Galaxy declined") << "new, no" << false;
    QTest::newRow("Open State") << "open" << true;
    QTest::newRow("Open State of a missing file") << "missing" << true;
    QTest::newRow("Open State of a damaged file") << "damaged" << false;
  }
  void newGalaxyAndOpenStateResetThePan() {
    QFETCH(QString, how);
    QFETCH(bool, reset);
    NewGalaxy();
    SetText("txtSaveState", "kept.txt");
    Controls().cmdSaveState_Click();
    Pic().SetOffset({300, -200});
    if (how.endsWith("no")) dialogs_->yesNo = {false};
    if (how.startsWith("new")) Controls().cmdGo_Click();
    if (how == "missing") SetText("txtSaveState", "missing.txt");
    if (how == "damaged") {
      std::ofstream("damaged.txt") << "1/x/3/4/5/6/";
      SetText("txtSaveState", "damaged.txt");
    }
    if (!how.startsWith("new")) Controls().cmdOpenState_Click();
    const PlanOffset expected = reset ? PlanOffset{} : PlanOffset{300, -200};
    QCOMPARE(Pic().Offset(), expected);
  }

  // F1 in every window, and the menu's two items, open their boxes, which say what they must.
  void helpAndAbout_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("says");
    const QStringList help{"Ctrl+N", "Ctrl+P", "Ctrl+Q", "F1", "Ctrl+S", "wheel", "drag", "arrow keys",
                           "man galaxy"};
    const QStringList about{"Galaxy 1.0.0", "N-body", "MIT", "man galaxy"};
    QTest::newRow("F1 in Galaxy") << "frmGal" << "helpBox" << help;
    QTest::newRow("F1 in Controls") << "Controls" << "helpBox" << help;
    QTest::newRow("F1 in 3D Viewer") << "frmView" << "helpBox" << help;
    QTest::newRow("menu: Help") << "help" << "helpBox" << help;
    QTest::newRow("menu: About Galaxy") << "about" << "aboutBox" << about;
  }
  void helpAndAbout() {
    QFETCH(QString, how);
    QFETCH(QString, box);
    QFETCH(QStringList, says);
    if (how == "help" || how == "about") {
      QAction* item = nullptr;
      for (QAction* a : Pic().actions())
        if (a->objectName() == how) item = a;
      QVERIFY(item);
      item->trigger();
    } else {
      QWidget* w = Get(how);
      w->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(w));
      QTest::keyClick(w, Qt::Key_F1);
    }
    QMessageBox* shown = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == box && top->isVisible()) shown = qobject_cast<QMessageBox*>(top);
    QVERIFY(shown);
    for (const QString& s : says) QVERIFY2(shown->text().contains(s), qPrintable(s));
    // The galaxy goes on under it.
    QVERIFY(!shown->isModal());
    shown->close();
  }

  // Every column of the file dialogs shows whole: the last one ends inside the view.
  void fileDialogShowsItsColumns_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("the snapshot box's") << "snapshot";
    QTest::newRow("Save Picture") << "picture";
  }
  void fileDialogShowsItsColumns() {
    QFETCH(QString, dialog);
    std::ofstream("kept.txt") << "1/2/3/4/5/6/";
    bool checked = false;
    OnModal<QFileDialog>([&](QFileDialog* d) {
      auto* tree = d->findChild<QTreeView*>("treeView");
      QVERIFY(tree);
      d->setViewMode(QFileDialog::Detail);
      QHeaderView* header = tree->header();
      const int last = header->logicalIndex(header->count() - 1);
      QVERIFY(header->count() >= 4);
      QVERIFY2(header->sectionViewportPosition(last) + header->sectionSize(last) <= tree->viewport()->width(),
               qPrintable(QString("columns %1 wide, view %2").arg(header->length()).arg(tree->viewport()->width())));
      for (int i = 1; i < header->count(); ++i) {
        const QString label = header->model()->headerData(i, Qt::Horizontal).toString();
        QVERIFY(header->sectionSize(i) > header->fontMetrics().horizontalAdvance(label));
      }
      checked = true;
      d->reject();
    });
    if (dialog == "snapshot") {
      ChooseSnapshot(*Get<QLineEdit>("txtSaveState"));
    } else {
      program_->frmGal().SavePictureAction().trigger();
    }
    QVERIFY(checked);
  }

  // A frame slower than the screen goes to it at once, with the counters that name it; a burst
  // of frames faster than the screen leaves the newest for the next refresh, which comes whether
  // the frames go on or stop; after a pause the screen shows the last frame and its counters.
  void framesReachTheScreenWithTheirCounters() {
    NewGalaxy("20");
    PaintWatch watch(Pic(), S());
    QTest::qWait(40);  // more than a refresh since anything was drawn
    Frames(1);
    Timer("tmrGo")->stop();  // each frame by hand starts it again
    QVERIFY(!Pic().Behind());
    QCOMPARE(Shown("lblFrame"), QString("1"));
    QTRY_COMPARE(watch.painted, std::int64_t(1));

    QElapsedTimer burst;
    burst.start();
    Frames(5);
    Timer("tmrGo")->stop();
    // A machine busy elsewhere may stretch the burst past a refresh; then it is no burst.
    if (burst.elapsed() < 16) QVERIFY(Pic().Behind());
    QCOMPARE(Shown("lblFrame"), QString("6"));
    QTRY_VERIFY(!Pic().Behind());
    QTRY_COMPARE(watch.painted, std::int64_t(6));

    Timer("tmrGo")->start();  // the frames as the timer runs them, about one a millisecond
    QTRY_VERIFY(S().Run().FrameNo.value_or(0) > 40);
    Click("chkPause");
    QVERIFY(!Timer("tmrGo")->isActive());
    const std::int64_t last = *S().Run().FrameNo;
    QTRY_VERIFY(!Pic().Behind());
    QTRY_COMPARE(watch.painted, last);
    QCOMPARE(Shown("lblFrame"), QString::number(last));
    QTest::qWait(40);
    QCOMPARE(*S().Run().FrameNo, last);
    QCOMPARE(watch.painted, last);
  }

  // Each live label gives its text and its number, under its fixed name.
  void liveLabelsGiveTheirValues() {
    NewGalaxy("20");
    Frames(3);
    Controls().cmdZoom_Click(0);
    Controls().DispHelp("Creates a new galaxy with specified settings.");
    struct Expect {
      const char* control;
      const char* name;
      QString text;
      QVariant value;
    };
    const Expect expected[] = {
        {"lblFrame", "Frame", "3", 3.0},
        {"lblSC", "Stars", "20", 20.0},
        {"lblHours", "Hours", Shown("lblHours"), Shown("lblHours").toDouble()},
        {"lblZoom", "Zoom", "Zoom: 0.5", 0.5},
        {"lblHelp", "Status", "Creates a new galaxy with specified settings.", QVariant()},
        {"lblVAxy", "XY angle", "0", 0.0},
    };
    for (const Expect& e : expected) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Get(e.control));
      QVERIFY(a);
      QCOMPARE(a->text(QAccessible::Name), QString(e.name));
      QCOMPARE(a->text(QAccessible::Value), e.text);
      QVERIFY(a->textInterface());
      QCOMPARE(a->textInterface()->text(0, -1), e.text);
      if (e.value.isValid()) {
        QVERIFY2(a->valueInterface(), e.control);
        QCOMPARE(a->valueInterface()->currentValue().toDouble(), e.value.toDouble());
      } else {
        QVERIFY(!a->valueInterface());
      }
    }
  }

  void rolesForReaders_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::newRow("Galaxy") << "frmGal" << int(QAccessible::Window);
    QTest::newRow("Controls") << "Controls" << int(QAccessible::Window);
    QTest::newRow("3D Viewer") << "frmView" << int(QAccessible::Window);
    QTest::newRow("XY disc") << "picXY" << int(QAccessible::Dial);
    QTest::newRow("XZ disc") << "picXZ" << int(QAccessible::Dial);
    QTest::newRow("Frame counter") << "lblFrame" << int(QAccessible::StaticText);
    QTest::newRow("a button stays a button") << "cmdGo" << int(QAccessible::Button);
  }
  void rolesForReaders() {
    QFETCH(QString, control);
    QFETCH(int, role);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Get(control));
    QVERIFY(a);
    QCOMPARE(int(a->role()), role);
    if (role == int(QAccessible::Window)) QCOMPARE(a->text(QAccessible::Name), Get(control)->windowTitle());
    if (role == int(QAccessible::Dial)) QVERIFY(a->state().focusable);
  }

  // The arrow keys on a focused disc move its point as the mouse would, with the left button
  // held, at the point they reach: a step of 1/32 of the disc, with Shift 1/128.
  void discKeys_data() {
    QTest::addColumn<QString>("disc");
    QTest::addColumn<QString>("keys");  // l r u d, capitals with Shift
    QTest::addColumn<QPointF>("steps");  // from the centre, in 1/128 of the disc
    QTest::newRow("XY: left") << "picXY" << "l" << QPointF(-4, 0);
    QTest::newRow("XY: up right") << "picXY" << "ur" << QPointF(4, -4);
    QTest::newRow("XY: fine down, left") << "picXY" << "Dl" << QPointF(-4, 1);
    QTest::newRow("XZ: down down right") << "picXZ" << "ddr" << QPointF(4, 8);
    QTest::newRow("XZ: fine up twice, left") << "picXZ" << "UUl" << QPointF(-4, -2);
    QTest::newRow("XY: to the edge and no further") << "picXY" << QString(20, 'l') << QPointF(-64, 0);
  }
  void discKeys() {
    QFETCH(QString, disc);
    QFETCH(QString, keys);
    QFETCH(QPointF, steps);
    auto* pic = Get<DiscPicture>(disc);
    program_->frmView().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&program_->frmView()));
    pic->setFocus();
    QVERIFY(pic->hasFocus());
    for (QChar k : keys) {
      const Qt::KeyboardModifiers mods = k.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
      const QChar l = k.toLower();
      const Qt::Key key = l == 'l' ? Qt::Key_Left : l == 'r' ? Qt::Key_Right : l == 'u' ? Qt::Key_Up : Qt::Key_Down;
      QTest::keyClick(pic, key, mods);
    }
    // The mouse on a fresh camera at the point the keys reached.
    const double side = pic->width();
    const QPointF at(side / 2 + steps.x() * side / 128, side / 2 + steps.y() * side / 128);
    Camera expected = LoadCamera();
    const auto drawing = DiscMove(expected, disc == "picXY" ? Disc::XY : Disc::XZ, float(at.x()),
                                  float(at.y()), float(side / 2));
    QVERIFY(drawing);
    QCOMPARE(program_->frmView().Cam().Cam, expected.Cam);
    QCOMPARE(Shown("lblVAxz"), QString::fromStdString(drawing->labelXZ));
    QCOMPARE(pic->KeyPoint(), at);
  }

  // The keys go on from where the mouse last pressed.
  void discKeysFollowTheMouse() {
    auto* pic = Get<DiscPicture>("picXY");
    const QPointF pressed(30, 90);
    SendPress(pic, Qt::LeftButton, pressed);
    pic->setFocus();
    QTest::keyClick(pic, Qt::Key_Right);
    QCOMPARE(pic->KeyPoint(), pressed + QPointF(pic->width() / 32.0, 0));
  }

  // The Tab order of the 3D Viewer reaches both discs.
  void discsAreInTheTabOrder() {
    QWidget* w = &program_->frmView();
    QStringList order;
    QWidget* f = Get("picXY");
    for (int i = 0; i < 4; ++i) {
      order << f->objectName();
      f = f->nextInFocusChain();
      while (f->focusPolicy() == Qt::NoFocus || !w->isAncestorOf(f)) f = f->nextInFocusChain();
    }
    QCOMPARE(order, QStringList({"picXY", "varZoom(1)", "varZoom(0)", "picXZ"}));
  }

  // The Galaxy window's first width: the layout's, or as much as the screen's height leaves.
  void galaxyStartWidth_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("width");
    const QMargins frame(1, 20, 1, 5);
    QTest::newRow("1600 x 1000: the layout's") << QRect(0, 0, 1600, 1000) << Px(13005);
    QTest::newRow("1280 x 720") << QRect(0, 0, 1280, 720) << 720 - 20 - 2;
    QTest::newRow("1280 x 800 at scale 2 of 2560 x 1600") << QRect(0, 0, 1280, 800) << 800 - 20 - 2;
    QTest::newRow("a panel takes 40") << QRect(0, 40, 1600, 860) << 860 - 20 - 2;
    QTest::newRow("narrow and tall") << QRect(0, 0, 600, 1200) << 598;
    QTest::newRow("nothing left") << QRect(0, 0, 10, 10) << 1;
  }
  void galaxyStartWidth() {
    QFETCH(QRect, area);
    QFETCH(int, width);
    QCOMPARE(GalaxyStartClientWidth(area, QMargins(1, 20, 1, 5)), width);
  }

  // Placed on screens as large as users have: each window in the area, none covering another's
  // title bar; side by side on the usual ones.
  void placement_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("galaxyWidth");  // outer
    QTest::addColumn<bool>("room");        // title bars all free
    QTest::addColumn<QPoint>("controls");
    QTest::addColumn<QPoint>("viewer");
    QTest::newRow("1600 x 1000") << QRect(0, 0, 1600, 1000) << 869 << true << QPoint(869, 0) << QPoint(869, 306);
    QTest::newRow("1280 x 720") << QRect(0, 0, 1280, 720) << 700 << true << QPoint(700, 0) << QPoint(700, 306);
    QTest::newRow("1280 x 800, at scale 2") << QRect(0, 0, 1280, 800) << 780 << true << QPoint(780, 0) << QPoint(780, 306);
    QTest::newRow("a panel on top") << QRect(0, 30, 1600, 970) << 869 << true << QPoint(869, 30) << QPoint(869, 336);
    // Too narrow for all three side by side: the Controls window's title bar under the
    // Galaxy window's, the 3D Viewer in the corner the others leave.
    QTest::newRow("1024 x 768") << QRect(0, 0, 1024, 768) << 748 << false << QPoint(541, 20) << QPoint(822, 499);
    QTest::newRow("800 x 600") << QRect(0, 0, 800, 600) << 580 << false << QPoint(317, 20) << QPoint(598, 331);
  }
  void placement() {
    QFETCH(QRect, area);
    QFETCH(int, galaxyWidth);
    QFETCH(bool, room);
    QFETCH(QPoint, controls);
    QFETCH(QPoint, viewer);
    const std::array<QSize, 3> outer{QSize(galaxyWidth, galaxyWidth + 20), QSize(483, 306), QSize(202, 269)};
    const std::array<int, 3> titles{20, 20, 20};
    const std::array<QPoint, 3> at = PlaceWindows(area, outer, titles);
    QCOMPARE(at[0], area.topLeft());
    bool free = true;
    for (int i = 0; i < 3; ++i) {
      QVERIFY2(area.contains(QRect(at[i], outer[i])), qPrintable(QString::number(i)));
      for (int j = 0; j < 3; ++j)
        if (i != j && CoversTitle(QRect(at[i], outer[i]), QRect(at[j], outer[j]), titles[j])) free = false;
    }
    QCOMPARE(free, room);
    QCOMPARE(at[1], controls);
    QCOMPARE(at[2], viewer);
  }
};

QTEST_MAIN(PictureAndReaderTest)
#include "picture_and_reader_test.moc"
