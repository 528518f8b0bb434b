#pragma once
// What the X server knows of a window and Qt does not tell it: the frame the window manager has
// put around it and the pointer's buttons during the manager's drag. Off X11 (offscreen, Wayland)
// each answer falls back to what Qt knows.
#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace galaxy {

/// The frame around `window` in the window's own pixels, as the server has it now; nothing
/// where there is no server or no frame announced.
std::optional<QMargins> ServerFrame(const QWidget& window);

/// Whether a mouse button is down anywhere on the screen. The window manager grabs the pointer
/// while it drags a border, so Qt hears nothing of the button: the server's pointer state tells.
bool ScreenButtonsHeld(const QWidget& window);

/// Calls `changed` whenever the window manager announces a new frame for `window`, once Qt has
/// handled the announcement. Watches while the returned filter lives; null off X11.
std::unique_ptr<QAbstractNativeEventFilter> WatchFrame(QWidget& window, std::function<void()> changed);

}  // namespace galaxy
