#pragma once
// What assistive technology hears of the numbers the windows show. A live label (the counters,
// the zoom and angle labels, the status line) gives its current text, and the number in it as
// a value, under its fixed name ("Frame", "Zoom"), and announces a change at most four times a
// second: the counters change every frame, and a reader flooded a thousand times a second says
// nothing useful. The three windows are frames to it, and the discs dials.
#include <QString>

class QLabel;
class QWidget;

namespace galaxy {

/// Minimum time between two announcements of one label, in ms; the last change is always
/// announced.
inline constexpr int LiveInterval = 250;

/// Marks `label` live: its text and value go to assistive technology.
void MakeLive(QLabel* label);
/// Sets a live label's text and announces the change (now, or when the interval is over).
void ShowLive(QLabel* label, const QString& text);
/// The number a live label shows: its first number ("Zoom: 0.5" 0.5, "-135 deg" -135), or
/// nothing ("Ready.", an empty counter).
bool LiveNumber(const QString& text, double& value);

/// Marks a top-level window for assistive technology as a frame.
void MakeFrame(QWidget* window);
/// Marks a disc for assistive technology as a dial.
void MakeDial(QWidget* disc);

/// Installs the interfaces above; once, before any window is asked about.
void InstallAccessibility();

}  // namespace galaxy
