#pragma once
// The snapshot as HDF5 in the layout particle codes of the GADGET family write, so that yt,
// h5py and the readers built on them open a run without a converter (docs/formats.md): the
// stars are particles of type 1, one world unit a kiloparsec, one world unit per frame a
// kilometre per second, one star 10^10 solar masses.
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/star_table.h"
#include "files/snapshot.h"

namespace galaxy {

/// The units the file declares (its /Units group): the defaults yt assumes for a file of this
/// layout without cosmology, in its own constants, so that both readings agree exactly.
inline constexpr double UnitLengthInCm = 3.085677580962325e21;    // a kiloparsec
inline constexpr double UnitVelocityInCmPerS = 1e5;               // a kilometre per second
inline constexpr double UnitMassInG = 1.98841586e43;              // 10^10 solar masses
inline constexpr double UnitTimeInS = UnitLengthInCm / UnitVelocityInCmPerS;  // about 0.98 Gyr

/// The file's bytes for the live stars and `facts`. The positions and velocities are the
/// table's own doubles; loaded fields whose text is not their number's exact text are kept too,
/// so that a galaxy opened and saved again gives back the text it was read from. A problem
/// (FileNotWritten) only where the library fails.
Result<std::string> Hdf5SnapshotImage(const StarTable& stars, const SnapshotFacts& facts);

/// The stars of an HDF5 file's bytes, checked whole: the rows of /PartType1's Coordinates and
/// Velocities (n by 3 floating-point numbers, n at most StarCapacity, every one finite).
/// Refused, with a BadInput phrase about the file, when the bytes are no HDF5 file, when a
/// group of another particle type holds particles, when a dataset is missing, of another shape
/// or type, too large, or holds a value that is not finite. Dimensions are checked before any
/// data is read, so a dataset that declares a billion rows costs nothing.
Result<Snapshot> ReadHdf5Snapshot(std::string_view bytes);

}  // namespace galaxy
