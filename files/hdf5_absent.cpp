// A build without the HDF5 library: such snapshots are refused, saying why, and every other
// name works as ever.
#include "files/hdf5_snapshot.h"

namespace galaxy {

namespace {
constexpr const char* Missing = "this build of Galaxy has no HDF5 library (built without GALAXY_HDF5)";
}  // namespace

Result<std::string> Hdf5SnapshotImage(const StarTable&, const SnapshotFacts&) {
  return NotWritten(Missing);
}

Result<Snapshot> ReadHdf5Snapshot(std::string_view) { return BadInput(Missing); }

}  // namespace galaxy
