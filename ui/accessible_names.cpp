/*
 * Gives the controls of three windows the names and descriptions that a screen reader speaks. Each
 * window has a table keyed by object name, and one template walks a table, finds each control and
 * sets both texts. A control's hover help takes precedence over the table's description, so the
 * help is written in one place only. The windows must have built and named their controls and
 * filled their hover help before the call, as nothing is updated afterwards.
 */
#include "ui/accessible_names.h"

#include <QWidget>
#include <map>
#include <string>

#include "ui/controls_window.h"
#include "ui/galaxy_window.h"
#include "ui/viewer_window.h"

namespace galaxy {
namespace {

// One row of a table. A null description is for controls that get theirs from the hover help.
struct Accessible {
  const char* control;      // object name
  const char* name;
  const char* description;  // for a control without hover help; otherwise that help
};

// A button captioned "-" or "+" is named for what it does, which a reader can say.
constexpr Accessible ControlsTable[] = {
    {"txtSC", "Stars", nullptr},
    {"txtG", "Gravity", nullptr},
    {"txtSpread", "Init Spread", nullptr},
    {"cmdGo", "New Galaxy", nullptr},
    {"chkSave", "Save Galaxy Definitions",
     "Writes every star's position and velocity to the Def. File every so many frames."},
    {"txtSave", "Def. File", "The file the galaxy definitions are written to."},
    {"cmdSet", "Set Filename", "Starts a new, empty log under the name in Def. File."},
    {"txtFreq", "Save Frequency", "How many frames pass between two lines of the log."},
    {"chkPause", "Pause", nullptr},
    {"cmdZoom(1)", "Zoom out", nullptr},
    {"cmdZoom(0)", "Zoom in", nullptr},
    {"lblZoom", "Zoom", nullptr},
    {"chkDisp", "Draw Galaxy", nullptr},
    {"chkDDraw", "3D Draw",
     "Draws the galaxy in perspective from the 3D Viewer's camera after every frame."},
    {"chkEscapeNull", "Null Escaped Stars (clean up simulation)", nullptr},
    {"lblFrame", "Frame", "Frames computed for this galaxy."},
    {"lblSC", "Stars", "Stars in the galaxy now."},
    {"lblHours", "Hours", "Hours the galaxy has been running, rounded down to hundredths."},
    {"txtSaveState", "Snapshot File",
     "The file Save State writes and Open State reads. Double-click to choose it in a file "
     "dialog."},
    {"cmdSaveState", "Save State", "Saves every star's position and velocity to the snapshot file."},
    {"cmdOpenState", "Open State", "Replaces the galaxy with the one in the snapshot file."},
    {"lblHelp", "Status", "The status of the simulation, or the help for the control under the pointer."},
};

constexpr Accessible ViewerTable[] = {
    {"picXY", "XY disc", nullptr},
    {"picXZ", "XZ disc", nullptr},
    {"lblVAxy", "XY angle", nullptr},
    {"lblVAxz", "XZ angle", nullptr},
    {"varZoom(0)", "Camera closer", nullptr},
    {"varZoom(1)", "Camera farther", nullptr},
};

constexpr Accessible GalaxyTable[] = {
    {"picSpace", "Galaxy picture",
     "The galaxy seen from above. Click to redraw it, drag to move the view, turn the wheel to "
     "zoom; the right-click menu centres the view on the galaxy."},
};

// N is deduced from the array, so a table can grow without a count to keep in step.
template <std::size_t N>
void Name(QWidget& window, const Accessible (&table)[N],
          const std::map<const QObject*, std::string>& hoverHelp) {
  for (const Accessible& a : table) {
    // The search goes through all descendants, so controls inside group boxes are found too. A
    // name that matches nothing is skipped without a message: renaming a control means changing
    // its row as well.
    auto* w = window.findChild<QWidget*>(a.control);
    if (!w) continue;
    w->setAccessibleName(a.name);
    const auto help = hoverHelp.find(w);
    // With neither hover help nor a description in the table, the null pointer makes a null
    // QString and the description stays empty.
    w->setAccessibleDescription(help != hoverHelp.end() ? QString::fromStdString(help->second)
                                                        : QString(a.description));
  }
}

}  // namespace

void NameForScreenReaders(GalaxyWindow& frmGal, ControlsWindow& controls, ViewerWindow& frmView) {
  Name(controls, ControlsTable, controls.HoverHelp());
  Name(frmView, ViewerTable, frmView.HoverHelp());
  // No hover help is passed for this window, so the table's own description is the one used.
  Name(frmGal, GalaxyTable, {});
}

}  // namespace galaxy
