#include "ui/x11_frame.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <utility>

#ifdef GALAXY_X11
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace galaxy {
namespace {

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

// The frame the window manager has put around the window, as the server has it now, in the
// window's own pixels, or nothing when it has none. Qt reads it again only at the window's next move or
// resize, and openbox changes it after those when it maximises (the bottom handle goes): a
// picture sized from Qt's frame would then overlap the margin until the next resize. Read each
// time the manager announces a new frame, so that moves and resizes cost no round trip.
std::optional<QMargins> ServerFrame(const QWidget& window) {
#ifdef GALAXY_X11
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
#else
  (void)window;
  return std::nullopt;
#endif
}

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

std::unique_ptr<QAbstractNativeEventFilter> WatchFrame(QWidget& window, std::function<void()> changed) {
#ifdef GALAXY_X11
  if (xcb_connection_t* c = X11Connection()) {
    auto watch = std::make_unique<FrameWatch>(window, c, std::move(changed));
    QCoreApplication::instance()->installNativeEventFilter(watch.get());
    return watch;
  }
#else
  (void)window;
  (void)changed;
#endif
  return nullptr;
}

}  // namespace galaxy
