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

#ifdef GALAXY_X11
#include <QAbstractNativeEventFilter>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

#include "views/plan_view.h"
#include "ui/raster_image.h"
#include "views/render.h"
#include "ui/space_picture.h"
#include "views/twips.h"
#include "ui/window_style.h"

namespace galaxy {
namespace {

constexpr int DragPollInterval = 50;  // ms

constexpr Qt::WindowStates SystemSized =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

#ifdef GALAXY_X11
// The X server's connection, or null on other platforms (offscreen offers the interface, without
// a connection).
xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t FrameExtentsAtom(xcb_connection_t* c) {
  static const xcb_atom_t atom = [c] {
    const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return a;
  }();
  return atom;
}

// The frame the window manager has put around the window, as the server has it now, in the
// window's own pixels, or nothing when it has none. Qt reads it again only at the window's next move or
// resize, and openbox changes it after those when it maximises (the bottom handle goes): a
// picture sized from Qt's frame would then overlap the margin until the next resize. Read each
// time the manager announces a new frame, so that moves and resizes cost no round trip.
std::optional<QMargins> ServerFrame(const QWidget& window) {
  xcb_connection_t* c = X11Connection();
  if (!c || !window.internalWinId() || FrameExtentsAtom(c) == XCB_NONE) return std::nullopt;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c,
      xcb_get_property(c, 0, static_cast<xcb_window_t>(window.internalWinId()), FrameExtentsAtom(c),
                       XCB_ATOM_CARDINAL, 0, 4),
      nullptr);
  if (!reply) return std::nullopt;
  std::optional<QMargins> frame;
  if (reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    const qreal ratio = window.devicePixelRatioF();
    const auto px = [ratio](std::uint32_t n) { return qRound(n / ratio); };
    frame = QMargins(px(v[0]), px(v[2]), px(v[1]), px(v[3]));  // left, right, top, bottom
  }
  std::free(reply);
  return frame;
}
#endif

// The window manager grabs the pointer while it drags a border, so Qt hears nothing of the
// button: the X server's own pointer state tells.
bool ScreenButtonsHeld(const QWidget& window) {
#ifdef GALAXY_X11
  xcb_connection_t* c = X11Connection();
  if (c && window.internalWinId()) {
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
        c, xcb_query_pointer(c, static_cast<xcb_window_t>(window.internalWinId())), nullptr);
    if (!reply) return false;
    const bool held = reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3);
    std::free(reply);
    return held;
  }
#else
  (void)window;
#endif
  return QGuiApplication::mouseButtons() != Qt::NoButton;
}

#ifdef GALAXY_X11
// Qt reads the frame that the window manager puts around a window when the manager announces
// it, but tells the window nothing; the rule measures the outer size, so it is applied again then.
class FrameWatch final : public QAbstractNativeEventFilter {
 public:
  FrameWatch(QWidget& window, xcb_connection_t* c, std::function<void()> changed)
      : window_(window), changed_(std::move(changed)), extents_(FrameExtentsAtom(c)) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || extents_ == XCB_NONE) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    // Qt handles the event after this filter: the rule runs once it has.
    if (property->atom == extents_ && property->window == window_.internalWinId())
      QTimer::singleShot(0, &window_, changed_);
    return false;
  }

 private:
  QWidget& window_;
  std::function<void()> changed_;
  xcb_atom_t extents_ = XCB_NONE;
};
#endif

}  // namespace

GalaxyWindow::GalaxyWindow() : QWidget(nullptr, Qt::Window), dragEnd_(this) {
  setObjectName("frmGal");
  setWindowTitle("Galaxy");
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

#ifdef GALAXY_X11
  if (xcb_connection_t* c = X11Connection()) {
    frameWatch_ = std::make_unique<FrameWatch>(*this, c, [this] {
      serverFrame_ = ServerFrame(*this);
      Form_Resize();
    });
    QCoreApplication::instance()->installNativeEventFilter(frameWatch_.get());
  }
#endif
  resize(Px(13005), Px(10095));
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
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  pictureFolder_ = QFileInfo(path).absolutePath();
  if (const auto trouble = WritePng(QFile::encodeName(path).toStdString(), RasterOf(shown)))
    ShowMessage(this, QString::fromStdString(*trouble));
}

void GalaxyWindow::CopyPicture() { QGuiApplication::clipboard()->setImage(picSpace_->Image()); }

}  // namespace galaxy
