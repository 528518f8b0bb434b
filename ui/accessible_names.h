#pragma once
// What a screen reader says of each control: its name (its caption, or the text of the label
// beside it) and its description (its hover help where it has one).
class QWidget;

namespace galaxy {

class ControlsWindow;
class GalaxyWindow;
class ViewerWindow;

/// Names and describes every text box, check box, button, counter and disc of the three
/// windows, and the pictures and labels that say something of their own.
void NameForScreenReaders(GalaxyWindow& frmGal, ControlsWindow& controls, ViewerWindow& frmView);

}  // namespace galaxy
