#pragma once
// What the three windows share: twips placement, the fixed window border, the grey labels, the
// look of frames and the message boxes.
#include <Qt>

class QDialog;
class QFileDialog;
class QIcon;
class QLabel;
class QString;
class QStyle;
class QWidget;

namespace galaxy {

/// A top-level window that cannot be resized or maximised but can be minimised and closed.
Qt::WindowFlags FixedWindowFlags();

/// Places `w` at (left, top) in its parent with the given size, all in twips.
void PlaceTwips(QWidget* w, double left, double top, double width, double height);

/// A label with centred text on grey (128, 128, 128).
QLabel* GreyLabel(const char* name, const char* text, QWidget* parent);

/// The windows' style: Fusion, with frames drawn as the layout places their controls, the
/// caption on the border line and the border around the controls, not through them.
QStyle* WindowStyle();

/// The program's icon, for its windows.
QIcon WindowIcon();
/// The application id, which names the installed desktop entry.
QString DesktopId();

/// The least width of a box without a title of its own, in pixels: enough for a window
/// manager's title bar to show the program's name, which stands in for the title, in full.
int CaptionWidth();
/// Makes a message or input box at least CaptionWidth() wide.
void FitCaption(QDialog& box);

/// Widens Qt's own file dialog until every column of its detail view shows whole (name, size,
/// type, date), within the screen; a native dialog sizes itself and is left alone.
void FitColumns(QFileDialog& dialog);

/// An OK message box with no title and no icon of its own, modal over `parent`.
void ShowMessage(QWidget* parent, const QString& text);

}  // namespace galaxy
