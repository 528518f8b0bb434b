#pragma once
// Keys that work across the three windows: Enter or Return on a focused button presses it, as
// Space does; Ctrl+N is New Galaxy and Ctrl+P pauses and resumes, from any of the windows, and
// Ctrl+Q closes the window it is pressed in, as its close button does.
#include <initializer_list>

class QWidget;

namespace galaxy {

class ControlsWindow;

/// For every button of `windows`, and the two shortcuts in each window; the Controls window's
/// cmdGo and chkPause take the shortcuts' clicks, so the keys do what those clicks do.
void WireKeyboard(std::initializer_list<QWidget*> windows, ControlsWindow& controls);

}  // namespace galaxy
