// Closing and saving as a desktop user meets them, offscreen: the close question's three
// answers and Ctrl+Q, Save State's question before replacing a file and what saving says in the
// help line, Open State of a file without a complete star, and the close question's own box.
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QtTest>

#include "tests/ui/window_test_helpers.h"
#include "ui/dialogs.h"
#include "ui/galaxy_window.h"
#include "ui/texts.h"

using namespace galaxy;
using namespace galaxy::testing;

Q_DECLARE_METATYPE(galaxy::CloseAnswer)

namespace {

void Write(const char* name, const std::string& text) {
  std::ofstream f(name, std::ios::binary);
  f << text;
}

// A snapshot of another run: one star, whatever its numbers.
const std::string OtherRun = "1/2/3/4/5/6/\r\n";

}  // namespace

class ClosingAndSavingTest : public ProgramTest {
  Q_OBJECT

  QTimer* FrameTimer() { return Timer("tmrGo"); }
  void NewGalaxy() {
    Controls().cmdGo_Click();
    FrameTimer()->stop();
  }
  QString HelpLine() { return Shown("lblHelp"); }

 private slots:
  void initTestCase() { SetUpApplication(); }
  void init() {
    StartProgram([](ScriptedDialogs& d) { d.inputOnceEmpty = "0"; });
  }
  void cleanup() { EndProgram(); }

  // The close question's answers, over a galaxy never saved. The snapshot box names a new file,
  // one of another run (replaced or not), or a folder that does not exist.
  void closeAnswers_data() {
    QTest::addColumn<CloseAnswer>("answer");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("otherRunThere");  // kept.txt holds another run's snapshot
    QTest::addColumn<QList<bool>>("replace");  // the answers to the replace question
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("saved");           // kept.txt holds this galaxy afterwards
    QTest::addColumn<int>("messages");
    QTest::newRow("Cancel") << CloseAnswer::Cancel << "kept.txt" << false << QList<bool>{} << false << false << 0;
    QTest::newRow("Quit without saving") << CloseAnswer::Quit << "kept.txt" << false << QList<bool>{} << true << false << 0;
    QTest::newRow("Save to a new file") << CloseAnswer::Save << "kept.txt" << false << QList<bool>{} << true << true << 0;
    QTest::newRow("Save over another run, replaced") << CloseAnswer::Save << "kept.txt" << true << QList<bool>{true} << true << true << 0;
    QTest::newRow("Save over another run, kept") << CloseAnswer::Save << "kept.txt" << true << QList<bool>{false} << false << false << 0;
    QTest::newRow("Save that fails") << CloseAnswer::Save << "no/such/folder/kept.txt" << false << QList<bool>{} << false << false << 1;
  }
  void closeAnswers() {
    QFETCH(CloseAnswer, answer);
    QFETCH(QString, box);
    QFETCH(bool, otherRunThere);
    QFETCH(QList<bool>, replace);
    QFETCH(bool, ends);
    QFETCH(bool, saved);
    QFETCH(int, messages);
    if (otherRunThere) Write("kept.txt", OtherRun);
    NewGalaxy();
    Frames(3);
    SetText("txtSaveState", box);
    dialogs_->close = {answer};
    for (bool r : replace) dialogs_->yesNo.push_back(r);
    QSignalSpy closed(program_.get(), &MainModule::closed);
    const bool accepted = program_->frmGal().close();
    QCOMPARE(accepted, ends);
    QCOMPARE(closed.count(), ends ? 1 : 0);
    QCOMPARE(dialogs_->questions.front(), std::string("Really quit and forget this galaxy? It has never been saved."));
    QCOMPARE(dialogs_->replaceQuestions.size(), static_cast<size_t>(replace.size()));
    QCOMPARE(dialogs_->messages.size(), static_cast<size_t>(messages));
    if (messages) QVERIFY(dialogs_->messages[0].starts_with("Cannot save the galaxy to \"no/such/folder/kept.txt\""));
    const std::string kept = FileText("kept.txt");
    if (saved) {
      QCOMPARE(QString::fromStdString(kept).count('/'), 20 * 6);
      QCOMPARE(HelpLine(), QString("Saved frame 3 to kept.txt."));
    } else {
      QCOMPARE(kept, otherRunThere ? OtherRun : std::string());
    }
    // Kept running: every window still there and the frames still go.
    if (!ends) {
      for (QWidget* top : Windows()) QVERIFY(top->isVisible());
      QVERIFY(S().Unsaved());
    }
  }

  // Ctrl+Q in any window is that window's close button: the question first when a galaxy would
  // be lost, at once otherwise.
  void ctrlQCloses_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("galaxy");
    for (const char* w : {"frmGal", "Controls", "frmView"}) {
      QTest::addRow("%s, nothing to lose", w) << w << false;
      QTest::addRow("%s, a galaxy", w) << w << true;
    }
  }
  void ctrlQCloses() {
    QFETCH(QString, window);
    QFETCH(bool, galaxy);
    if (galaxy) NewGalaxy();
    QWidget* w = Get(window);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    dialogs_->close = {CloseAnswer::Cancel};
    QSignalSpy closed(program_.get(), &MainModule::closed);
    QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(dialogs_->questions.size(), size_t{galaxy ? 1u : 0u});
    QCOMPARE(closed.count(), galaxy ? 0 : 1);  // Cancel keeps it; nothing to lose ends it
    QCOMPARE(w->isVisible(), galaxy);
  }

  // Save State asks before replacing a file that this galaxy was neither opened from nor last
  // saved to; No changes nothing. Steps: n New Galaxy, f a frame, s Save State (Yes if asked),
  // k Save State answered No, o Open State of the box's file, e Save State to else.txt, w another
  // run's snapshot written to the box's file behind the program's back.
  void replaceQuestion_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("help");  // the help line at the end
    QTest::newRow("a new file") << "nffs" << 0 << "Saved frame 2 to kept.txt.";
    QTest::newRow("another run's file, replaced") << "wnffs" << 1 << "Saved frame 2 to kept.txt.";
    QTest::newRow("another run's file, kept") << "wnffk" << 1 << "Ready.";
    QTest::newRow("saved there before") << "nfsfs" << 0 << "Saved frame 2 to kept.txt.";
    QTest::newRow("opened from there") << "nfsnofs" << 0 << "Saved frame 1 to kept.txt.";
    QTest::newRow("a new galaxy over its own save") << "nfsnfs" << 1 << "Saved frame 1 to kept.txt.";
    QTest::newRow("opened from there, saved elsewhere") << "nfsnoefs" << 0 << "Saved frame 1 to kept.txt.";
    QTest::newRow("saved there, then elsewhere") << "nfsefs" << 1 << "Saved frame 2 to kept.txt.";
    QTest::newRow("before any galaxy") << "ws" << 1 << "Saved frame 0 to kept.txt.";
  }
  void replaceQuestion() {
    QFETCH(QString, steps);
    QFETCH(int, asked);
    QFETCH(QString, help);
    SetText("txtSaveState", "kept.txt");
    for (QChar step : steps) {
      switch (step.toLatin1()) {
        case 'n': NewGalaxy(); break;
        case 'f': Frames(1); break;
        case 'w': Write("kept.txt", OtherRun); break;
        case 's': dialogs_->yesNo.push_back(true); Controls().cmdSaveState_Click(); break;
        case 'k': dialogs_->yesNo.push_back(false); Controls().cmdSaveState_Click(); break;
        case 'o': Controls().cmdOpenState_Click(); FrameTimer()->stop(); break;
        case 'e':
          SetText("txtSaveState", "else.txt");
          Controls().cmdSaveState_Click();
          SetText("txtSaveState", "kept.txt");
          break;
      }
      // The question asked at a step is the replace question only where that step saved.
      if (step != 's' && step != 'k') dialogs_->replaceQuestions.clear();
      if (step == 's' || step == 'k') dialogs_->yesNo.clear();
      if (step == 'n' || step == 'o') dialogs_->questions.clear();
    }
    QCOMPARE(dialogs_->replaceQuestions.size(), static_cast<size_t>(asked));
    if (asked) QCOMPARE(dialogs_->replaceQuestions.back(), std::string("kept.txt exists. Replace it?"));
    QCOMPARE(HelpLine(), help);
    if (steps.endsWith('k')) QCOMPARE(FileText("kept.txt"), OtherRun);
    QVERIFY(dialogs_->messages.empty());
  }

  // A folder is no file to replace: Save State itself refuses it, without the question.
  void folderIsRefusedWithoutTheQuestion() {
    QVERIFY(QDir().mkdir("folder"));
    NewGalaxy();
    SetText("txtSaveState", "folder");
    Controls().cmdSaveState_Click();
    QVERIFY(dialogs_->replaceQuestions.empty());
    QCOMPARE(dialogs_->messages.size(), size_t{1});
    QVERIFY(dialogs_->messages[0].starts_with("Cannot save the galaxy to \"folder\""));
    QCOMPARE(HelpLine(), QString("Ready."));
  }

  // Open State of a file that holds no complete star empties the galaxy and says so.
  void openWithoutACompleteStar_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("help");
    QTest::newRow("five fields") << "1/2/3/4/5/" << "empty.txt holds no complete star: the galaxy is empty.";
    QTest::newRow("a line end only") << "\r\n" << "empty.txt holds no complete star: the galaxy is empty.";
    QTest::newRow("one star") << "1/2/3/4/5/6/" << "Ready.";
  }
  void openWithoutACompleteStar() {
    QFETCH(QString, content);
    QFETCH(QString, help);
    Write("empty.txt", content.toStdString());
    SetText("txtSaveState", "empty.txt");
    Controls().tmrHelp_Timer();
    Controls().cmdOpenState_Click();
    QVERIFY(dialogs_->messages.empty());
    QCOMPARE(HelpLine(), help);
  }

  // Ctrl+S tells in the help line what it saved, the frame it shows and the file.
  void ctrlSSays() {
    NewGalaxy();
    Frames(4);
    OnModal<QFileDialog>([](QFileDialog* d) { QTest::keyClick(d, Qt::Key_Return); });
    QAction& save = program_->frmGal().SavePictureAction();
    save.trigger();
    QVERIFY(QFile::exists("galaxy-4.png"));
    QCOMPARE(HelpLine(), QString("Saved the picture of frame 4 to galaxy-4.png."));
  }

  // The close question's own box: the desktop's three buttons, and Enter and Escape both Cancel.
  void closeQuestionBox_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("press");  // a button to click instead of a key
    QTest::addColumn<CloseAnswer>("answer");
    QTest::newRow("Enter") << int(Qt::Key_Return) << "" << CloseAnswer::Cancel;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << "" << CloseAnswer::Cancel;
    QTest::newRow("Save") << 0 << "Save" << CloseAnswer::Save;
    QTest::newRow("Quit without saving") << 0 << "Quit without saving" << CloseAnswer::Quit;
    QTest::newRow("Cancel") << 0 << "Cancel" << CloseAnswer::Cancel;
  }
  void closeQuestionBox() {
    QFETCH(int, key);
    QFETCH(QString, press);
    QFETCH(CloseAnswer, answer);
    QStringList buttons;
    QString preset;
    OnModal<QMessageBox>([&](QMessageBox* box) {
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
      preset = box->defaultButton() ? box->defaultButton()->text() : QString();
      if (key) {
        QTest::keyClick(box, Qt::Key(key));
        return;
      }
      for (QAbstractButton* b : box->buttons())
        if (b->text() == press) b->click();
    });
    QtDialogs real;
    const CloseAnswer got = real.SaveOrQuit(&Controls(), "Really quit and forget this galaxy?");
    buttons.sort();
    QCOMPARE(buttons, QStringList({"Cancel", "Quit without saving", "Save"}));
    QCOMPARE(preset, QString("Cancel"));
    QCOMPARE(got, answer);
  }
};

QTEST_MAIN(ClosingAndSavingTest)
#include "closing_and_saving_test.moc"
