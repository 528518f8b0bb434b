// The snapshot reader on any file content: it either gives exactly the stars of the complete
// six-field groups, each field's number as FieldNum reads it, or refuses with the reason for the
// first fault in the file: an empty file, a field of a complete star that is no number ("which is
// not a number") or lies beyond the double range ("a number too large to compute with"), or a
// field for row 10000. Fed in pieces of any size, it gives the same. A file it accepts is written
// back character for character while the loaded texts stand.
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

namespace {

std::string_view Trimmed(std::string_view t) {
  while (!t.empty() && Blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && Blank(t.back())) t.remove_suffix(1);
  return t;
}

// How the field is refused, or nullptr when it holds a number (or nothing: an unset value).
const char* FieldFault(std::string_view field) {
  const std::string_view t = Trimmed(field);
  if (t.empty() || IsNonFiniteName(t)) return nullptr;
  if (!HasNumberSyntax(t)) return "which is not a number";
  bool tooLarge = false;
  ReferenceValue(t, tooLarge);
  return tooLarge ? "a number too large to compute with" : nullptr;
}

// What is wrong with the content, or nothing for a snapshot.
std::string Why(const Result<Snapshot>& r) { return r.ok() ? std::string() : r.First().message; }

bool SameRead(const Result<Snapshot>& a, const Result<Snapshot>& b) {
  if (Why(a) != Why(b) || a.has_value() != b.has_value()) return false;
  if (!a.has_value()) return true;
  if (a->stars != b->stars || a->texts != b->texts) return false;
  for (size_t k = 0; k < a->values.size(); ++k)
    if (!SameDouble(a->values[k], b->values[k])) return false;
  return a->values.size() == b->values.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Result<Snapshot> read = ParseSnapshot(text);

  // The same text in pieces of 1 to 13 bytes, cut where the file's own bytes say.
  SnapshotParser parser;
  for (size_t at = 0; at < text.size();) {
    const size_t piece = std::min<size_t>(text.size() - at, 1 + static_cast<unsigned char>(text[at]) % 13);
    parser.Feed(text.substr(at, piece));
    at += piece;
  }
  FUZZ_CHECK(SameRead(parser.Finish(), read), text);

  // The fields, split independently: every "/" ends one.
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/') continue;
    fields.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  const size_t stars = fields.size() / SavedColumns;
  const size_t capacityFields = static_cast<size_t>(StarCapacity) * SavedColumns;

  // The first fault in file order: a bad field of a complete star, or a complete star 10001.
  std::string problem = text.empty() ? "it is empty" : "";
  for (size_t k = 0; k < std::min(stars * SavedColumns, capacityFields) && problem.empty(); ++k) {
    if (const char* fault = FieldFault(fields[k])) {
      const char* const columns[] = {"x", "y", "z", "vx", "vy", "vz"};
      problem = "star " + std::to_string(k / SavedColumns + 1) + ", field " + columns[k % SavedColumns] +
                " holds \"";
      FUZZ_CHECK(Why(read).rfind(problem, 0) == 0, text);
      problem = Why(read);
      const std::string end = std::string("\", ") + fault;
      FUZZ_CHECK(problem.size() > end.size() && problem.substr(problem.size() - end.size()) == end, text);
    }
  }
  if (problem.empty() && fields.size() >= capacityFields + SavedColumns)
    problem = "it holds more than 10000 stars";

  if (!problem.empty()) {
    FUZZ_CHECK(!read.has_value(), text);
    FUZZ_CHECK(Why(read) == problem, text);
    return 0;
  }
  FUZZ_CHECK(read.has_value(), text);
  const Snapshot& snap = *read;
  FUZZ_CHECK(snap.stars == static_cast<int>(stars), text);
  FUZZ_CHECK(snap.values.size() == stars * SavedColumns, text);
  FUZZ_CHECK(snap.texts.size() == stars * SavedColumns, text);
  for (size_t k = 0; k < stars * SavedColumns; ++k) {
    FUZZ_CHECK(snap.texts[k] == fields[k], fields[k]);
    const std::string_view t = Trimmed(fields[k]);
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
