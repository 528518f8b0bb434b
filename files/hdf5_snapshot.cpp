#include "files/hdf5_snapshot.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/numtext.h"
#include "files/h5.h"

#ifndef GALAXY_VERSION
#define GALAXY_VERSION "unknown"
#endif

namespace galaxy {
namespace {

using h5::Id;

const char* const ColumnNames[SavedColumns] = {"x", "y", "z", "vx", "vy", "vz"};
constexpr int ParticleTypes = 6;
constexpr int StarType = 1;  // the collisionless "halo" particles, which is what stars are here

// The largest chunk a dataset may ask the library to hold while it is read: far above any
// snapshot's (a whole galaxy's coordinates take 240 kB), far below what could exhaust memory.
constexpr std::uint64_t ChunkLimit = 64u << 20;

// ---- writing ----

// Object headers without modification times, so that a galaxy saved twice gives the same bytes.
Id NoTimes(hid_t kind) {
  Id plist(H5Pcreate(kind));
  if (plist.valid() && H5Pset_obj_track_times(plist.get(), false) < 0) plist.Reset();
  return plist;
}

Id NewGroup(hid_t parent, const char* name) {
  const Id gcpl = NoTimes(H5P_GROUP_CREATE);
  if (!gcpl.valid()) return Id();
  return Id(H5Gcreate2(parent, name, H5P_DEFAULT, gcpl.get(), H5P_DEFAULT));
}

bool PutAttribute(hid_t loc, const char* name, hid_t fileType, hid_t memType, const void* data,
                  hsize_t count = 0) {  // 0: a scalar
  const Id space(count == 0 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &count, nullptr));
  if (!space.valid()) return false;
  const Id attr(H5Acreate2(loc, name, fileType, space.get(), H5P_DEFAULT, H5P_DEFAULT));
  return attr.valid() && H5Awrite(attr.get(), memType, data) >= 0;
}

bool PutDouble(hid_t loc, const char* name, double value) {
  return PutAttribute(loc, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &value);
}

bool PutText(hid_t loc, const char* name, std::string_view text) {
  const Id type(H5Tcopy(H5T_C_S1));
  if (!type.valid() || H5Tset_size(type.get(), text.empty() ? 1 : text.size()) < 0) return false;
  const std::string padded = text.empty() ? std::string(1, '\0') : std::string(text);
  return PutAttribute(loc, name, type.get(), type.get(), padded.data());
}

bool PutDataset(hid_t loc, const char* name, hid_t fileType, hid_t memType, int rank,
                const hsize_t* dims, const void* data) {
  const Id space(H5Screate_simple(rank, dims, nullptr));
  const Id dcpl = NoTimes(H5P_DATASET_CREATE);
  if (!space.valid() || !dcpl.valid()) return false;
  const Id set(H5Dcreate2(loc, name, fileType, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT));
  if (!set.valid()) return false;
  if (H5Sget_simple_extent_npoints(space.get()) == 0) return true;  // nothing to write
  return H5Dwrite(set.get(), memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0;
}

bool WriteHeader(hid_t file, int stars, const SnapshotFacts& facts) {
  const Id header = NewGroup(file, "Header");
  if (!header.valid()) return false;
  std::array<std::int32_t, ParticleTypes> thisFile{};
  std::array<std::uint32_t, ParticleTypes> total{}, highWord{};
  thisFile[StarType] = stars;
  total[StarType] = static_cast<std::uint32_t>(stars);
  const std::array<double, ParticleTypes> massTable{};  // 0: every star's mass is in Masses
  const std::int32_t one = 1;
  const hid_t h = header.get();
  // Time in the time unit, which a frame is: the frames computed since the galaxy began. No
  // cosmology: a reader that finds OmegaLambda 0 treats the file as an isolated system.
  return PutAttribute(h, "NumPart_ThisFile", H5T_STD_I32LE, H5T_NATIVE_INT32, thisFile.data(), 6) &&
         PutAttribute(h, "NumPart_Total", H5T_STD_U32LE, H5T_NATIVE_UINT32, total.data(), 6) &&
         PutAttribute(h, "NumPart_Total_HighWord", H5T_STD_U32LE, H5T_NATIVE_UINT32,
                      highWord.data(), 6) &&
         PutAttribute(h, "MassTable", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, massTable.data(), 6) &&
         PutDouble(h, "Time", static_cast<double>(facts.frame)) && PutDouble(h, "Redshift", 0) &&
         PutDouble(h, "BoxSize", 0) &&
         PutAttribute(h, "NumFilesPerSnapshot", H5T_STD_I32LE, H5T_NATIVE_INT32, &one) &&
         PutDouble(h, "Omega0", 0) && PutDouble(h, "OmegaLambda", 0) &&
         PutDouble(h, "HubbleParam", 0) &&
         PutAttribute(h, "Flag_DoublePrecision", H5T_STD_I32LE, H5T_NATIVE_INT32, &one);
}

bool WriteUnits(hid_t file) {
  const Id units = NewGroup(file, "Units");
  return units.valid() && PutDouble(units.get(), "UnitLength_in_cm", UnitLengthInCm) &&
         PutDouble(units.get(), "UnitMass_in_g", UnitMassInG) &&
         PutDouble(units.get(), "UnitVelocity_in_cm_per_s", UnitVelocityInCmPerS) &&
         PutDouble(units.get(), "UnitTime_in_s", UnitTimeInS);
}

bool WriteStars(hid_t file, const StarTable& stars, int n) {
  const Id group = NewGroup(file, "PartType1");
  if (!group.valid()) return false;
  const size_t rows = static_cast<size_t>(n);
  std::vector<double> positions(rows * 3), velocities(rows * 3), masses(rows, 1.0);
  std::vector<std::uint64_t> ids(rows);
  for (size_t i = 0; i < rows; ++i) {
    const int row = static_cast<int>(i);
    for (int c = 0; c < 3; ++c) {
      positions[3 * i + static_cast<size_t>(c)] = stars.at(row, col::X + c);
      velocities[3 * i + static_cast<size_t>(c)] = stars.at(row, col::VX + c);
    }
    ids[i] = i;
  }
  const hsize_t triples[2] = {rows, 3};
  const hsize_t singles[1] = {rows};
  const hid_t g = group.get();
  return PutDataset(g, "ParticleIDs", H5T_STD_U64LE, H5T_NATIVE_UINT64, 1, singles, ids.data()) &&
         PutDataset(g, "Coordinates", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, 2, triples,
                    positions.data()) &&
         PutDataset(g, "Velocities", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, 2, triples,
                    velocities.data()) &&
         PutDataset(g, "Masses", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, 1, singles, masses.data());
}

// The loaded fields' texts as the text snapshot writes them ("/" after each), when any differs
// from its number's exact text; empty when they all agree and the numbers say it all.
std::string HeldTexts(const StarTable& stars, int n) {
  std::string out;
  bool differs = false;
  for (int i = 0; i < n && stars.texts.Holds(i); ++i)
    for (int c = col::X; c <= col::VZ; ++c) {
      const std::string_view text = stars.texts.Text(i, c);
      differs = differs || text != NumTextExact(stars.at(i, c));
      out += text;
      out += '/';
    }
  return differs ? out : std::string();
}

bool WriteOwn(hid_t file, const StarTable& stars, int n, const SnapshotFacts& facts) {
  const Id own = NewGroup(file, "Galaxy");
  if (!own.valid()) return false;
  const hid_t g = own.get();
  const std::int32_t format = 1;
  const std::int32_t culling = facts.culling ? 1 : 0;
  const std::int64_t count = n;
  bool ok = PutText(g, "Program", "galaxy") && PutText(g, "Version", GALAXY_VERSION) &&
            PutAttribute(g, "FormatVersion", H5T_STD_I32LE, H5T_NATIVE_INT32, &format) &&
            PutAttribute(g, "Frame", H5T_STD_I64LE, H5T_NATIVE_INT64, &facts.frame) &&
            PutDouble(g, "Hours", facts.hours) && PutDouble(g, "Gravity", facts.gravity) &&
            PutAttribute(g, "Culling", H5T_STD_I32LE, H5T_NATIVE_INT32, &culling) &&
            PutAttribute(g, "Stars", H5T_STD_I64LE, H5T_NATIVE_INT64, &count) &&
            PutDouble(g, "LastStar", stars.lastStar);
  if (ok && facts.spread) ok = PutDouble(g, "Spread", *facts.spread);
  if (ok && facts.seed)
    ok = PutAttribute(g, "Seed", H5T_STD_U64LE, H5T_NATIVE_UINT64, &*facts.seed);
  const std::string texts = HeldTexts(stars, n);
  if (ok && !texts.empty()) {
    const hsize_t size = texts.size();
    ok = PutDataset(g, "FieldTexts", H5T_STD_U8LE, H5T_NATIVE_UCHAR, 1, &size, texts.data());
  }
  return ok;
}

// ---- reading ----

std::string Path(const char* group, const char* name) { return std::string(group) + "/" + name; }

bool Exists(hid_t loc, const std::string& name) {
  return H5Lexists(loc, name.c_str(), H5P_DEFAULT) > 0;
}

// An attribute of whole numbers (a scalar or a list) as 64-bit integers; nothing when it is
// absent. `bad` is set when it is there but not whole numbers or longer than `most`.
std::vector<long long> Integers(hid_t loc, const char* name, size_t most, bool& bad) {
  if (H5Aexists(loc, name) <= 0) return {};
  const Id attr(H5Aopen(loc, name, H5P_DEFAULT));
  const Id type(attr.valid() ? H5Aget_type(attr.get()) : H5I_INVALID_HID);
  const Id space(attr.valid() ? H5Aget_space(attr.get()) : H5I_INVALID_HID);
  const hssize_t count = space.valid() ? H5Sget_simple_extent_npoints(space.get()) : -1;
  if (!type.valid() || H5Tget_class(type.get()) != H5T_INTEGER || count < 1 ||
      static_cast<size_t>(count) > most) {
    bad = true;
    return {};
  }
  std::vector<long long> values(static_cast<size_t>(count));
  if (H5Aread(attr.get(), H5T_NATIVE_LLONG, values.data()) < 0) {
    bad = true;
    return {};
  }
  return values;
}

std::string Shape(hid_t space) {
  const int rank = H5Sget_simple_extent_ndims(space);
  if (rank <= 0) return "no shape";
  std::vector<hsize_t> dims(static_cast<size_t>(rank));
  H5Sget_simple_extent_dims(space, dims.data(), nullptr);
  std::string out = "the shape (";
  for (size_t k = 0; k < dims.size(); ++k)
    out += (k ? ", " : "") + std::to_string(dims[k]);
  return out + (rank == 1 ? ",)" : ")");
}

std::string KindOf(hid_t type) {
  switch (H5Tget_class(type)) {
    case H5T_INTEGER: return "whole numbers";
    case H5T_STRING: return "text";
    case H5T_COMPOUND: return "records";
    case H5T_FLOAT: return std::to_string(H5Tget_size(type) * 8) + "-bit floating-point numbers";
    default: return "values of another kind";
  }
}

// The n rows of three numbers of PartType1/`name`, or the phrase that refuses the file.
Result<std::vector<double>> Triples(hid_t group, const char* name) {
  const std::string path = Path("PartType1", name);
  if (!Exists(group, name)) return BadInput("it has no dataset " + path);
  // A snapshot is one file: links, virtual datasets and external storage would have the
  // library read other files of the machine as stars.
  H5L_info_t link;
  if (H5Lget_info(group, name, &link, H5P_DEFAULT) < 0 || link.type != H5L_TYPE_HARD)
    return BadInput(path + " is a link to elsewhere, which Galaxy does not follow");
  H5O_info_t info;
  if (H5Oget_info_by_name2(group, name, &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0 ||
      info.type != H5O_TYPE_DATASET)
    return BadInput(path + " is not a dataset");
  const Id set(H5Dopen2(group, name, H5P_DEFAULT));
  const Id type(set.valid() ? H5Dget_type(set.get()) : H5I_INVALID_HID);
  const Id space(set.valid() ? H5Dget_space(set.get()) : H5I_INVALID_HID);
  if (!type.valid() || !space.valid()) return BadInput(path + " cannot be read: the file is damaged");
  // Single precision, which many codes write, widens to doubles exactly.
  const size_t size = H5Tget_size(type.get());
  if (H5Tget_class(type.get()) != H5T_FLOAT || (size != 4 && size != 8))
    return BadInput(path + " holds " + KindOf(type.get()) +
                    ", not 32- or 64-bit floating-point numbers");
  hsize_t dims[2] = {0, 0};
  if (H5Sget_simple_extent_type(space.get()) != H5S_SIMPLE ||
      H5Sget_simple_extent_ndims(space.get()) != 2 ||
      H5Sget_simple_extent_dims(space.get(), dims, nullptr) < 0 || dims[1] != 3)
    return BadInput(path + " has " + Shape(space.get()) + ", not (stars, 3)");
  if (dims[0] > static_cast<hsize_t>(StarCapacity))
    return BadInput(path + " holds " + std::to_string(dims[0]) + " stars, more than " +
                    std::to_string(StarCapacity));
  const Id dcpl(H5Dget_create_plist(set.get()));
  if (!dcpl.valid()) return BadInput(path + " cannot be read: the file is damaged");
  if (H5Pget_layout(dcpl.get()) == H5D_VIRTUAL || H5Pget_external_count(dcpl.get()) != 0)
    return BadInput(path + " keeps its numbers in other files, which Galaxy does not read");
  if (H5Pget_layout(dcpl.get()) == H5D_CHUNKED) {
    hsize_t chunk[2] = {0, 0};
    if (H5Pget_chunk(dcpl.get(), 2, chunk) != 2 ||
        chunk[0] > ChunkLimit / (3 * size) || chunk[0] * chunk[1] * size > ChunkLimit)
      return BadInput(path + " is stored in pieces too large to read");
  }
  std::vector<double> values(static_cast<size_t>(dims[0]) * 3);
  if (!values.empty() &&
      H5Dread(set.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0)
    return BadInput("the numbers of " + path + " cannot be read: the file is damaged or cut short");
  return values;
}

// The texts that Galaxy kept of fields loaded from a text snapshot, where they still belong to
// the numbers read: nothing when there are none or they do not fit.
void RestoreTexts(hid_t file, Snapshot& snap) {
  if (!Exists(file, "Galaxy") || !Exists(file, "Galaxy/FieldTexts")) return;
  const Id set(H5Dopen2(file, "Galaxy/FieldTexts", H5P_DEFAULT));
  const Id type(set.valid() ? H5Dget_type(set.get()) : H5I_INVALID_HID);
  const Id space(set.valid() ? H5Dget_space(set.get()) : H5I_INVALID_HID);
  if (!type.valid() || !space.valid() || H5Tget_class(type.get()) != H5T_INTEGER ||
      H5Tget_size(type.get()) != 1 || H5Sget_simple_extent_ndims(space.get()) != 1)
    return;
  const hssize_t size = H5Sget_simple_extent_npoints(space.get());
  if (size <= 0 || static_cast<std::uint64_t>(size) > SnapshotSizeLimit) return;
  std::string text(static_cast<size_t>(size), '\0');
  if (H5Dread(set.get(), H5T_NATIVE_UCHAR, H5S_ALL, H5S_ALL, H5P_DEFAULT, text.data()) < 0) return;
  const Result<Snapshot> kept = ParseSnapshot(text);
  if (!kept.ok() || kept->stars > snap.stars) return;
  for (size_t k = 0; k < kept->values.size(); ++k)
    if (std::bit_cast<std::uint64_t>(kept->values[k]) != std::bit_cast<std::uint64_t>(snap.values[k]))
      return;
  for (size_t k = 0; k < kept->texts.size(); ++k) snap.texts[k] = kept->texts[k];
}

}  // namespace

Result<std::string> Hdf5SnapshotImage(const StarTable& stars, const SnapshotFacts& facts) {
  const auto held = h5::Hold();
  const int n = LastRow(stars.lastStar) + 1;
  const Id file = h5::CreateInMemory();
  if (!file.valid() || !WriteHeader(file.get(), n, facts) || !WriteUnits(file.get()) ||
      !WriteStars(file.get(), stars, n) || !WriteOwn(file.get(), stars, n, facts))
    return NotWritten("the HDF5 library could not build the file");
  std::string bytes = h5::Image(file.get());
  if (bytes.empty()) return NotWritten("the HDF5 library could not build the file");
  return bytes;
}

Result<Snapshot> ReadHdf5Snapshot(std::string_view bytes) {
  if (bytes.empty()) return BadInput("it is empty");
  if (!h5::HasSignature(bytes)) return BadInput("it is not an HDF5 file");
  const auto held = h5::Hold();
  const Id file = h5::OpenImage(bytes);
  if (!file.valid()) return BadInput("it is a damaged or cut-short HDF5 file");

  bool bad = false;
  std::vector<long long> declared;
  if (Exists(file.get(), "Header")) {
    const Id header(H5Gopen2(file.get(), "Header", H5P_DEFAULT));
    if (!header.valid()) return BadInput("its Header cannot be read: the file is damaged");
    declared = Integers(header.get(), "NumPart_ThisFile", ParticleTypes, bad);
    if (bad || (!declared.empty() && declared.size() != ParticleTypes))
      return BadInput("its Header's NumPart_ThisFile is not six whole numbers");
    const std::vector<long long> files = Integers(header.get(), "NumFilesPerSnapshot", 1, bad);
    if (bad) return BadInput("its Header's NumFilesPerSnapshot is not a whole number");
    if (!files.empty() && files[0] > 1)
      return BadInput("it is one of " + std::to_string(files[0]) +
                      " files of a snapshot; Galaxy opens snapshots held in one file");
  }
  // Galaxy simulates one kind of particle: gas, discs or black holes beside the stars would
  // be lost without a word if they were simply left out.
  for (int k = 0; k < ParticleTypes; ++k) {
    if (k == StarType) continue;
    const std::string group = "PartType" + std::to_string(k);
    if (Exists(file.get(), group) || (!declared.empty() && declared[static_cast<size_t>(k)] != 0))
      return BadInput("it holds particles in " + group +
                      "; Galaxy takes stars from PartType1 only");
  }
  if (!Exists(file.get(), "PartType1")) return BadInput("it has no group PartType1");
  const Id group(H5Gopen2(file.get(), "PartType1", H5P_DEFAULT));
  if (!group.valid()) return BadInput("PartType1 is not a group");
  Result<std::vector<double>> positions = Triples(group.get(), "Coordinates");
  if (!positions.ok()) return positions.First();
  Result<std::vector<double>> velocities = Triples(group.get(), "Velocities");
  if (!velocities.ok()) return velocities.First();
  const size_t n = positions->size() / 3;
  if (velocities->size() != positions->size())
    return BadInput("PartType1 holds " + std::to_string(n) + " Coordinates but " +
                    std::to_string(velocities->size() / 3) + " Velocities");
  if (!declared.empty() && declared[StarType] != static_cast<long long>(n))
    return BadInput("its Header declares " + std::to_string(declared[StarType]) +
                    " particles in PartType1, which holds " + std::to_string(n));

  Snapshot snap;
  snap.stars = static_cast<int>(n);
  snap.values.resize(n * SavedColumns);
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 3; ++c) {
      snap.values[i * SavedColumns + c] = (*positions)[3 * i + c];
      snap.values[i * SavedColumns + 3 + c] = (*velocities)[3 * i + c];
    }
  // The text snapshot could write these, but no frame could be computed from them.
  for (size_t k = 0; k < snap.values.size(); ++k)
    if (!std::isfinite(snap.values[k]))
      return BadInput("star " + std::to_string(k / SavedColumns + 1) + ", field " +
                      ColumnNames[k % SavedColumns] + " holds " + NumTextExact(snap.values[k]) +
                      ", which is not a finite number");
  snap.texts.resize(snap.values.size());
  for (size_t k = 0; k < snap.values.size(); ++k) snap.texts[k] = NumTextExact(snap.values[k]);
  RestoreTexts(file.get(), snap);
  return snap;
}

}  // namespace galaxy
