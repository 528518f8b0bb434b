// The HDF5 snapshot reader on any bytes: it refuses them with a phrase, or gives at most 10000
// stars of six finite numbers each, with one text per field that reads back as its number. What
// it accepts, written as HDF5 again and read back, is the same stars to the bit with the same
// texts; and every shorter piece of an accepted file is refused or read, never more.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/star_table.h"
#include "files/hdf5_snapshot.h"
#include "files/snapshot.h"
#include "fuzz/fuzz_check.h"

using namespace galaxy;
using namespace galaxy::fuzz;

// Damaged metadata can make the HDF5 library ask for absurd amounts of memory; the allocation
// fails and the library reports an error, which is what the reader must then turn into a refusal.
// The library's error paths keep a few bytes of their own.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libhdf5_serial.so\n"; }

namespace {

void CheckRead(const Result<Snapshot>& read, std::string_view bytes) {
  if (!read.has_value()) {
    FUZZ_CHECK(read.problems().size() == 1, bytes);
    FUZZ_CHECK(read.First().trouble == Trouble::BadInput, bytes);
    FUZZ_CHECK(!read.First().message.empty(), bytes);
    return;
  }
  const Snapshot& snap = *read;
  FUZZ_CHECK(snap.stars >= 0 && snap.stars <= StarCapacity, bytes);
  FUZZ_CHECK(snap.values.size() == static_cast<size_t>(snap.stars) * SavedColumns, bytes);
  FUZZ_CHECK(snap.texts.size() == snap.values.size(), bytes);
  for (size_t k = 0; k < snap.values.size(); ++k) {
    FUZZ_CHECK(std::isfinite(snap.values[k]), bytes);
    // A field's text is its number's or a loaded text that denotes it (the text form has one
    // zero: -0 is written "0", as in every text snapshot).
    const std::string_view t = snap.texts[k];
    const bool blank = t.find_first_not_of(" \t\r\n") == std::string_view::npos;
    FUZZ_CHECK(blank ? snap.values[k] == 0 : FieldNum(t) && *FieldNum(t) == snap.values[k], t);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Result<Snapshot> read = ReadHdf5Snapshot(bytes);
  CheckRead(read, bytes);
  if (!read.has_value()) return 0;

  static const auto table = std::make_unique<StarTable>();
  PutStars(*read, *table);
  table->texts.Hold(read->stars, read->texts);
  const Result<std::string> image = Hdf5SnapshotImage(*table, SnapshotFacts{});
  FUZZ_CHECK(image.ok(), bytes);
  const Result<Snapshot> again = ReadHdf5Snapshot(*image);
  FUZZ_CHECK(again.ok(), bytes);
  FUZZ_CHECK(again->stars == read->stars, bytes);
  FUZZ_CHECK(again->texts == read->texts, bytes);
  for (size_t k = 0; k < read->values.size(); ++k)
    FUZZ_CHECK(Bits(again->values[k]) == Bits(read->values[k]), bytes);

  // Cut short anywhere, the file is no longer whole: the reader may refuse it or read it (a
  // cut through padding loses nothing), but it never reads more stars than there were.
  for (size_t cut = 0; cut < size; cut += 1 + size / 64) {
    const Result<Snapshot> piece = ReadHdf5Snapshot(bytes.substr(0, cut));
    CheckRead(piece, bytes);
    if (piece.has_value()) FUZZ_CHECK(piece->stars <= read->stars, bytes);
  }
  return 0;
}
