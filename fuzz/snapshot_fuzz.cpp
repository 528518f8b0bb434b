// The snapshot reader on any file content: it either gives exactly the stars of the complete
// six-field groups, each field's number as FieldNum reads it, or refuses with a reason for an
// empty file, more than the table holds, or a field that is not a number. A file it accepts is
// written back character for character while the loaded texts stand.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "core/star_table.h"
#include "files/snapshot.h"
#include "fuzz/fuzz_check.h"

using namespace galaxy;
using namespace galaxy::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SnapshotRead read = ParseSnapshot(text);

  // The fields, split independently: every "/" ends one.
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/') continue;
    fields.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  const size_t stars = fields.size() / SavedColumns;

  bool refused = text.empty() || stars > static_cast<size_t>(StarCapacity);
  if (!refused) {
    for (size_t k = 0; k < stars * SavedColumns; ++k) {
      std::string_view t = fields[k];
      while (!t.empty() && Blank(t.front())) t.remove_prefix(1);
      if (!t.empty() && !FieldNum(t)) refused = true;
    }
  }
  // A field for row StarCapacity is refused even when its star is incomplete.
  if (fields.size() > static_cast<size_t>(StarCapacity) * SavedColumns) refused = true;

  if (refused) {
    FUZZ_CHECK(!read.snapshot, text);
    FUZZ_CHECK(!read.problem.empty(), text);
    return 0;
  }
  FUZZ_CHECK(read.snapshot, text);
  const Snapshot& snap = *read.snapshot;
  FUZZ_CHECK(snap.stars == static_cast<int>(stars), text);
  FUZZ_CHECK(snap.values.size() == stars * SavedColumns, text);
  FUZZ_CHECK(snap.texts.size() == stars * SavedColumns, text);
  for (size_t k = 0; k < stars * SavedColumns; ++k) {
    FUZZ_CHECK(snap.texts[k] == fields[k], fields[k]);
    std::string_view t = fields[k];
    while (!t.empty() && Blank(t.front())) t.remove_prefix(1);
    const double expected = t.empty() ? 0.0 : *FieldNum(t);
    FUZZ_CHECK(SameDouble(snap.values[k], expected), fields[k]);
  }

  // Loaded texts are written back as read: the file up to the last complete star's "/".
  static const auto table = std::make_unique<StarTable>();
  for (size_t i = 0; i < stars; ++i)
    for (int c = col::X; c <= col::VZ; ++c) table->at(static_cast<int>(i), c) = snap.values[i * SavedColumns + c];
  table->lastStar = static_cast<double>(stars) - 1;
  table->texts.Hold(static_cast<int>(stars), snap.texts);
  size_t used = 0;
  for (size_t k = 0; k < stars * SavedColumns; ++k) used += fields[k].size() + 1;
  const std::string expectedText = std::string(text.substr(0, used)) + "\r\n";
  FUZZ_CHECK(SnapshotText(*table) == expectedText, text);
  return 0;
}
