#include "ui/galaxy_window.h"

#include <QAction>
#include <QEvent>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMargins>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "views/plan_view.h"
#include "ui/live_labels.h"
#include "ui/raster_image.h"
#include "views/render.h"
#include "ui/snapshot_choice.h"
#include "ui/space_picture.h"
#include "ui/texts.h"
#include "views/twips.h"
#include "ui/window_style.h"
#include "ui/x11_frame.h"

namespace galaxy {
namespace {

constexpr int DragPollInterval = 50;  // ms

constexpr Qt::WindowStates SystemSized =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

}  // namespace

GalaxyWindow::GalaxyWindow() : QWidget(nullptr, Qt::Window), dragEnd_(this) {
  setObjectName("frmGal");
  setWindowTitle("Galaxy");
  MakeFrame(this);
  picSpace_ = new SpacePicture(this);
  picSpace_->setGeometry(0, 0, Px(6780), Px(4215));

  savePicture_ = new QAction(QString::fromUtf8("Save Picture\u2026"), this);
  savePicture_->setObjectName("savePicture");
  savePicture_->setShortcut(QKeySequence::Save);
  connect(savePicture_, &QAction::triggered, this, &GalaxyWindow::SavePictureAs);
  copyPicture_ = new QAction("Copy Picture", this);
  copyPicture_->setObjectName("copyPicture");
  copyPicture_->setShortcut(QKeySequence::Copy);
  connect(copyPicture_, &QAction::triggered, this, &GalaxyWindow::CopyPicture);
  // On the picture, so that its right-click menu lists them; their keys work in the whole window.
  picSpace_->addAction(savePicture_);
  picSpace_->addAction(copyPicture_);
  picSpace_->setContextMenuPolicy(Qt::ActionsContextMenu);

  buttonsHeld_ = [this] { return ScreenButtonsHeld(*this); };
  dragEnd_.setInterval(DragPollInterval);
  connect(&dragEnd_, &QTimer::timeout, this, [this] {
    if (buttonsHeld_()) return;
    dragEnd_.stop();
    Form_Resize();
  });

  frameWatch_ = WatchFrame(*this, [this] {
    serverFrame_ = ServerFrame(*this);
    Form_Resize();
  });
  resize(Px(GalaxyStartWidth), Px(10095));
}

GalaxyWindow::~GalaxyWindow() = default;

void GalaxyWindow::SetFrameNumber(std::function<std::optional<long long>()> frameNumber) {
  frameNumber_ = std::move(frameNumber);
}

void GalaxyWindow::SetButtonsHeld(std::function<bool()> buttonsHeld) {
  buttonsHeld_ = std::move(buttonsHeld);
}

void GalaxyWindow::resizeEvent(QResizeEvent*) { Form_Resize(); }

// The window manager adds its border after the first resize; the rule measures the outer size,
// so it is applied again once that border is known. When nothing changed it changes nothing.
void GalaxyWindow::moveEvent(QMoveEvent*) { Form_Resize(); }

void GalaxyWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    const bool restored = (before & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
                          !(windowState() & SystemSized);
    // Restored, the window still has the maximised size when it hears of it: the rule applied to
    // that would keep the screen's width and leave the window taller than the screen.
    if (restored && normalSize_.isValid()) {
      resize(normalSize_);
    } else {
      Form_Resize();
    }
  }
  QWidget::changeEvent(event);
}

void GalaxyWindow::Form_Resize() {
  const QRect qtOuter = frameGeometry();
  const QMargins frame = serverFrame_.value_or(
      QMargins(geometry().left() - qtOuter.left(), geometry().top() - qtOuter.top(),
               qtOuter.right() - geometry().right(), qtOuter.bottom() - geometry().bottom()));
  const int borderW = frame.left() + frame.right();
  const int borderH = frame.top() + frame.bottom();
  const int outerWidth = width() + borderW;

  if (windowState() & SystemSized) {
    // The system owns the size now: the picture becomes the largest square that the same
    // margins leave, and the window keeps the size it was given.
    const int side = std::max(1, std::min(width() + borderW - Px(GalaxyMargin),
                                          height() + borderH - Px(GalaxyExtraHeight + GalaxyMargin)));
    picSpace_->setGeometry(0, 0, side, side);
    return;
  }
  const GalaxyLayout rule = ResizeRule(Twips(outerWidth));
  picSpace_->setGeometry(0, 0, Px(rule.pictureWidth), Px(rule.pictureHeight));
  const int clientHeight = Px(rule.windowHeight) - borderH;
  if (height() == clientHeight) {
    normalSize_ = size();
    return;
  }
  // While the window manager drags the border it ignores the size asked for, or answers it with
  // its own size again: ask once the button is let go.
  if (buttonsHeld_()) {
    if (!dragEnd_.isActive()) dragEnd_.start();
    return;
  }
  resize(width(), clientHeight);
}

QString GalaxyWindow::SuggestedPictureName() const {
  const std::optional<long long> frame = frameNumber_ ? frameNumber_() : std::nullopt;
  return frame ? QString("galaxy-%1.png").arg(*frame) : QString("galaxy.png");
}

void GalaxyWindow::SavePictureAs() {
  // A copy of the frame asked for: frames go on while the dialog is open, and the next one
  // draws on a picture of its own.
  const QImage shown = picSpace_->Image();
  QFileDialog dialog(this, "Save Picture");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter("PNG images (*.png)");
  dialog.setDefaultSuffix("png");
  dialog.setDirectory(pictureFolder_.isEmpty() ? QDir::currentPath() : pictureFolder_);
  dialog.selectFile(SuggestedPictureName());
  FitColumns(dialog);
  // The frame asked for, not whichever frame runs when the dialog closes.
  const std::optional<long long> frame = frameNumber_ ? frameNumber_() : std::nullopt;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  pictureFolder_ = QFileInfo(path).absolutePath();
  if (const Result<> written = WritePng(QFile::encodeName(path).toStdString(), RasterOf(shown));
      !written.ok()) {
    ShowMessage(this, QString::fromStdString(written.First().message));
    return;
  }
  if (helpLine_) helpLine_(SavedPictureText(frame, BoxName(path).toStdString()));
}

void GalaxyWindow::CopyPicture() { QGuiApplication::clipboard()->setImage(picSpace_->Image()); }

}  // namespace galaxy
