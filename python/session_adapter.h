#pragma once
// The Python module's one door into the session: every call the module makes on galaxy::Session
// goes through this class, in numbers (whole star counts, doubles, file names), and every way it
// can fail comes out as one of the two exceptions below. module.cpp knows only this header, so
// the module follows the session's interface by changes to session_adapter.cpp alone.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/pair_kernel.h"
#include "record/figures.h"

namespace galaxy {

class Series;
class Session;
struct ReplayFrame;

namespace python {

/// A value the session refuses, as a sentence; the session is as it was before the call.
class BadValue : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// A file that could not be read or written: the system's error number and the file's name.
class FileFault : public std::runtime_error {
 public:
  FileFault(int error, std::string file, const std::string& message)
      : std::runtime_error(message), error_(error), file_(std::move(file)) {}
  int Error() const { return error_; }
  const std::string& File() const { return file_; }

 private:
  int error_;
  std::string file_;
};

struct SessionSetup {
  std::optional<std::uint64_t> seed;  ///< nothing: seeded from the clock, as the windows are
  int threads = 0;                    ///< 0: every core
  PairKernel kernel = PairKernel::Auto;
};

/// One galaxy driven as batch mode drives it: every question answered Yes, file waits on pipes
/// allowed. Not thread-safe; the module serialises the calls.
class SessionAdapter {
 public:
  explicit SessionAdapter(const SessionSetup& setup);
  ~SessionAdapter();
  SessionAdapter(const SessionAdapter&) = delete;
  SessionAdapter& operator=(const SessionAdapter&) = delete;

  /// New Galaxy with `stars` (0..StarCapacity) scattered in a cube of side `spread`.
  void NewGalaxy(int stars, double gravity, double spread);
  /// Open State: the snapshot `file` becomes the galaxy, its clock going on from `hours`.
  void OpenState(const std::string& file, double gravity, double hours);
  /// The live stars become `count` rows of positions and velocities, each row x, y, z (row-major,
  /// as numpy hands them over). Without a galaxy yet, one is started first, as New Galaxy with
  /// no stars and gravity 1 starts it.
  void SetStars(const double* positions, const double* velocities, int count);

  /// Up to `frames` frames; `stop` is asked between frames and ends the run when it says so.
  /// Returns the frames computed (none without a galaxy). Never touches Python.
  std::int64_t Tick(std::int64_t frames, const std::function<bool()>& stop);

  void SaveState(const std::string& file);
  /// Becomes frame `frame` of `series` (series_adapter.cpp); the log set by LogTo, if any,
  /// goes on from there.
  void BecomeFrame(const Series& series, const ReplayFrame& frame);
  /// Starts a new definitions log `file` with a line every `every` frames, as --log-every has
  /// it: 1 or less every frame, a fraction above 1 every `every` rounded up (a galaxy that
  /// exists goes on into it from the next frame); nothing: logging off.
  void LogTo(const std::optional<std::string>& file, double every);

  void SetCulling(bool on);
  bool Culling() const { return culling_; }

  bool HasGalaxy() const;
  std::int64_t Frame() const;
  double Hours() const;
  double Gravity() const;
  int StarCount() const;
  /// The live stars' positions (or velocities) into `out`, row-major, StarCount() rows of three.
  void Positions(double* out) const;
  void Velocities(double* out) const;
  FrameFigures Figures() const;
  std::optional<std::string> LogFile() const { return logFile_; }

  /// The session itself, for a whole run (galaxy.run) to be made on; `Ran` tells the adapter
  /// what the run left set.
  Session& ForRun() { return *session_; }
  void Ran(bool culling, const std::optional<std::string>& log, double logEvery);

 private:
  void CopyColumns(int first, double* out) const;

  std::unique_ptr<Session> session_;
  bool culling_ = true;
  std::optional<std::string> logFile_;
  double logEvery_ = 100;
};

}  // namespace python
}  // namespace galaxy
