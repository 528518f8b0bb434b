#pragma once
// What the program tells of itself: "Help" (F1, in every window) with the keys and mouse actions
// and where the documentation lies, and "About Galaxy" with what the program is, its version and
// licence. Both sit at the end of the Galaxy picture's right-click menu.
#include <QString>
#include <initializer_list>

class QWidget;

namespace galaxy {

class SpacePicture;

/// The two items at the end of the picture's menu, and F1 in each of `windows`.
void WireHelp(SpacePicture& picSpace, std::initializer_list<QWidget*> windows);

/// The keys and mouse actions, and where the documentation lies.
QString HelpText();
/// What the program is, its version and licence, and where the documentation lies.
QString AboutText();

}  // namespace galaxy
