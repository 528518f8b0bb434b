#pragma once
// What the engine needs from the window side. The Controls window implements it over real
// controls and dialogs; batch mode and tests implement it over plain values and scripted answers.
#include <optional>
#include <string>

namespace galaxy {

/// The Controls window's text boxes that commands read.
enum class Box {
  Stars,         ///< txtSC, "20"
  Gravity,       ///< txtG, "1"
  Spread,        ///< txtSpread, "500"
  DefFile,       ///< txtSave, "galaxy.txt"
  SaveFreq,      ///< txtFreq, "100"
  SnapshotName,  ///< txtSaveState, "snapshot.txt"
};

/// The Controls window's check boxes that the engine reads.
enum class Check {
  Save,        ///< chkSave "Save Galaxy Definitions", unchecked at start
  Pause,       ///< chkPause "Pause", unchecked
  EscapeNull,  ///< chkEscapeNull "Null Escaped Stars (clean up simulation)", checked
  DDraw,       ///< chkDDraw "3D Draw", unchecked
};

enum class Timer {
  Go,    ///< tmrGo, 1 ms, drives the frames; off at start
  Help,  ///< tmrHelp, 3000 ms, puts the status back into the status line; on at start
};

/// What kind of trouble a message reports; the window shows them all alike, batch mode turns
/// them into exit codes.
enum class Trouble {
  BadInput,    ///< a box or file holds what cannot be used; nothing was changed
  FileWrite,   ///< a file could not be created or written
};

class ControlsPort {
 public:
  virtual ~ControlsPort() = default;

  virtual std::string Text(Box box) = 0;
  virtual bool Checked(Check check) = 0;
  virtual void SetTimer(Timer timer, bool on) = 0;
  /// Enables or disables txtSave and txtFreq together.
  virtual void SetLogBoxesEnabled(bool enabled) = 0;
  /// lblHelp, the status and help line.
  virtual void SetHelpLine(const std::string& text) = 0;
  /// lblZoom.
  virtual void SetZoomLabel(const std::string& text) = 0;

  /// Modal, without a title of their own. The engine runs no frame while one is open.
  virtual bool AskYesNo(const std::string& question) = 0;
  virtual void ShowMessage(const std::string& text, Trouble trouble) = 0;
  /// One-line input with an empty answer to start from; nothing on Cancel.
  virtual std::optional<std::string> AskText(const std::string& prompt) = 0;

  /// Seconds since midnight, single precision, as the platform's clock gives them.
  virtual float Clock() = 0;

  /// The plan view with its counters (does nothing while "Draw Galaxy" is unchecked).
  virtual void DispStars() = 0;
  /// The perspective view from the 3D Viewer's camera, into the Galaxy picture.
  virtual void ViewStars() = 0;
};

/// The definitions log as run control drives it (New Galaxy, the tick, Open State).
class LogPort {
 public:
  virtual ~LogPort() = default;
  /// Appends the galaxy as one line when "Save Galaxy Definitions" is checked.
  virtual void SaveGal() = 0;
  virtual void CloseLog() = 0;
  /// Creates (or empties) the file named by DefFile and keeps it open for appending.
  virtual void OpenLogAnew() = 0;
};

}  // namespace galaxy
