// The three windows as a desktop user meets them, offscreen: the question before a close that
// would lose a galaxy and the ends that ask nothing, the wheel, the drag and the centring on the
// Galaxy picture, the keyboard, what a screen reader is told, and the snapshot box's file dialog.
#include <QAccessible>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "tests/ui/window_test_helpers.h"
#include "ui/mod_main.h"
#include "ui/plan_navigation.h"
#include "ui/program_end.h"
#include "ui/snapshot_choice.h"
#include "ui/space_picture.h"
#include "ui/texts.h"
#include "views/plan_view.h"

using namespace galaxy;
using namespace galaxy::testing;

class DesktopUserTest : public ProgramTest {
  Q_OBJECT

  // Changes the live stars as a tool would: a copy of the table, changed, set through SetStars.
  template <typename Change>
  void EditStars(Change change) {
    auto table = std::make_unique<StarTable>(S().Stars());
    change(*table);
    std::vector<double> positions, velocities;
    for (int r = 0; r <= LastRow(table->lastStar); ++r)
      for (int c = 0; c < 3; ++c) {
        positions.push_back(table->at(r, col::X + c));
        velocities.push_back(table->at(r, col::VX + c));
      }
    QVERIFY(S().SetStars(positions, velocities).ok());
  }
  SpacePicture& Pic() { return program_->frmGal().picSpace(); }
  QTimer* FrameTimer() { return Timer("tmrGo"); }
  // A galaxy of `stars` at rest, its frames by hand.
  void NewGalaxy(const char* stars = "20") {
    Get<QLineEdit>("txtSC")->setText(stars);
    Controls().cmdGo_Click();
    FrameTimer()->stop();
  }
  // Three stars far off the origin, at rest and with no gravity, so that frames leave them.
  void FarStars() {
    Get<QLineEdit>("txtG")->setText("0");
    NewGalaxy("3");
    EditStars([](StarTable& t) {
      const double at[3][2] = {{1000, 2000}, {1100, 2000}, {1000, 2300}};
      for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 9; ++c) t.at(i, c) = 0;
        t.at(i, col::X) = at[i][0];
        t.at(i, col::Y) = at[i][1];
      }
    });
  }
  void Activate(QWidget* w) {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
  }

 private slots:
  void initTestCase() { SetUpApplication(); }

  // The starting hours, when asked and not scripted, are 0.
  void init() {
    StartProgram([](ScriptedDialogs& d) { d.inputOnceEmpty = "0"; });
  }
  void cleanup() { EndProgram(); }

  // Which states ask before a close, and what. Steps: n New Galaxy, f a frame, s Save State,
  // S a Save State that fails, o Open State of the saved file, m Open State of a missing file,
  // p pause, r resume.
  void closeAsksOnlyWhenAGalaxyWouldBeLost_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("question");  // empty: none
    const QString ask = "Really quit and forget this galaxy? ";
    QTest::newRow("no galaxy") << "" << "";
    QTest::newRow("frames before any galaxy") << "prff" << "";
    QTest::newRow("new galaxy, no frame yet") << "n" << ask + "It has never been saved.";
    QTest::newRow("new galaxy, frames") << "nff" << ask + "It has never been saved.";
    QTest::newRow("saved, nothing since") << "nfffs" << "";
    QTest::newRow("saved, paused, nothing since") << "nfffsp" << "";
    QTest::newRow("saved at frame 3, then frames") << "nfffsff" << ask + "It has not been saved since frame 3.";
    QTest::newRow("saved, then a new galaxy") << "nfsn" << ask + "It has never been saved.";
    QTest::newRow("the save failed") << "nfS" << ask + "It has never been saved.";
    QTest::newRow("opened, nothing since") << "nfsno" << "";
    QTest::newRow("opened, then a frame") << "nfsof" << ask + "It has not been saved since it was opened.";
    QTest::newRow("a missing file restarts the count") << "nfffsm" << ask + "It has not been saved since frame 3.";
  }
  void closeAsksOnlyWhenAGalaxyWouldBeLost() {
    QFETCH(QString, steps);
    QFETCH(QString, question);
    for (QChar step : steps) {
      auto* box = Get<QLineEdit>("txtSaveState");
      switch (step.toLatin1()) {
        case 'n': NewGalaxy(); break;
        case 'f': Frames(1); break;
        case 's': box->setText("kept.txt"); Controls().cmdSaveState_Click(); break;
        case 'S': box->setText("no/such/folder/kept.txt"); Controls().cmdSaveState_Click(); break;
        case 'o': box->setText("kept.txt"); Controls().cmdOpenState_Click(); break;
        case 'm': box->setText("missing.txt"); Controls().cmdOpenState_Click(); break;
        case 'p': Get<QCheckBox>("chkPause")->click(); break;
        case 'r': Get<QCheckBox>("chkPause")->click(); break;
      }
      FrameTimer()->stop();
    }
    dialogs_->questions.clear();
    QSignalSpy closed(program_.get(), &MainModule::closed);
    program_->frmGal().close();
    if (question.isEmpty()) {
      QVERIFY(dialogs_->questions.empty());
    } else {
      QCOMPARE(dialogs_->questions, std::vector<std::string>{question.toStdString()});
    }
    QCOMPARE(closed.count(), 1);  // Yes, or nothing to lose: the program ends
  }

  // No keeps everything as it was, from whichever window; no frame moves under the question.
  void noKeepsEverythingRunning_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("Galaxy") << "frmGal";
    QTest::newRow("Controls") << "Controls";
    QTest::newRow("3D Viewer") << "frmView";
  }
  void noKeepsEverythingRunning() {
    QFETCH(QString, window);
    NewGalaxy();
    FrameTimer()->start();
    Frames(2);
    const auto frame = S().Run().FrameNo;
    // Ticks due while the question is open, and a second close, which waits for the answer.
    bool secondClosed = true;
    dialogs_->during = [&] {
      Frames(3);
      QWidget& other = window == "frmView" ? static_cast<QWidget&>(Controls()) : program_->frmView();
      secondClosed = other.close();
    };
    dialogs_->yesNo = {false};
    QSignalSpy closed(program_.get(), &MainModule::closed);
    QWidget* w = Get(window);
    QVERIFY(!w->close());
    QCOMPARE(dialogs_->questions.size(), size_t{1});
    QVERIFY(!secondClosed);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(S().Run().FrameNo, frame);
    for (QWidget* top : Windows()) QVERIFY(top->isVisible());
    QVERIFY(FrameTimer()->isActive());
    QCOMPARE(QString::fromUtf8(StatusText(S().Status()).data()), QString("Galaxy simulation underway..."));
    dialogs_->during = nullptr;
    Frames(1);
    QCOMPARE(*S().Run().FrameNo, *frame + 1);

    dialogs_->yesNo = {true};  // asked again, and now Yes
    QVERIFY(w->close());
    QCOMPARE(dialogs_->questions.size(), size_t{2});
    QCOMPARE(closed.count(), 1);
    QVERIFY(!w->isVisible());
  }

  // A SIGTERM, a SIGHUP or the system's quit (the desktop session ends) asks nothing and saves
  // nothing, and the log is whole: every line that was begun, ended.
  void endsThatAskNothing_data() {
    QTest::addColumn<int>("how");  // a signal number, or 0 for the application's Quit event
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("the system's quit") << 0;
  }
  void endsThatAskNothing() {
    QFETCH(int, how);
    EndSignals endSignals;
    connect(&endSignals, &EndSignals::received, program_.get(), &MainModule::EndWithoutAsking);
    Get<QCheckBox>("chkSave")->click();
    Get<QLineEdit>("txtFreq")->setText("1");
    NewGalaxy();
    Frames(4);
    QVERIFY(S().Unsaved());
    QSignalSpy closed(program_.get(), &MainModule::closed);
    if (how != 0) {
      std::raise(how);
      QTRY_COMPARE(closed.count(), 1);
    } else {
      QEvent quit(QEvent::Quit);
      QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
      // The quit leaves every later event loop ending at once; a loop of the application's own
      // clears that for the tests that follow.
      QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
      QCoreApplication::exec();
    }
    // The windows close as the program ends, without a question.
    for (QWidget* top : Windows()) top->close();
    QVERIFY(dialogs_->questions.empty());
    QVERIFY(closed.count() >= 1);
    QVERIFY(!QFile::exists("snapshot.txt"));
    // A line a frame; a slow build may get a frame or two more in before the end arrives.
    const auto frames = static_cast<long>(S().Run().FrameNo.value_or(0));
    QVERIFY(frames >= 4);
    program_.reset();
    const std::string log = FileText("galaxy.txt");
    QCOMPARE(static_cast<long>(std::count(log.begin(), log.end(), '\n')), frames);
    QVERIFY(log.size() > 3 && log.substr(log.size() - 3) == "=\r\n");
  }

  // One wheel step is one click of a zoom button: away from the user "+", towards it "-".
  void wheelZooms_data() {
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QString>("label");
    QTest::newRow("one step away") << QList<int>{120} << "Zoom: 0.5";
    QTest::newRow("one step towards") << QList<int>{-120} << "Zoom: 2";
    QTest::newRow("two steps in one turn") << QList<int>{240} << "Zoom: 0.25";
    QTest::newRow("half steps add up") << QList<int>{60, 60} << "Zoom: 0.5";
    QTest::newRow("half a step is none") << QList<int>{60} << "Zoom: 1";
    QTest::newRow("there and back") << QList<int>{120, -120} << "Zoom: 1";
    QTest::newRow("three towards") << QList<int>{-120, -120, -120} << "Zoom: 8";
  }
  void wheelZooms() {
    QFETCH(QList<int>, deltas);
    QFETCH(QString, label);
    NewGalaxy("1");
    EditStars([](StarTable& t) {
      t.at(0, col::X) = 100;
      t.at(0, col::Y) = 0;
    });
    for (int d : deltas) Wheel(&Pic(), d);
    QCOMPARE(Shown("lblZoom"), label);
    const double zoom = S().Run().Zoom;
    QCOMPARE(zoom, 1000 * label.mid(6).toDouble());
    Controls().picSpace_Click();  // the plan view at the new zoom
    const double w = Pic().width();
    const int x = static_cast<int>(static_cast<float>(100 * (w / zoom) + w * 0.5));
    QCOMPARE(WhitePixels(Pic().Image()), x < Pic().width() ? 1 : 0);
    if (x < Pic().width()) QCOMPARE(Pic().Image().pixel(x, Pic().height() / 2), 0xFFFFFFFFu);
  }

  void menuHasTheCentringItems() {
    QStringList texts;
    for (QAction* a : Pic().actions()) texts << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(texts, QStringList({QString::fromUtf8("Save Picture\u2026"), "Copy Picture", "-",
                                 "Centre on the Galaxy", "Follow the Centre", "-",
                                 QString::fromUtf8("Open Run\u2026"), "-", "Help", "About Galaxy"}));
    QVERIFY(!program_->Navigation().CentreAction().isCheckable());
    QVERIFY(program_->Navigation().FollowAction().isCheckable());
    QVERIFY(!program_->Navigation().FollowAction().isChecked());
  }

  // The stars far out of the picture come into its middle; without a live star nothing moves.
  void centreOnTheGalaxy() {
    FarStars();
    Controls().picSpace_Click();
    QCOMPARE(WhitePixels(Pic().Image()), 0);  // 1000 and more from the origin: off the picture
    program_->Navigation().CentreAction().trigger();
    QCOMPARE(Pic().Offset(), (PlanOffset{3100.0 / 3, 6300.0 / 3}));
    QCOMPARE(WhitePixels(Pic().Image()), 3);
    // Seen from the centre, the third star is 200 below the other two.
    const double h = Pic().height(), zoom = S().Run().Zoom;
    const int yTop = static_cast<int>(static_cast<float>((2000 - 2100.0) * (h / zoom) + h * 0.5));
    const int yLow = static_cast<int>(static_cast<float>((2300 - 2100.0) * (h / zoom) + h * 0.5));
    int top = 0, low = 0;
    for (int x = 0; x < Pic().width(); ++x) {
      top += Pic().Image().pixel(x, yTop) == 0xFFFFFFFFu;
      low += Pic().Image().pixel(x, yLow) == 0xFFFFFFFFu;
    }
    QCOMPARE(top, 2);
    QCOMPARE(low, 1);

    Frames(5);  // the stars stay, the view stays centred on them
    QCOMPARE(WhitePixels(Pic().Image()), 3);
    EditStars([](StarTable& t) { t.lastStar = -1; });  // every star gone
    const PlanOffset before = Pic().Offset();
    program_->Navigation().CentreAction().trigger();
    QCOMPARE(Pic().Offset(), before);
    QCOMPARE(WhitePixels(Pic().Image()), 0);
  }

  // Following centres after every frame; unchecked, the view stays where it was.
  void followTheCentre() {
    NewGalaxy("40");
    Get<QLineEdit>("txtG")->setText("1");
    QAction& follow = program_->Navigation().FollowAction();
    follow.setChecked(true);
    QCOMPARE(Pic().Offset(), *CentreOffset(S().Stars(), S().Run()));  // at once
    for (int i = 0; i < 3; ++i) {
      EditStars([](StarTable& t) {
        for (int r = 0; r < 40; ++r) t.at(r, col::X) += 700;  // the cluster drifts away
      });
      Frames(1);
      QCOMPARE(Pic().Offset(), *CentreOffset(S().Stars(), S().Run()));
      QVERIFY(WhitePixels(Pic().Image()) > 30);
    }
    follow.setChecked(false);
    const PlanOffset kept = Pic().Offset();
    EditStars([](StarTable& t) {
      for (int r = 0; r < 40; ++r) t.at(r, col::X) += 2000;
    });
    Frames(1);
    QCOMPARE(Pic().Offset(), kept);
    QVERIFY(WhitePixels(Pic().Image()) < 5);  // left behind
  }

  // A left-button drag moves the view with the pointer; a press that goes less than the drag
  // distance is still a click that redraws, and a drag ends following.
  void dragPans_data() {
    QTest::addColumn<QPointF>("to");    // from (100, 100)
    QTest::addColumn<bool>("drags");
    QTest::newRow("right and down") << QPointF(150, 120) << true;
    QTest::newRow("left and up") << QPointF(40, 30) << true;
    QTest::newRow("a shake is a click") << QPointF(103, 101) << false;
  }
  void dragPans() {
    QFETCH(QPointF, to);
    QFETCH(bool, drags);
    NewGalaxy("1");
    EditStars([](StarTable& t) {
      t.at(0, col::X) = 0;
      t.at(0, col::Y) = 0;
    });
    program_->Navigation().FollowAction().setChecked(true);
    QSignalSpy clicked(&Pic(), &SpacePicture::clicked);
    const QPointF from(100, 100);
    Mouse(&Pic(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
    Mouse(&Pic(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, (from + to) / 2);
    Mouse(&Pic(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
    Mouse(&Pic(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
    QCOMPARE(clicked.count(), drags ? 0 : 1);
    QCOMPARE(program_->Navigation().FollowAction().isChecked(), !drags);
    const double w = Pic().width(), h = Pic().height(), zoom = S().Run().Zoom;
    if (!drags) {
      QCOMPARE(Pic().Offset(), PlanOffset{});
      return;
    }
    // The first report starts from the press: the whole way counts.
    const QPointF moved = to - from;
    const PlanOffset offset = Pic().Offset();
    QVERIFY(std::abs(offset.x + moved.x() * zoom / w) < 1e-9);
    QVERIFY(std::abs(offset.y + moved.y() * zoom / h) < 1e-9);
    // The star at the origin went with the pointer.
    const int x = static_cast<int>(w / 2 + moved.x()), y = static_cast<int>(h / 2 + moved.y());
    QCOMPARE(WhitePixels(Pic().Image()), 1);
    QCOMPARE(Pic().Image().pixel(x, y), 0xFFFFFFFFu);
    // A drag with the right button moves nothing.
    Mouse(&Pic(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, from);
    Mouse(&Pic(), QEvent::MouseMove, Qt::NoButton, Qt::RightButton, to + QPointF(50, 50));
    Mouse(&Pic(), QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, to + QPointF(50, 50));
    QCOMPARE(Pic().Offset(), offset);
  }

  // Ctrl+N is New Galaxy and Ctrl+P the Pause box, from each of the three windows.
  void shortcutsFromEveryWindow_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("Galaxy") << "frmGal";
    QTest::newRow("Controls") << "Controls";
    QTest::newRow("3D Viewer") << "frmView";
  }
  void shortcutsFromEveryWindow() {
    QFETCH(QString, window);
    QWidget* w = Get(window);
    Activate(w);
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(S().Status(), RunStatus::Running);
    QVERIFY(S().Run().FrameNo.has_value());
    QVERIFY(dialogs_->questions.empty());  // none over a Ready program
    QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(Get<QCheckBox>("chkPause")->isChecked());
    QCOMPARE(S().Status(), RunStatus::Paused);
    QCOMPARE(Shown("lblHelp"), QString("Simulation paused."));
    QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(!Get<QCheckBox>("chkPause")->isChecked());
    QCOMPARE(S().Status(), RunStatus::Running);
    dialogs_->yesNo = {false};
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);  // over a galaxy: the question
    QCOMPARE(dialogs_->questions.size(), size_t{1});
  }

  // Enter and Return on a focused button press it, as Space does; on a check box they do nothing.
  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("+ with Return") << "cmdZoom(0)" << int(Qt::Key_Return);
    QTest::newRow("- with Enter") << "cmdZoom(1)" << int(Qt::Key_Enter);
    QTest::newRow("New Galaxy with Return") << "cmdGo" << int(Qt::Key_Return);
    QTest::newRow("3D Viewer's + with Return") << "varZoom(0)" << int(Qt::Key_Return);
    QTest::newRow("Space, as before") << "cmdZoom(0)" << int(Qt::Key_Space);
  }
  void enterPressesTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    auto* b = Get<QPushButton>(button);
    Activate(b->window());
    b->setFocus();
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QTest::keyClick(b, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_COMPARE(clicked.count(), 1);
    if (button == "cmdZoom(0)") QCOMPARE(Shown("lblZoom"), QString("Zoom: 0.5"));
    if (button == "cmdZoom(1)") QCOMPARE(Shown("lblZoom"), QString("Zoom: 2"));
    if (button == "cmdGo") QCOMPARE(S().Status(), RunStatus::Running);
    if (button == "varZoom(0)") QCOMPARE(program_->frmView().Cam().CamDist, 1500.0);

    auto* box = Get<QCheckBox>("chkDisp");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    QTest::qWait(150);
    QVERIFY(box->isChecked());
  }

  // Every box, check box, button, counter and disc tells a screen reader its name and what it
  // does; with hover help, that help.
  void everyControlIsNamed() {
    std::map<const QObject*, std::string> help = Controls().HoverHelp();
    help.insert(program_->frmView().HoverHelp().begin(), program_->frmView().HoverHelp().end());
    QList<QWidget*> controls;
    for (QWidget* top : Windows()) {
      for (auto* w : top->findChildren<QLineEdit*>()) controls << w;
      for (auto* w : top->findChildren<QAbstractButton*>()) controls << w;
    }
    for (const char* n : {"lblFrame", "lblSC", "lblHours", "picXY", "picXZ", "picSpace"})
      controls << Get(n);
    QCOMPARE(controls.size(), 6 + 5 + 6 + 2 + 6);  // boxes, check boxes, buttons, + the rest
    for (QWidget* w : controls) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      QVERIFY(a);
      const QString name = a->text(QAccessible::Name), description = a->text(QAccessible::Description);
      QVERIFY2(!name.isEmpty(), qPrintable(w->objectName()));
      QVERIFY2(!description.isEmpty(), qPrintable(w->objectName()));
      const auto it = help.find(w);
      if (it != help.end()) QCOMPARE(description, QString::fromStdString(it->second));
    }
  }

  void namesAreCaptionsOrLabels_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("a box by its label") << "txtSC" << "Stars";
    QTest::newRow("another") << "txtSpread" << "Init Spread";
    QTest::newRow("a button by its caption") << "cmdOpenState" << "Open State";
    QTest::newRow("a check box") << "chkEscapeNull" << "Null Escaped Stars (clean up simulation)";
    QTest::newRow("- by what it does") << "cmdZoom(1)" << "Zoom out";
    QTest::newRow("a counter by its label") << "lblHours" << "Hours";
    QTest::newRow("the snapshot box") << "txtSaveState" << "Snapshot File";
    QTest::newRow("a disc") << "picXZ" << "XZ disc";
    QTest::newRow("the camera's +") << "varZoom(0)" << "Camera closer";
  }
  void namesAreCaptionsOrLabels() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QCOMPARE(QAccessible::queryAccessibleInterface(Get(control))->text(QAccessible::Name), name);
  }

  // A double-click in the snapshot box, or its menu's "Choose…", opens the file dialog in the
  // box's folder; the chosen name goes into the box, Cancel leaves it.
  void snapshotBoxChoosesAFile_data() {
    QTest::addColumn<bool>("menu");
    QTest::addColumn<bool>("accept");
    QTest::newRow("double-click, chosen") << false << true;
    QTest::newRow("double-click, cancelled") << false << false;
    QTest::newRow("Choose…, chosen") << true << true;
  }
  void snapshotBoxChoosesAFile() {
    QFETCH(bool, menu);
    QFETCH(bool, accept);
    QVERIFY(QDir().mkpath("runs"));
    auto* box = Get<QLineEdit>("txtSaveState");
    box->setText("runs/old.txt");
    QString folder = "unset";
    OnModal<QFileDialog>([&](QFileDialog* dialog) {
      folder = dialog->directory().absolutePath();
      if (!accept) {
        dialog->reject();
        return;
      }
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(name);
      name->setText("new.txt");  // typed, as a user would: a name that does not exist yet
      QMetaObject::invokeMethod(dialog, "accept");
    });
    if (menu) {
      QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(box, &e);
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(popup);
      QAction* choose = popup->findChild<QAction*>("chooseSnapshot");
      QVERIFY(choose);
      QCOMPARE(choose->text(), QString::fromUtf8("Choose\u2026"));
      QVERIFY(popup->actions().size() > 2);  // the box's own items stay
      popup->close();
      choose->trigger();
    } else {
      QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    }
    QCOMPARE(folder, QDir::current().absoluteFilePath("runs"));
    QCOMPARE(box->text(), accept ? QString("runs/new.txt") : QString("runs/old.txt"));
  }

  void choiceFolderAndName_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("folder");  // relative to the current folder; "." itself
    QTest::newRow("a plain name") << "snapshot.txt" << ".";
    QTest::newRow("in a folder") << "runs/a.txt" << "runs";
    QTest::newRow("a folder that is not there") << "nowhere/a.txt" << ".";
    QTest::newRow("empty") << "" << ".";
    QTest::newRow("blanks around") << "  runs/a.txt " << "runs";
  }
  void choiceFolderAndName() {
    QFETCH(QString, box);
    QFETCH(QString, folder);
    QVERIFY(QDir().mkpath("runs"));
    QCOMPARE(ChoiceFolder(box), QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
    // What the box gets back: relative inside the current folder, whole outside it.
    QCOMPARE(BoxName(QDir::current().absoluteFilePath("runs/b.txt")), QString("runs/b.txt"));
    QCOMPARE(BoxName(QDir::current().absoluteFilePath("b.txt")), QString("b.txt"));
    const QString outside = QDir::cleanPath(QDir::current().absoluteFilePath("../elsewhere.txt"));
    QCOMPARE(BoxName(outside), outside);
  }
};

QTEST_MAIN(DesktopUserTest)
#include "desktop_user_test.moc"
