// What a desktop user does first, offscreen: resizing the Galaxy window while a window manager
// drags it, maximise and restore, saving and copying the picture, how frames are drawn, and how
// wide the message boxes are.
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/star_table.h"
#include "tests/ui/window_test_helpers.h"
#include "ui/dialogs.h"
#include "ui/mod_main.h"
#include "ui/galaxy_window.h"
#include "ui/space_picture.h"
#include "views/twips.h"
#include "ui/window_style.h"

using namespace galaxy;
using namespace galaxy::testing;

namespace {

// Stars at the given world points, drawn on the window's picture as the plan view draws them.
void Draw(GalaxyWindow& gal, std::initializer_list<std::pair<double, double>> points) {
  auto stars = std::make_unique<StarTable>();
  stars->lastStar = static_cast<double>(points.size()) - 1;
  int row = 0;
  for (auto [x, y] : points) {
    stars->at(row, col::X) = x;
    stars->at(row, col::Y) = y;
    ++row;
  }
  gal.picSpace().DrawPlan(*stars, RunState{});
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<GalaxyWindow> gal_;
  bool held_ = false;  // a mouse button down on the screen, as the window manager drags

  int Outer(int twips) { return Px(twips) - (gal_->frameGeometry().width() - gal_->width()); }

 private slots:
  void initTestCase() { SetUpApplication(); }

  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(dir_->path()));
    held_ = false;
    gal_ = std::make_unique<GalaxyWindow>();
    gal_->SetButtonsHeld([this] { return held_; });
    gal_->show();
    QVERIFY(QTest::qWaitForWindowExposed(gal_.get()));
  }

  void cleanup() {
    gal_.reset();
    dir_.reset();
  }

  // The window manager ignores a size asked for during its drag: the rule waits for the button.
  void ruleWaitsForTheDragToEnd() {
    held_ = true;
    gal_->resize(Outer(9000), 100);  // where the drag leaves it
    QTest::qWait(200);
    QCOMPARE(gal_->height(), 100);  // nothing asked while the button is down
    QCOMPARE(gal_->picSpace().geometry(), QRect(0, 0, Px(8800), Px(8800)));  // square already
    held_ = false;
    QTRY_COMPARE_WITH_TIMEOUT(gal_->frameGeometry().height(), Px(9300), 2000);
    QCOMPARE(gal_->picSpace().geometry(), QRect(0, 0, Px(8800), Px(8800)));
  }

  void ruleAtOnceWithoutADrag() {
    gal_->resize(Outer(6000), 50);
    QCOMPARE(gal_->frameGeometry().height(), Px(6300));
  }

  void restoreGivesTheEarlierSizeBack() {
    gal_->resize(Outer(6000), 50);
    const QSize normal = gal_->size();
    gal_->showMaximized();
    QTRY_VERIFY(gal_->windowState() & Qt::WindowMaximized);
    QTRY_VERIFY(gal_->size() != normal);
    // The system's size now: the picture is the largest square the margins leave.
    const auto largest = [&] {
      const QRect outer = gal_->frameGeometry();
      const int side = std::min(outer.width() - Px(200), outer.height() - Px(500));
      return QRect(0, 0, side, side);
    };
    QTRY_COMPARE(gal_->picSpace().geometry(), largest());
    gal_->showNormal();
    QTRY_COMPARE(gal_->size(), normal);
    QCOMPARE(gal_->frameGeometry().height(), Px(6300));
    QCOMPARE(gal_->picSpace().geometry(), QRect(0, 0, Px(5800), Px(5800)));
  }

  void suggestedName_data() {
    QTest::addColumn<bool>("hooked");
    QTest::addColumn<std::optional<long long>>("frame");
    QTest::addColumn<QString>("name");
    QTest::newRow("not wired") << false << std::optional<long long>{} << "galaxy.png";
    QTest::newRow("before the first galaxy") << true << std::optional<long long>{} << "galaxy.png";
    QTest::newRow("frame 0") << true << std::optional<long long>{0} << "galaxy-0.png";
    QTest::newRow("frame 1234567") << true << std::optional<long long>{1234567}
                                   << "galaxy-1234567.png";
  }
  void suggestedName() {
    QFETCH(bool, hooked);
    QFETCH(std::optional<long long>, frame);
    QFETCH(QString, name);
    if (hooked) gal_->SetFrameNumber([frame] { return frame; });
    QCOMPARE(gal_->SuggestedPictureName(), name);
  }

  // Ctrl+S, the file dialog in the current folder with the suggested name, Enter: the PNG holds
  // the picture as it was when asked for, whatever frames drew while the dialog was open.
  void ctrlSSavesThePictureAsShown() {
    gal_->SetFrameNumber([] { return std::optional<std::int64_t>{42}; });  // as RunState::FrameNo
    Draw(*gal_, {{0, 0}, {100, -200}, {-250, 249}});
    const QImage shown = gal_->picSpace().Image().copy();
    QCOMPARE(WhitePixels(shown), 3);
    QString directory, selected;
    OnModal<QFileDialog>([&](QFileDialog* dialog) {
      directory = dialog->directory().absolutePath();
      selected = dialog->selectedFiles().value(0);
      Draw(*gal_, {{1, 1}});  // the next frame
      QTest::keyClick(dialog, Qt::Key_Return);
    });
    gal_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(gal_.get()));
    QTest::keyClick(gal_.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(directory, QDir::currentPath());
    QCOMPARE(selected, QDir::current().absoluteFilePath("galaxy-42.png"));
    const QImage saved("galaxy-42.png");
    QCOMPARE(saved.size(), QSize(gal_->picSpace().width(), gal_->picSpace().width()));
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), shown);
  }

  void saveFailureIsReported() {
    QString message;
    OnModal<QFileDialog>([&](QFileDialog* dialog) {
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(name);
      name->setText(dir_->filePath("no/such/folder/p.png"));  // typed, as a user would
      OnModal<QMessageBox>([&](QMessageBox* box) {
        message = box->text();
        box->close();
      });
      QMetaObject::invokeMethod(dialog, "accept");
    });
    gal_->SavePictureAction().trigger();
    QVERIFY2(message.startsWith("Cannot write the picture \"" + dir_->filePath("no/such/folder/p.png")),
             qPrintable(message));
    QVERIFY(!QFile::exists(dir_->filePath("p.png")));
  }

  void rightClickMenuSavesAndCopies() {
    SpacePicture& pic = gal_->picSpace();
    QCOMPARE(pic.contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList texts;
    for (QAction* a : pic.actions()) texts << a->text();
    QCOMPARE(texts, QStringList({QString::fromUtf8("Save Picture\u2026"), "Copy Picture"}));
    QCOMPARE(gal_->SavePictureAction().shortcut(), QKeySequence(QKeySequence::Save));

    QSignalSpy clicked(&pic, &SpacePicture::clicked);
    QTest::mouseClick(&pic, Qt::RightButton);
    QCOMPARE(clicked.count(), 0);  // the menu's button is not picSpace_Click

    Draw(*gal_, {{0, 0}, {300, 300}});
    gal_->CopyPictureAction().trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), pic.Image());
    QCOMPARE(WhitePixels(copied), 2);
  }

  // A frame's border runs through the middle of its caption, with a gap for it, and above the
  // controls that the layout places a caption's height down. Rows are the Controls window's frames:
  // their size and where their first control begins, in twips.
  void framesLeaveTheirControlsClear_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("frame");     // twips
    QTest::addColumn<QRect>("controls");  // twips, the first control's top to the last one's end
    QTest::newRow("New Galaxy") << "New Galaxy" << QRect(0, 0, 2655, 1695) << QRect(120, 240, 2415, 1245);
    QTest::newRow("Data Save Options")
        << "Data Save Options" << QRect(0, 0, 2655, 1935) << QRect(120, 360, 2415, 1365);
    QTest::newRow("Controls") << "Controls" << QRect(0, 0, 2175, 3735) << QRect(120, 240, 1935, 2775);
    QTest::newRow("Data") << "Data" << QRect(0, 0, 1935, 3735) << QRect(120, 240, 1695, 3255);
  }
  void framesLeaveTheirControlsClear() {
    QFETCH(QString, caption);
    QFETCH(QRect, frame);
    QFETCH(QRect, controls);
    QGroupBox box(caption);
    box.resize(Px(frame.width()), Px(frame.height()));
    const QRect inside(Px(controls.left()), Px(controls.top()), Px(controls.width()),
                       Px(controls.height()));
    const QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = image.pixel(image.width() / 2, 1);  // above the border
    const auto drawn = [&](int x, int y) { return image.pixel(x, y) != background; };

    // The top border: the first row drawn right of the caption.
    const int right = image.width() - 6;
    int top = 0;
    while (top < image.height() && !drawn(right, top)) ++top;
    // The caption's ink: what is drawn above the controls, apart from the border itself.
    int inkTop = image.height(), inkBottom = -1, inkLeft = image.width(), inkRight = -1;
    for (int y = 0; y < Px(controls.top()); ++y)
      for (int x = 6; x < image.width() - 6; ++x)
        if (drawn(x, y) && y != top) {
          inkTop = std::min(inkTop, y);
          inkBottom = std::max(inkBottom, y);
          inkLeft = std::min(inkLeft, x);
          inkRight = std::max(inkRight, x);
        }
    QVERIFY2(inkTop < top && top < inkBottom,
             qPrintable(QString("border at %1, caption %2 to %3").arg(top).arg(inkTop).arg(inkBottom)));
    QVERIFY2(!drawn(inkLeft - 1, top) && !drawn(inkRight + 1, top), "no gap in the border for the caption");
    QVERIFY2(inkBottom < inside.top(), "the caption reaches into the controls");
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x)
        QVERIFY2(!drawn(x, y), qPrintable(QString("a line at %1, %2 among the controls").arg(x).arg(y)));
  }

  void messageBoxesShowTheCaptionInFull_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("message") << 0;
    QTest::newRow("question") << 1;
    QTest::newRow("input") << 2;
  }
  void messageBoxesShowTheCaptionInFull() {
    QFETCH(int, kind);
    int width = 0;
    QString title = "unset";
    OnModal<QDialog>([&](QDialog* box) {
      width = box->frameGeometry().width();
      title = box->windowTitle();
      box->close();
    });
    QtDialogs dialogs;
    if (kind == 0) dialogs.Message(nullptr, "x");
    if (kind == 1) dialogs.YesNo(nullptr, "?");
    if (kind == 2) dialogs.Input(nullptr, "h");
    QVERIFY2(width >= CaptionWidth(), qPrintable(QString::number(width)));
    QCOMPARE(title, QString());  // no title of its own: the caption shows the program's name
  }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
