#pragma once
// The module's door into replay: a recorded run's series (run/series.h) in numbers and file
// names, failing as the session adapter fails (BadValue, FileFault). module.cpp knows only this
// header and session_adapter.h.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/session_adapter.h"

namespace galaxy {
class Series;
namespace python {

class SeriesAdapter {
 public:
  /// Opens the series of `name` (its snapshot, a checkpoint, its state file or a sweep run's
  /// folder); BadValue when there is none or it cannot be read. `cacheBytes` bounds the frames
  /// kept after they were computed.
  SeriesAdapter(const std::string& name, int threads, std::size_t cacheBytes);
  ~SeriesAdapter();

  std::vector<std::int64_t> Checkpoints() const;
  std::int64_t LastFrame() const;
  std::vector<std::pair<std::string, std::string>> Options() const;
  std::vector<std::string> Notes() const;
  const std::string& Save() const;

  /// `session` becomes frame `frame`: its stars, frame count, gravity, culling and log
  /// countdown the run's at that frame. BadValue for a frame the series cannot reach. Never
  /// touches Python.
  void Into(std::int64_t frame, SessionAdapter& session);

 private:
  std::unique_ptr<Series> series_;
};

}  // namespace python
}  // namespace galaxy
