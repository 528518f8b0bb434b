#pragma once
// What the three windows share: twips placement, the fixed window border and the grey labels.
#include <Qt>

class QLabel;
class QWidget;

namespace galaxy {

/// A top-level window that cannot be resized or maximised but can be minimised and closed.
Qt::WindowFlags FixedWindowFlags();

/// Places `w` at (left, top) in its parent with the given size, all in twips.
void PlaceTwips(QWidget* w, double left, double top, double width, double height);

/// A label with centred text on grey (128, 128, 128).
QLabel* GreyLabel(const char* name, const char* text, QWidget* parent);

}  // namespace galaxy
