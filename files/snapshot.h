#pragma once
// The snapshot file: one line of six slash-terminated fields per live star (x, y, z, vx, vy, vz),
// then CR LF. See docs/formats.md.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/numtext.h"
#include "core/star_table.h"
#include "files/text_file.h"

namespace galaxy {

/// The file's text for the live stars: loaded fields as they were read, others as NumTextExact.
std::string SnapshotText(const StarTable& stars);

/// What an HDF5 snapshot keeps of the run besides the stars (the text has no place for it).
struct SnapshotFacts {
  std::int64_t frame = 0;             ///< frames computed since the galaxy was made or opened
  double hours = 0;                   ///< the hours clock
  double gravity = 0;                 ///< the gravity constant
  bool culling = true;                ///< whether escaped stars are removed
  std::optional<double> spread;       ///< the cube side a made galaxy started in, world units
  std::optional<std::uint64_t> seed;  ///< the generator's seed of a made galaxy, where known
};

/// Whether a snapshot of this name is written and read as HDF5: its name ends ".hdf5" or ".h5".
/// Every other name is the text format.
bool IsHdf5Name(std::string_view name);

/// The bytes Save State writes to `name`: the HDF5 file for an HDF5 name, else SnapshotText. A
/// problem only where the HDF5 library fails to build the file.
Result<std::string> SnapshotBytes(const std::string& name, const StarTable& stars,
                                  const SnapshotFacts& facts);

/// A snapshot read and checked, ready to become the galaxy.
struct Snapshot {
  int stars = 0;
  std::vector<double> values;       ///< six per star, X..VZ
  std::vector<std::string> texts;   ///< the fields as read, six per star
};

/// The snapshot's stars into the table, as Open State puts them: X..VZ of its rows and
/// lastStar. The fields' texts are the caller's to keep or not.
void PutStars(const Snapshot& snapshot, StarTable& table);

/// The largest snapshot file read: a full table of 10000 stars takes about 1.5 MB, so this leaves
/// room for any layout while an endless input is refused after this much.
inline constexpr std::uint64_t SnapshotSizeLimit = 64u << 20;  // bytes

/// Reads a snapshot a piece at a time, so that a file of any size is never held whole: it keeps
/// the fields of the stars read so far and the characters since the last "/".
class SnapshotParser {
 public:
  /// Takes the next piece of the text; false once the text is refused, and then for good.
  bool Feed(std::string_view piece);
  /// The snapshot from all the pieces: the stars read, or a BadInput problem whose phrase says
  /// what is wrong with the content ("it is empty").
  Result<Snapshot> Finish();

 private:
  bool StoreField();

  Snapshot snap_;
  std::string field_;  // characters since the last "/"
  bool any_ = false;   // whether any character was fed
  std::string problem_;
};

/// Splits the text at every "/", six fields to a star; characters after the last "/" and the
/// fields of an incomplete last star are dropped. Refuses an empty text, more than StarCapacity
/// stars and a field that denotes no number (an empty field is an unset value, 0). No size
/// limit: that is LoadSnapshot's.
Result<Snapshot> ParseSnapshot(std::string_view text);

/// A field's number: TextNum's syntax, and the texts NumText gives infinities and NaN.
NumRead ReadField(std::string_view text);
/// ReadField's value, or nothing when the field is no number the program can compute with.
std::optional<double> FieldNum(std::string_view text);

/// Open State's read: an HDF5 name (IsHdf5Name) is read whole, up to SnapshotSizeLimit, and
/// checked by ReadHdf5Snapshot; any other streams the file through SnapshotParser, never more than
/// SnapshotSizeLimit bytes of it. Its problems are ReadPieces' FileMissing (the folder exists,
/// the file does not) and FileNotRead (a missing folder, a folder, unreadable, a refused pipe, a
/// read error), with the system's error number where it gave one; and BadInput for a file that
/// is no snapshot: empty, too many stars, a bad field, larger than the limit ("it is larger than
/// 64 MiB"), changed while it was read.
Result<Snapshot> LoadSnapshot(const std::string& name, PipePolicy pipes);

}  // namespace galaxy
