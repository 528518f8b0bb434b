// The Replay window offscreen (and once on a real X display): a recorded run opened, the slider
// moved, frames stepped, played and typed, the three windows showing the frame, Carry on from
// here; every frame checked against batch mode's snapshot and picture of that frame.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include "app/batch.h"
#include "run/series.h"
#include "tests/ui/window_test_helpers.h"
#include "ui/galaxy_window.h"
#include "ui/replay_window.h"
#include "ui/space_picture.h"

using namespace galaxy;
using namespace galaxy::testing;

namespace {

int Batch(std::vector<std::string> args) {
  args.insert(args.begin(), "--batch");
  std::ostringstream out, err;
  const int status = RunBatch(args, out, err);
  if (status != 0) qWarning("%s", err.str().c_str());
  return status;
}

const std::vector<std::string> Galaxy = {"--stars", "300", "--seed", "5", "--spread", "300"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Batch mode's snapshot of the uninterrupted run at `frame`.
std::string BatchFrame(std::int64_t frame) {
  if (Batch(With({"--frames", std::to_string(frame), "--save", "ref.txt", "--quiet"}, Galaxy)) != 0) return "";
  return FileText("ref.txt");
}

}  // namespace

class ReplayWindowTest : public ProgramTest {
  Q_OBJECT

  ReplayWindow& R() { return *program_->Replay(); }
  bool Shows(std::int64_t frame) { return R().ShownFrame() == frame && !R().Busy(); }
  std::string ShownSnapshot() { return ReplayFrame::From(R().ShownStars(), *R().ShownFrame()).Snapshot(); }

  void OpenRecordedRun() {
    QCOMPARE(Batch(With({"--frames", "160", "--save", "run.txt", "--save-every", "50", "--quiet"}, Galaxy)), 0);
    program_->OpenRun("run.txt");
    QVERIFY(program_->Replay());
    QTRY_VERIFY_WITH_TIMEOUT(Shows(0), 10000);
  }

 private slots:
  void initTestCase() { SetUpApplication(); }
  void init() { StartProgram(); }
  void cleanup() { EndProgram(); }

  void openRunIsInThePicturesMenuAndOnCtrlO() {
    QAction& open = program_->OpenRunAction();
    QCOMPARE(open.text(), QString::fromUtf8("Open Run\u2026"));
    QCOMPARE(open.shortcut(), QKeySequence(QKeySequence::Open));
    QVERIFY(program_->frmGal().picSpace().actions().contains(&open));
    QCOMPARE(program_->frmGal().picSpace().contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(Controls().actions().contains(&open));
    // The chooser's name is opened; a file that is no run is told and opens nothing.
    program_->SetRunChooser([] { return std::optional<std::string>("nothing.txt"); });
    open.trigger();
    QVERIFY(!program_->Replay());
    QCOMPARE(dialogs_->messages.back(),
             std::string("\"nothing.txt\" is no recorded run: there is no state file \"nothing.txt.state\" "
                         "beside it (a run records one with --save FILE --save-every F)."));
  }

  // Ctrl+O opens a run from each of the three windows.
  void ctrlOFromEveryWindow() {
    QCOMPARE(Batch(With({"--frames", "20", "--save", "run.txt", "--save-every", "10", "--quiet"}, Galaxy)), 0);
    program_->SetRunChooser([] { return std::optional<std::string>("run.txt"); });
    for (QWidget* w : Windows()) {
      w->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(w));
      QTest::keyClick(w, Qt::Key_O, Qt::ControlModifier);
      QVERIFY2(program_->Replay(), qPrintable(w->objectName()));
      QTRY_VERIFY_WITH_TIMEOUT(Shows(0), 10000);
      R().close();
      QTRY_VERIFY_WITH_TIMEOUT(!program_->Replay(), 5000);
    }
  }

  // The slider moved: the frame is the run's, in the Replay window, the counters and the
  // Galaxy picture, which is the picture batch mode draws of that frame.
  void sliderPictureIsTheBatchPicture() {
    OpenRecordedRun();
    QVERIFY(R().windowTitle().contains("Replay"));
    QVERIFY(R().isVisible());
    QCOMPARE(R().sldFrame().maximum(), 160);
    R().sldFrame().setFocus();
    R().sldFrame().setValue(117);
    QTRY_VERIFY_WITH_TIMEOUT(Shows(117), 10000);
    QCOMPARE(ShownSnapshot(), BatchFrame(117));
    QCOMPARE(Shown("lblFrame"), QString("117"));
    QCOMPARE(Shown("lblSC"), QString("300"));
    QCOMPARE(program_->frmGal().SuggestedPictureName(), QString("galaxy-117.png"));
    const QImage shown = program_->frmGal().picSpace().Image().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(Batch({"--replay", "run.txt", "--at", "117", "--picture", "frame.png", "--picture-size",
                    std::to_string(shown.width()), "--quiet"}), 0);
    const QImage batch = QImage("frame.png").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), batch.size());
    QVERIFY(shown == batch);
    QVERIFY(WhitePixels(shown) > 0);
  }

  // A new position cancels the work for the old one; stepping, playing and typing reach the
  // frames asked for, exactly.
  void stepsPlayAndTypedFrames() {
    OpenRecordedRun();
    R().sldFrame().setValue(149);
    R().sldFrame().setValue(48);
    QTRY_VERIFY_WITH_TIMEOUT(Shows(48), 10000);
    QCOMPARE(ShownSnapshot(), BatchFrame(48));
    R().cmdStep_Click(1);
    QTRY_VERIFY_WITH_TIMEOUT(Shows(49), 10000);
    R().cmdStep_Click(-1);
    R().cmdStep_Click(-1);  // asked before the first is shown: the newer wins
    QTRY_VERIFY_WITH_TIMEOUT(Shows(47), 10000);
    QCOMPARE(R().sldFrame().value(), 47);

    R().txtPace().setValue(200);
    R().Play(-1);
    QTRY_VERIFY_WITH_TIMEOUT(R().ShownFrame() <= 40, 10000);
    R().Play(0);
    QTRY_VERIFY_WITH_TIMEOUT(!R().Busy(), 10000);
    const std::int64_t stopped = *R().ShownFrame();
    QCOMPARE(ShownSnapshot(), BatchFrame(stopped));
    R().Play(1);
    QTRY_VERIFY_WITH_TIMEOUT(R().ShownFrame() >= 55, 10000);
    R().Play(0);

    R().txtFrame().setText("133");
    QTest::keyClick(&R().txtFrame(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(Shows(133), 10000);
    QCOMPARE(ShownSnapshot(), BatchFrame(133));
    R().txtFrame().setText("161");
    R().cmdGoTo_Click();
    QCOMPARE(R().lblStatus().text(), QString("\"161\" is not a frame of this run: give a whole number from 0 to 160."));
    QCOMPARE(*R().ShownFrame(), 133);
  }

  // The frame shown becomes the live galaxy, after Open State's question and hours, and runs on
  // as the run did.
  void carryOnFromHere() {
    SetText("txtSC", "12");
    Click("cmdGo");
    Timer("tmrGo")->stop();
    OpenRecordedRun();
    R().sldFrame().setValue(70);
    QTRY_VERIFY_WITH_TIMEOUT(Shows(70), 10000);
    dialogs_->yesNo = {false};
    R().cmdCarryOn().click();
    QCOMPARE(dialogs_->questions.back(),
             std::string("Really load this galaxy state and forget about the current galaxy?"));
    QCOMPARE(LastRow(S().Stars().lastStar) + 1, 12);  // No: nothing changed
    QVERIFY(program_->Replay());

    dialogs_->yesNo = {true};
    dialogs_->input = {std::string("1.5")};
    R().cmdCarryOn().click();
    Timer("tmrGo")->stop();  // the frames run on at once; counted by hand here
    QCOMPARE(S().Run().FrameNo, std::optional<std::int64_t>(70));
    QCOMPARE(S().Run().Hours, 1.5);
    QVERIFY(S().FramesOn());
    QTRY_VERIFY_WITH_TIMEOUT(!program_->Replay(), 5000);
    Frames(9);
    QVERIFY(S().SaveState("live.txt").ok());
    QCOMPARE(FileText("live.txt"), BatchFrame(79));
    QCOMPARE(Shown("lblFrame"), QString("79"));
  }

  // A long stretch shows its progress while the window goes on taking events; the frame comes
  // out as the run's all the same.
  void progressWhileComputing() {
    const std::vector<std::string> big = {"--stars", "2500", "--seed", "9"};
    QCOMPARE(Batch(With({"--frames", "120", "--save", "big.txt", "--save-every", "100", "--quiet"}, big)), 0);
    program_->OpenRun("big.txt");
    QTRY_VERIFY_WITH_TIMEOUT(Shows(0), 10000);
    R().sldFrame().setValue(99);
    QTRY_VERIFY_WITH_TIMEOUT(R().prgWork().isVisible(), 10000);
    QVERIFY(R().prgWork().format().startsWith("frame 99: "));
    QVERIFY(R().prgWork().maximum() == 99);
    QVERIFY(R().Busy());
    // 99 frames of 2500 stars: well under a second here, half a minute under AddressSanitizer on
    // two busy cores.
    QTRY_VERIFY_WITH_TIMEOUT(Shows(99), 120000);
    QVERIFY(!R().prgWork().isVisible());
    QCOMPARE(Batch(With({"--frames", "99", "--save", "ref.txt", "--quiet"}, big)), 0);
    QCOMPARE(ShownSnapshot(), FileText("ref.txt"));
  }

  // Closing the Replay window gives the windows back to the live galaxy.
  void closingGivesTheWindowsBack() {
    SetText("txtSC", "7");
    Click("cmdGo");
    Timer("tmrGo")->stop();
    Frames(3);
    Timer("tmrGo")->stop();  // each frame by hand starts it again
    OpenRecordedRun();
    QCOMPARE(Shown("lblSC"), QString("300"));
    R().close();
    QTRY_VERIFY_WITH_TIMEOUT(!program_->Replay(), 5000);
    QCOMPARE(Shown("lblSC"), QString("7"));
    QCOMPARE(Shown("lblFrame"), QString("3"));
    QVERIFY(program_->frmGal().isVisible());
  }
};

QTEST_MAIN(ReplayWindowTest)
#include "replay_window_test.moc"
