/*
 * Writes the Help and About texts and shows them in message boxes that leave the rest of the
 * program running. WireHelp puts both actions at the end of the picture's menu; triggering one
 * builds its text and passes it to ShowBox, which reuses a box still open. F1 in the other windows
 * triggers the same Help action, so every way in ends at the same box.
 */
#include "ui/help.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include "ui/space_picture.h"
#include "ui/window_style.h"

namespace galaxy {
namespace {

// The closing paragraph that both texts share; the build's documentation folder fills %1.
QString Documentation() {
  return QString("Documentation: the manual page galaxy(1) (\"man galaxy\"), the file formats in %1, "
                 "and the README and docs folder of the source.")
      .arg(GALAXY_DOC_DIR);
}

// One box of each kind: asked again, it comes to the front instead of a second one opening. It
// does not hold the galaxy up, so it stays open beside the windows.
void ShowBox(QWidget* over, const char* name, const QString& title, const QString& text) {
  // A QPointer turns null when its box is deleted, by closing or along with its parent, so these
  // static slots never dangle.
  static QPointer<QMessageBox> open[2];
  // "helpBox" takes slot 0 and any other name slot 1, so a third kind of box needs a slot of its
  // own.
  QPointer<QMessageBox>& box = open[QString(name) == "helpBox" ? 0 : 1];
  if (!box) {
    box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Close, over);
    box->setObjectName(name);
    // Closing must delete the box, not hide it: that empties the slot, and the next request builds
    // a new one.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FitCaption(*box);
  }
  // On a box already visible show() changes nothing; raise() and activateWindow() bring it
  // forward.
  box->show();
  box->raise();
  box->activateWindow();
}

}  // namespace

// The 1/32 and 1/128 are typed out here, so they must change together with DiscPicture's KeySteps
// and FineKeySteps.
QString HelpText() {
  return QString(
             "Keys in every window:\n"
             "Ctrl+N: New Galaxy.   Ctrl+P: pause or resume.   F1: this help.\n"
             "Ctrl+O: open a recorded run in the Replay window.\n"
             "Ctrl+Q: close the window, as its close button does.\n"
             "Tab: the next control.   Enter or Space: press the focused button.\n"
             "\n"
             "The Galaxy picture:\n"
             "the wheel zooms about the pointer; a left-button drag moves the view; a click "
             "redraws it.\n"
             "Ctrl+S saves the picture as a PNG file, Ctrl+C copies it; the right-click menu has "
             "both, \"Centre on the Galaxy\", \"Follow the Centre\", \"Open Run…\", this help and "
             "\"About Galaxy\".\n"
             "\n"
             "The 3D Viewer:\n"
             "a left-button drag on a disc turns the camera; on a focused disc the arrow keys move "
             "its point by 1/32 of the disc, with Shift by 1/128; \"+\" and \"-\" move the camera "
             "closer and farther.\n"
             "\n"
             "The Controls window:\n"
             "a double-click in the snapshot box (or \"Choose...\" in its right-click menu) picks "
             "its file in a file dialog.\n"
             "\n") +
         Documentation();
}

// The version is filled in before Documentation() is appended, so a percent sign in the folder's
// path is not taken for a place marker.
QString AboutText() {
  return QString(
             "Galaxy %1\n"
             "\n"
             "A desktop N-body galaxy simulator: the stars of a galaxy pull on each other by "
             "gravity, frame after frame, drawn from above or in perspective. It also runs "
             "without a window (galaxy --batch) and from Python.\n"
             "\n"
             "Licence: MIT (the copyright file beside the documentation).\n"
             "\n")
             .arg(GALAXY_VERSION) +
         Documentation();
}

void WireHelp(SpacePicture& picSpace, std::initializer_list<QWidget*> windows) {
  auto* line = new QAction(&picSpace);
  line->setSeparator(true);
  auto* help = new QAction("Help", &picSpace);
  help->setObjectName("help");
  help->setShortcut(QKeySequence(Qt::Key_F1));  // shown in the menu; works in the Galaxy window
  auto* about = new QAction("About Galaxy", &picSpace);
  about->setObjectName("about");
  // Read once, so the picture must already sit in its final window when this runs.
  QWidget* gal = picSpace.window();
  QObject::connect(help, &QAction::triggered, &picSpace,
                   [gal] { ShowBox(gal, "helpBox", "Galaxy Help", HelpText()); });
  QObject::connect(about, &QAction::triggered, &picSpace,
                   [gal] { ShowBox(gal, "aboutBox", "About Galaxy", AboutText()); });
  picSpace.addActions({line, help, about});
  for (QWidget* window : windows) {
    // The Help action already holds F1 in the picture's window; a second shortcut there would make
    // the key ambiguous, and Qt would activate neither.
    if (window == gal) continue;
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setObjectName("helpKey");
    QObject::connect(key, &QShortcut::activated, help, &QAction::trigger);
  }
}

}  // namespace galaxy
