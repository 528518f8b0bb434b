#pragma once
// The snapshot name box takes a file dialog too: a double-click in it, or "Choose…" in its
// right-click menu, opens the standard file dialog in the box's folder and puts the chosen name
// into the box. Typing still works as before.
#include <QString>

class QLineEdit;
class QWidget;

namespace galaxy {

class ControlsWindow;

/// Wires the Controls window's txtSaveState.
void WireSnapshotChoice(ControlsWindow& controls);

/// The folder the dialog opens in: that of the name in the box, relative to the current folder,
/// or the current folder when the box names none that exists.
QString ChoiceFolder(const QString& boxText);
/// What goes into the box for a chosen file: relative to the current folder when it lies in it
/// or below, else the whole path.
QString BoxName(const QString& chosenPath);

/// Opens the dialog over `box`'s window and, when a file is chosen, puts its name into the box.
void ChooseSnapshot(QLineEdit& box);

}  // namespace galaxy
