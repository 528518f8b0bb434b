// The HDF5 snapshot: its layout read back through the library itself, and every kind of file it
// must refuse, built here in memory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "files/h5.h"
#include "files/hdf5_snapshot.h"
#include "files/snapshot.h"

// Damaged metadata can make the HDF5 library ask for absurd amounts of memory, which it reports
// as an error once the allocation fails: under AddressSanitizer it must fail the same way instead
// of ending the program. The library's error paths then keep a few bytes of their own.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libhdf5_serial.so\n"; }

namespace galaxy::testing {
namespace {

using h5::Id;

std::string Why(const Result<Snapshot>& r) { return r.ok() ? std::string() : r.First().message; }

std::unique_ptr<StarTable> Table(int n) {
  auto t = std::make_unique<StarTable>();
  for (int i = 0; i < n; ++i)
    for (int c = col::X; c <= col::VZ; ++c) t->at(i, c) = (i + 1) * 0.1 + c * 1e-3 - 7.25;
  t->lastStar = n - 1;
  t->texts.Clear();
  return t;
}

std::string Image(const StarTable& t, const SnapshotFacts& facts = {}) {
  const Result<std::string> image = Hdf5SnapshotImage(t, facts);
  EXPECT_TRUE(image.ok());
  return image.ok() ? *image : std::string();
}

// ---- reading a file back through the library ----

template <class T>
std::vector<T> ReadAttribute(hid_t file, const char* object, const char* name, hid_t memType) {
  const Id attr(H5Aopen_by_name(file, object, name, H5P_DEFAULT, H5P_DEFAULT));
  if (!attr.valid()) return {};
  const Id space(H5Aget_space(attr.get()));
  std::vector<T> out(static_cast<size_t>(H5Sget_simple_extent_npoints(space.get())));
  if (H5Aread(attr.get(), memType, out.data()) < 0) return {};
  return out;
}

template <class T>
std::vector<T> ReadDataset(hid_t file, const char* name, hid_t memType, std::vector<hsize_t>& dims) {
  const Id set(H5Dopen2(file, name, H5P_DEFAULT));
  if (!set.valid()) return {};
  const Id space(H5Dget_space(set.get()));
  dims.assign(static_cast<size_t>(H5Sget_simple_extent_ndims(space.get())), 0);
  H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr);
  std::vector<T> out(static_cast<size_t>(H5Sget_simple_extent_npoints(space.get())));
  if (!out.empty() && H5Dread(set.get(), memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data()) < 0)
    return {};
  return out;
}

TEST(Hdf5Snapshot, HoldsTheLayoutParticleReadersExpect) {
  const auto t = Table(3);
  t->at(1, col::VY) = -0.0;  // kept with its sign, unlike in text
  SnapshotFacts facts;
  facts.frame = 500;
  facts.hours = 0.25;
  facts.gravity = 2;
  facts.culling = false;
  facts.spread = 60;
  facts.seed = (std::uint64_t{1} << 63) + 5;
  const std::string bytes = Image(*t, facts);
  const auto held = h5::Hold();
  const Id file = h5::OpenImage(bytes);
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(Image(*t, facts), bytes);  // another file in memory while this one is open
  const hid_t f = file.get();
  using L = std::vector<long long>;
  using D = std::vector<double>;
  EXPECT_EQ(ReadAttribute<long long>(f, "Header", "NumPart_ThisFile", H5T_NATIVE_LLONG), (L{0, 3, 0, 0, 0, 0}));
  EXPECT_EQ(ReadAttribute<long long>(f, "Header", "NumPart_Total", H5T_NATIVE_LLONG), (L{0, 3, 0, 0, 0, 0}));
  EXPECT_EQ(ReadAttribute<long long>(f, "Header", "NumPart_Total_HighWord", H5T_NATIVE_LLONG), L(6, 0));
  EXPECT_EQ(ReadAttribute<double>(f, "Header", "MassTable", H5T_NATIVE_DOUBLE), D(6, 0));
  EXPECT_EQ(ReadAttribute<double>(f, "Header", "Time", H5T_NATIVE_DOUBLE), D{500});
  for (const char* zero : {"Redshift", "BoxSize", "Omega0", "OmegaLambda", "HubbleParam"})
    EXPECT_EQ(ReadAttribute<double>(f, "Header", zero, H5T_NATIVE_DOUBLE), D{0}) << zero;
  EXPECT_EQ(ReadAttribute<long long>(f, "Header", "NumFilesPerSnapshot", H5T_NATIVE_LLONG), L{1});
  // The units agree with each other: a time unit is a length unit over a velocity unit.
  EXPECT_EQ(ReadAttribute<double>(f, "Units", "UnitLength_in_cm", H5T_NATIVE_DOUBLE), D{3.085677580962325e21});
  EXPECT_EQ(ReadAttribute<double>(f, "Units", "UnitVelocity_in_cm_per_s", H5T_NATIVE_DOUBLE), D{1e5});
  EXPECT_EQ(ReadAttribute<double>(f, "Units", "UnitMass_in_g", H5T_NATIVE_DOUBLE), D{1.98841586e43});
  EXPECT_EQ(ReadAttribute<double>(f, "Units", "UnitTime_in_s", H5T_NATIVE_DOUBLE), D{3.085677580962325e21 / 1e5});
  EXPECT_EQ(ReadAttribute<long long>(f, "Galaxy", "Frame", H5T_NATIVE_LLONG), L{500});
  EXPECT_EQ(ReadAttribute<double>(f, "Galaxy", "Hours", H5T_NATIVE_DOUBLE), D{0.25});
  EXPECT_EQ(ReadAttribute<double>(f, "Galaxy", "Gravity", H5T_NATIVE_DOUBLE), D{2});
  EXPECT_EQ(ReadAttribute<double>(f, "Galaxy", "Spread", H5T_NATIVE_DOUBLE), D{60});
  EXPECT_EQ(ReadAttribute<unsigned long long>(f, "Galaxy", "Seed", H5T_NATIVE_ULLONG),
            std::vector<unsigned long long>{(1ull << 63) + 5});
  EXPECT_EQ(ReadAttribute<long long>(f, "Galaxy", "Culling", H5T_NATIVE_LLONG), L{0});
  EXPECT_EQ(ReadAttribute<long long>(f, "Galaxy", "Stars", H5T_NATIVE_LLONG), L{3});
  EXPECT_EQ(ReadAttribute<double>(f, "Galaxy", "LastStar", H5T_NATIVE_DOUBLE), D{2});
  EXPECT_EQ(H5Lexists(f, "Galaxy/FieldTexts", H5P_DEFAULT), 0);  // no loaded texts to keep

  std::vector<hsize_t> dims;
  const auto ids = ReadDataset<unsigned long long>(f, "PartType1/ParticleIDs", H5T_NATIVE_ULLONG, dims);
  EXPECT_EQ(ids, (std::vector<unsigned long long>{0, 1, 2}));
  EXPECT_EQ(ReadDataset<double>(f, "PartType1/Masses", H5T_NATIVE_DOUBLE, dims), D(3, 1));
  const D pos = ReadDataset<double>(f, "PartType1/Coordinates", H5T_NATIVE_DOUBLE, dims);
  EXPECT_EQ(dims, (std::vector<hsize_t>{3, 3}));
  const D vel = ReadDataset<double>(f, "PartType1/Velocities", H5T_NATIVE_DOUBLE, dims);
  EXPECT_EQ(dims, (std::vector<hsize_t>{3, 3}));
  ASSERT_EQ(pos.size(), 9u);
  ASSERT_EQ(vel.size(), 9u);
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(pos[3 * i + c]), std::bit_cast<std::uint64_t>(t->at(i, col::X + c)));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(vel[3 * i + c]), std::bit_cast<std::uint64_t>(t->at(i, col::VX + c)));
    }
}

TEST(Hdf5Snapshot, ReadsBackTheVeryBitsAndTheSameBytesEveryTime) {
  for (int n : {0, 1, 17, StarCapacity}) {
    SCOPED_TRACE(n);
    auto t = Table(n);
    if (n > 1) {
      t->at(1, col::X) = -0.0;
      t->at(1, col::Y) = std::numeric_limits<double>::denorm_min();
      t->at(1, col::Z) = std::numeric_limits<double>::max();
      t->at(1, col::VX) = 1.0 / 3;
    }
    const std::string bytes = Image(*t);
    EXPECT_EQ(Image(*t), bytes);  // no time stamps: the same galaxy, the same file
    const Result<Snapshot> read = ReadHdf5Snapshot(bytes);
    ASSERT_TRUE(read.ok()) << Why(read);
    ASSERT_EQ(read->stars, n);
    for (int i = 0; i < n; ++i)
      for (int c = col::X; c <= col::VZ; ++c)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(read->values[static_cast<size_t>(i) * 6 + c]),
                  std::bit_cast<std::uint64_t>(t->at(i, c)));
  }
}

TEST(Hdf5Snapshot, LoadedTextsComeBackAsTheyWereRead) {
  // Fields loaded from a text snapshot are written back character for character until the
  // first frame: through an HDF5 file too.
  const std::string text = "1.50/ 2/3\r\n/4/5/6/7/8/9/10/11/12/\r\n";
  const Result<Snapshot> loaded = ParseSnapshot(text);
  ASSERT_TRUE(loaded.ok());
  auto t = std::make_unique<StarTable>();
  PutStars(*loaded, *t);
  t->texts.Hold(loaded->stars, loaded->texts);
  const Result<Snapshot> read = ReadHdf5Snapshot(Image(*t));
  ASSERT_TRUE(read.ok()) << Why(read);
  EXPECT_EQ(read->texts, loaded->texts);
  // A galaxy saved before the first frame: one star of six unset fields.
  const Result<Snapshot> unset = ReadHdf5Snapshot(Image(StarTable{}));
  ASSERT_TRUE(unset.ok());
  EXPECT_EQ(unset->texts, std::vector<std::string>(6));
}

// ---- hostile files ----

// A file built by `build` in memory, as another program could have written it.
std::string Craft(const std::function<void(hid_t)>& build) {
  const auto held = h5::Hold();
  const Id file = h5::CreateInMemory();
  build(file.get());
  return h5::Image(file.get());
}

void Group(hid_t f, const char* name) { Id(H5Gcreate2(f, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT)); }

// A dataset of `dims` of `type`, filled with `fill` unless it is chunked and left unwritten.
void Dataset(hid_t f, const char* name, hid_t type, std::vector<hsize_t> dims, double fill = 1,
             bool unwritten = false) {
  const Id space(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr));
  const Id dcpl(H5Pcreate(H5P_DATASET_CREATE));
  if (unwritten) {
    std::vector<hsize_t> chunk(dims.size(), 1);
    chunk.back() = dims.back();
    H5Pset_chunk(dcpl.get(), static_cast<int>(chunk.size()), chunk.data());
  }
  const Id set(H5Dcreate2(f, name, type, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT));
  if (unwritten) return;
  std::vector<double> values(static_cast<size_t>(H5Sget_simple_extent_npoints(space.get())), fill);
  H5Dwrite(set.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
}

void IntAttribute(hid_t f, const char* object, const char* name, std::vector<int> values) {
  const hsize_t n = values.size();
  const Id space(H5Screate_simple(1, &n, nullptr));
  const Id attr(H5Acreate_by_name(f, object, name, H5T_STD_I32LE, space.get(), H5P_DEFAULT,
                                  H5P_DEFAULT, H5P_DEFAULT));
  H5Awrite(attr.get(), H5T_NATIVE_INT, values.data());
}

// A foreign file of `n` stars in the layout, single precision as many codes write it.
void Stars(hid_t f, hsize_t n = 4, hid_t type = H5T_IEEE_F32LE) {
  Group(f, "Header");
  IntAttribute(f, "Header", "NumPart_ThisFile", {0, static_cast<int>(n), 0, 0, 0, 0});
  IntAttribute(f, "Header", "NumFilesPerSnapshot", {1});
  Group(f, "PartType1");
  Dataset(f, "PartType1/Coordinates", type, {n, 3}, 0.5);
  Dataset(f, "PartType1/Velocities", type, {n, 3}, -0.25);
}

struct RefusalCase {
  const char* name;
  std::function<std::string()> bytes;
  const char* phrase;
};

TEST(Hdf5Snapshot, RefusesWhatIsNoGalaxyAndSaysWhy) {
  const double inf = std::numeric_limits<double>::infinity();
  const RefusalCase cases[] = {
      {"empty", [] { return std::string(); }, "it is empty"},
      {"a text snapshot", [] { return std::string("1/2/3/4/5/6/\r\n"); }, "it is not an HDF5 file"},
      {"the signature and nothing else", [] { return std::string("\x89HDF\r\n\x1a\n", 8); },
       "it is a damaged or cut-short HDF5 file"},
      {"gas beside the stars", [] { return Craft([](hid_t f) { Stars(f); Group(f, "PartType0"); }); },
       "it holds particles in PartType0; Galaxy takes stars from PartType1 only"},
      {"black holes declared", [] { return Craft([](hid_t f) {
         Stars(f);
         H5Adelete_by_name(f, "Header", "NumPart_ThisFile", H5P_DEFAULT);
         IntAttribute(f, "Header", "NumPart_ThisFile", {0, 4, 0, 0, 0, 2});
       }); },
       "it holds particles in PartType5; Galaxy takes stars from PartType1 only"},
      {"no stars' group", [] { return Craft([](hid_t f) { Group(f, "Header"); }); },
       "it has no group PartType1"},
      {"no positions", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         Dataset(f, "PartType1/Velocities", H5T_IEEE_F64LE, {2, 3});
       }); },
       "it has no dataset PartType1/Coordinates"},
      {"no velocities", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         Dataset(f, "PartType1/Coordinates", H5T_IEEE_F64LE, {2, 3});
       }); },
       "it has no dataset PartType1/Velocities"},
      {"positions a group", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         Group(f, "PartType1/Coordinates");
       }); },
       "PartType1/Coordinates is not a dataset"},
      {"two columns", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         Dataset(f, "PartType1/Coordinates", H5T_IEEE_F64LE, {4, 2});
       }); },
       "PartType1/Coordinates has the shape (4, 2), not (stars, 3)"},
      {"one axis", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         Dataset(f, "PartType1/Coordinates", H5T_IEEE_F64LE, {12});
       }); },
       "PartType1/Coordinates has the shape (12,), not (stars, 3)"},
      {"whole numbers", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         Dataset(f, "PartType1/Coordinates", H5T_STD_I32LE, {4, 3});
       }); },
       "PartType1/Coordinates holds whole numbers, not 32- or 64-bit floating-point numbers"},
      {"half precision of another size", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         const Id wide(H5Tcopy(H5T_NATIVE_LDOUBLE));
         Dataset(f, "PartType1/Coordinates", wide.get(), {4, 3});
       }); },
       "PartType1/Coordinates holds 128-bit floating-point numbers, not 32- or 64-bit floating-point numbers"},
      {"10001 stars", [] { return Craft([](hid_t f) { Stars(f, 10001); }); },
       "PartType1/Coordinates holds 10001 stars, more than 10000"},
      {"a billion rows declared", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         Dataset(f, "PartType1/Coordinates", H5T_IEEE_F64LE, {1000000000, 3}, 0, true);
       }); },
       "PartType1/Coordinates holds 1000000000 stars, more than 10000"},
      {"a chunk larger than memory", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         const hsize_t dims[2] = {4, 3}, most[2] = {H5S_UNLIMITED, 3}, chunk[2] = {hsize_t{1} << 26, 3};
         const Id space(H5Screate_simple(2, dims, most));
         const Id dcpl(H5Pcreate(H5P_DATASET_CREATE));
         H5Pset_chunk(dcpl.get(), 2, chunk);
         Id(H5Dcreate2(f, "PartType1/Coordinates", H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT));
       }); },
       "PartType1/Coordinates is stored in pieces too large to read"},
      {"positions linked to another file", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         H5Lcreate_external("other.hdf5", "/PartType1/Coordinates", f, "PartType1/Coordinates",
                            H5P_DEFAULT, H5P_DEFAULT);
       }); },
       "PartType1/Coordinates is a link to elsewhere, which Galaxy does not follow"},
      {"positions kept in a file beside", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         const hsize_t dims[2] = {4, 3};
         const Id space(H5Screate_simple(2, dims, nullptr));
         const Id dcpl(H5Pcreate(H5P_DATASET_CREATE));
         H5Pset_external(dcpl.get(), "/etc/passwd", 0, 96);
         Id(H5Dcreate2(f, "PartType1/Coordinates", H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT));
       }); },
       "PartType1/Coordinates keeps its numbers in other files, which Galaxy does not read"},
      {"as many positions as velocities", [] { return Craft([](hid_t f) {
         Group(f, "PartType1");
         Dataset(f, "PartType1/Coordinates", H5T_IEEE_F64LE, {4, 3});
         Dataset(f, "PartType1/Velocities", H5T_IEEE_F64LE, {3, 3});
       }); },
       "PartType1 holds 4 Coordinates but 3 Velocities"},
      {"a header that counts otherwise", [] { return Craft([](hid_t f) {
         Stars(f);
         H5Adelete_by_name(f, "Header", "NumPart_ThisFile", H5P_DEFAULT);
         IntAttribute(f, "Header", "NumPart_ThisFile", {0, 5, 0, 0, 0, 0});
       }); },
       "its Header declares 5 particles in PartType1, which holds 4"},
      {"a count that is no list of six", [] { return Craft([](hid_t f) {
         Stars(f);
         H5Adelete_by_name(f, "Header", "NumPart_ThisFile", H5P_DEFAULT);
         IntAttribute(f, "Header", "NumPart_ThisFile", {0, 4});
       }); },
       "its Header's NumPart_ThisFile is not six whole numbers"},
      {"one of several files", [] { return Craft([](hid_t f) {
         Stars(f);
         H5Adelete_by_name(f, "Header", "NumFilesPerSnapshot", H5P_DEFAULT);
         IntAttribute(f, "Header", "NumFilesPerSnapshot", {8});
       }); },
       "it is one of 8 files of a snapshot; Galaxy opens snapshots held in one file"},
      {"an infinite velocity", [=] {
         auto t = Table(3);
         t->at(2, col::VY) = -inf;
         return Image(*t);
       },
       "star 3, field vy holds -Infinity, which is not a finite number"},
      {"an undefined position", [] {
         auto t = Table(2);
         t->at(0, col::X) = std::nan("");
         return Image(*t);
       },
       "star 1, field x holds NaN, which is not a finite number"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.bytes();
    const auto start = std::chrono::steady_clock::now();
    const Result<Snapshot> read = ReadHdf5Snapshot(bytes);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.First().trouble, Trouble::BadInput);
    EXPECT_EQ(Why(read), c.phrase);
  }
  // What these files do hold is fine on its own: the foreign layout in single precision.
  const Result<Snapshot> foreign = ReadHdf5Snapshot(Craft([](hid_t f) { Stars(f); }));
  ASSERT_TRUE(foreign.ok()) << Why(foreign);
  EXPECT_EQ(foreign->stars, 4);
  std::vector<double> expected;
  for (int i = 0; i < 4; ++i) expected.insert(expected.end(), {0.5, 0.5, 0.5, -0.25, -0.25, -0.25});
  EXPECT_EQ(foreign->values, expected);
}

TEST(Hdf5Snapshot, AFileCutShortAnywhereIsRefused) {
  const auto t = Table(300);
  const std::string bytes = Image(*t);
  std::mt19937_64 random(29);
  std::vector<size_t> cuts = {0, 1, 8, 100, 512, bytes.size() / 2, bytes.size() - 1};
  for (int k = 0; k < 200; ++k) cuts.push_back(random() % bytes.size());
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const Result<Snapshot> read = ReadHdf5Snapshot(std::string_view(bytes).substr(0, cut));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.First().trouble, Trouble::BadInput);
  }
  // Bytes changed at random refuse the file or read it, but never crash or give more stars.
  for (int k = 0; k < 200; ++k) {
    std::string damaged = bytes;
    for (int j = 0; j < 4; ++j) damaged[random() % damaged.size()] = static_cast<char>(random());
    const Result<Snapshot> read = ReadHdf5Snapshot(damaged);
    if (read.has_value()) {
      EXPECT_LE(read->stars, 300);
    }
  }
}

TEST(Hdf5Snapshot, ABillionDeclaredRowsCostNoMemory) {
  const std::string bytes = Craft([](hid_t f) {
    Group(f, "PartType1");
    Dataset(f, "PartType1/Coordinates", H5T_IEEE_F64LE, {1000000000, 3}, 0, true);
    Dataset(f, "PartType1/Velocities", H5T_IEEE_F64LE, {1000000000, 3}, 0, true);
  });
  EXPECT_LT(bytes.size(), 100000u);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_FALSE(ReadHdf5Snapshot(bytes).has_value());
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // kilobytes: far below 24 GB
}

TEST(Hdf5Snapshot, TheNameDecidesTheFormat) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("hdf5-names-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto t = Table(2);
  for (const char* name : {"a.hdf5", "a.h5", "run-00000500.hdf5"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsHdf5Name(name));
    const Result<std::string> bytes = SnapshotBytes(name, *t, {});
    ASSERT_TRUE(bytes.ok());
    EXPECT_TRUE(h5::HasSignature(*bytes));
    const std::string file = (dir / name).string();
    std::ofstream(file, std::ios::binary) << *bytes;
    const Result<Snapshot> read = LoadSnapshot(file, PipePolicy::Refuse);
    ASSERT_TRUE(read.ok()) << Why(read);
    EXPECT_EQ(read->stars, 2);
  }
  for (const char* name : {"a.txt", "a.hdf5.txt", "a.H5", "hdf5", "a.h5x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsHdf5Name(name));
    const Result<std::string> bytes = SnapshotBytes(name, *t, {});
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, SnapshotText(*t));
  }
  // A text snapshot under an HDF5 name is refused, not read as text.
  const std::string text = (dir / "text.h5").string();
  std::ofstream(text, std::ios::binary) << SnapshotText(*t);
  EXPECT_EQ(Why(LoadSnapshot(text, PipePolicy::Refuse)), "it is not an HDF5 file");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace galaxy::testing
